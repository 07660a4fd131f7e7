#include "CliWallet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "CliCommon.h"
#include "CliProcessEnd.h"
#include "CliWalletLayout.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"
#include "wallet/CLV_WalletFile.h"

// --- Wallet -------------------------------------------------------------------------------------

CliWallet::CliWallet(const std::filesystem::path& path, Access access, bool force)
    : path_(path), name_(path.string()), access_(access), force_(force), lock_(path) {}

CliWallet::~CliWallet() {
  CliKeepUntilProcessEnd(std::move(document_));
}

void CliWallet::Load() {
  if (access_ == Access::kChange) {
    // Fail before asking for a password, or taking the lock, when the wallet cannot be changed
    // anyway.
    if (const int32_t error = CLV_PosixSystem::CheckRegularFile(path_); error != 0)
      throw CliError(kCliExitFile, name_ + ": " + CLV_PosixSystem::FileErrorText(error));
    lock_.Take(force_, name_);
  }
  // A file that does not start as a wallet is read no further than its start, which the reader
  // refuses in its own words.
  const int32_t error = LVReadWalletFile(path_, fileBytes_);
  if (error != 0) throw CliError(kCliExitFile, name_ + ": " + CLV_PosixSystem::FileErrorText(error));
}

void CliWallet::Read(int32_t askMode) {
  CLV_MemoryStream stream(fileBytes_);
  document_->SetStream(&stream);
  document_->SetPath(CLV_String(path_.string()));
  try {
    readErrors_ = document_->ReadVersion4FileContents(askMode);
  } catch (const CLV_Exception& error) {
    document_->SetStream(nullptr);
    if (error.Code() == kLVErrorWrongPassword) throw CliError(kCliExitPassword, name_ + ": wrong password");
    if (error.Code() == kLVErrorCancelledOrLoop) throw CliError(kCliExitPassword, name_ + ": cancelled");
    throw CliError(kCliExitDamaged,
                   name_ + ": not a readable wallet (" + error.Message().ToStdString() + ")");
  }
  document_->SetStream(nullptr);
  document_->ShowAll();
  if (!CliRecordsAreContiguous(fileBytes_)) {
    // The reader passed over bytes between records: an entry may be missing from what was read.
    CliWarn(name_ + ": warning: bytes between entry records were skipped while reading");
    ++readErrors_;
  }
  if (readErrors_ > 0) {
    CliWarn(name_ + ": warning: the wallet is damaged (" + std::to_string(readErrors_) + " read error" +
            (readErrors_ == 1 ? "" : "s") + "); what could be read is shown, and the file is " +
            "never changed");
  }
}

void CliWallet::Open(CliPasswords& passwords) {
  Load();
  document_ = std::make_unique<CLV_Document>(false);
  if (passwords.FromStdin()) {
    CLV_String password;
    if (!passwords.Ask("", password))
      throw CliError(kCliExitPassword, name_ + ": no password on standard input");
    document_->SetPassword(password);
    Read(kLVAskStoredPassword);
  } else {
    // The document asks up to three times, as the desktop program's prompt does.
    const std::string prompt = "Master password for " + name_ + ": ";
    CLV_System::SetAskPasswordCallback([&passwords, prompt](CLV_String& password, CLV_Document*) {
      return passwords.Ask(prompt, password);
    });
    CLV_System::SetBeepCallback([&passwords] { passwords.Tell("Wrong password."); });
    try {
      Read(kLVAskInteractive);
    } catch (...) {
      CLV_System::SetAskPasswordCallback(nullptr);
      CLV_System::SetBeepCallback(nullptr);
      throw;
    }
    CLV_System::SetAskPasswordCallback(nullptr);
    CLV_System::SetBeepCallback(nullptr);
  }
  SortAsStored();
}

void CliWallet::OpenWithPassword(const CLV_String& password) {
  Load();
  document_ = std::make_unique<CLV_Document>(false);
  document_->SetPassword(password);
  Read(kLVAskStoredPassword);
  SortAsStored();
}

void CliWallet::OpenEncrypted() {
  Load();
  document_ = std::make_unique<CLV_Document>(true);
  Read(kLVAskStoredPassword);
}

void CliWallet::SortAsStored() {
  try {
    document_->SortEntries();
  } catch (const CLV_Exception&) {
    // An unknown stored sort field: the file's order stands.
  }
}

void CliWallet::Save() {
  if (readErrors_ > 0) {
    throw CliError(kCliExitDamaged, name_ + ": the wallet is damaged; it is not written back");
  }
  // Someone else may have saved the file since it was read (the lock is only advisory).
  bool unchanged = false;
  if (LVFileHoldsBytes(path_, fileBytes_, unchanged) != 0 || !unchanged) {
    throw CliError(kCliExitFile,
                   name_ + ": the file changed on disk while this command ran; nothing written");
  }
  // Written to the file as it is made, so that a save needs little more memory than the open
  // wallet. Through a link the file it names is replaced, and the link stays.
  int32_t error = 0;
  try {
    error = SaveWrittenToFile(path_, [this](CLV_Stream& out) { document_->WriteVersion4ContentsTo(out); });
  } catch (const CLV_Exception& failure) {
    throw CliError(kCliExitFile,
                   name_ + ": cannot write the wallet (" + failure.Message().ToStdString() + ")");
  }
  if (error != 0)
    throw CliError(kCliExitFile, name_ + ": cannot save: " + CLV_PosixSystem::FileErrorText(error));
  // What the next save compares the file with: what is there now.
  fileBytes_.SetLength(0);
  if (LVReadWalletFile(path_, fileBytes_) != 0) fileBytes_.SetLength(0);
}

void CliWallet::CreateNew(const std::filesystem::path& path, CLV_Document& document) {
  const std::string name = path.string();
  CLV_MemoryBlock bytes;
  document.WriteToBlock(bytes);
  // Claim the name first, so that a file made meanwhile is never replaced.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) throw CliError(kCliExitFile, name + ": the file exists already; nothing written");
    throw CliError(kCliExitFile, name + ": " + CLV_PosixSystem::FileErrorText(error));
  }
  ::close(fd);
  const int32_t error = SaveBytesToFile(path, bytes.Bytes(), bytes.Length());
  if (error != 0) {
    ::unlink(path.c_str());
    throw CliError(kCliExitFile, name + ": cannot save: " + CLV_PosixSystem::FileErrorText(error));
  }
}

int CliWallet::ExitCode() const {
  return readErrors_ > 0 ? kCliExitDamaged : kCliExitSuccess;
}
