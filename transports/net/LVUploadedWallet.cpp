/*
 * Replaces an offered wallet with a device's upload, or moves it aside, with every file step named
 * relative to one open handle of the wallet's folder. LVReplaceOfferedWallet reads the current
 * file through ReadCurrent and compares it with the upload in LVIsSameIntactWallet. It then asks
 * the caller's password check, writes the upload to a fresh temporary with CreateTemporary and
 * WriteAll, and, when the password check could not run, has KeepBackup link the current file to
 * NAME.bak. Only then does it rename the temporary over the wallet's name and sync the folder.
 * Descriptor closes each handle it holds when it leaves scope.
 */
#include "LVUploadedWallet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include "runtime/CLV_System.h"
#include "wallet/CLV_BlowFish.h"
#include "wallet/CLV_Document.h"

namespace {

// The largest wallet file the server reads back to compare with an upload.
constexpr off_t kMaxCurrentBytes = off_t{256} << 20;

// Owns one descriptor and closes it once on destruction; -1 means none, and copying is disabled so
// no handle is closed twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads the wallet file by its name in the folder, never through a link and never waiting on
// something that is not a regular file.
std::optional<std::string> ReadCurrent(int folder, const std::string& name) {
  // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps a FIFO in the wallet's
  // place from blocking the open.
  const Descriptor file(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) return std::nullopt;
  struct stat info {};
  // Only regular files up to 256 MiB (256 << 20 = 268435456 bytes) are read.
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxCurrentBytes)
    return std::nullopt;
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // A zero read means the file ended early (it shrank), so the buffer is cut to what was read.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Loops because write may store fewer bytes than asked; EINTR is retried, and an error or a
// zero-byte write fails.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// A new name in the folder that nothing has: "." + NAME + "." + six random characters (the
// pattern whose stale leftovers the program's saves clean up).
Descriptor CreateTemporary(int folder, const std::string& name, std::string& temporary) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Only EEXIST leads to another name; any other failure returns -1 at once, leaving errno for the
  // caller's message.
  for (int attempt = 0; attempt < 32; ++attempt) {
    temporary = "." + name + ".";
    // sizeof minus one leaves out the terminating null, so each character is one of the 62 letters
    // and digits.
    for (int i = 0; i < 6; ++i) temporary += kLetters[CLV_System::RandomNumber(sizeof kLetters - 1)];
    const int fd =
        ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return Descriptor(fd);
  }
  return Descriptor(-1);
}

// Keeps the file now named NAME as NAME.bak: a second name first, then renamed over whatever had
// the backup's name (a link there is replaced, not followed).
bool KeepBackup(int folder, const std::string& name) {
  std::string temporary;
  // The hard link gives the current file a second name while the wallet's own name stays in place;
  // only a name clash is retried.
  for (int attempt = 0; attempt < 32; ++attempt) {
    temporary = "." + name + ".bak" + std::to_string(CLV_System::RandomNumber(1000000));
    if (::linkat(folder, name.c_str(), folder, temporary.c_str(), 0) == 0) break;
    if (errno != EEXIST) return false;
    temporary.clear();
  }
  if (temporary.empty()) return false;
  const std::string backup = name + kLVUploadBackupSuffix;
  // The rename replaces an existing NAME.bak in one step; on failure the extra link is removed so
  // no stray copy remains.
  if (::renameat(folder, temporary.c_str(), folder, backup.c_str()) != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

bool LVIsSameIntactWallet(const std::string& current, const std::string& upload, std::string& why) {
  // CLV_MemoryBlock takes a 32-bit length, so larger inputs are refused before any cast.
  if (upload.size() > UINT32_MAX || current.size() > UINT32_MAX) {
    why = "too large";
    return false;
  }
  try {
    // Only the current wallet's reference buffer is compared, so it is read with SetHeaderOnly
    // set.
    CLV_Document existing(true);
    existing.SetHeaderOnly(true);
    existing.ReadFromBlock(CLV_MemoryBlock(current.data(), static_cast<uint32_t>(current.size())));
    CLV_Document uploaded(true);
    const int32_t errors =
        uploaded.ReadFromBlock(CLV_MemoryBlock(upload.data(), static_cast<uint32_t>(upload.size())));
    // A nonzero error count or any skipped bytes counts as damage.
    if (errors != 0 || uploaded.SkippedBytes() != 0) {
      why = "damaged entries";
      return false;
    }
    const CLV_MemoryBlock& mine = existing.ReferenceBuffer();
    const CLV_MemoryBlock& theirs = uploaded.ReferenceBuffer();
    // The part of the reference buffer that the password check reads; equal only under the
    // same master password.
    constexpr uint32_t kChecked = CLV_BlowFish::kReferenceCheckedLength;
    // Both buffers must have the full reference length before their first kChecked bytes are
    // compared.
    if (mine.Length() != CLV_BlowFish::kReferenceLength ||
        theirs.Length() != CLV_BlowFish::kReferenceLength ||
        std::memcmp(mine.Bytes(), theirs.Bytes(), kChecked) != 0) {
      why = "another master password";
      return false;
    }
  } catch (const std::exception& error) {
    why = std::string("not a wallet: ") + error.what();
    return false;
  }
  return true;
}

bool LVSetAsideOfferedWallet(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A path needs a slash and a name after it: "/w" gives folder "/" and name "w", while "dir/" is
  // refused.
  if (slash == std::string::npos || slash + 1 >= path.size()) return false;
  const Descriptor folder(
      ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return false;
  const std::string name = path.substr(slash + 1);
  struct stat existing {};
  // fstatat without following links, so a link or directory at the name is refused rather than
  // moved.
  if (::fstatat(folder.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(existing.st_mode))
    return false;
  const std::string backup = name + kLVUploadBackupSuffix;
  if (::renameat(folder.Get(), name.c_str(), folder.Get(), backup.c_str()) != 0) return false;
  ::fsync(folder.Get());
  return true;
}

LVUploadOutcome LVReplaceOfferedWallet(
    const std::string& path, const std::string& upload,
    const std::function<LVUploadCheck(const std::string&)>& checkWithPassword) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size())
    return {LVUploadResult::kRefused, "no file name"};
  const std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  // Every step below names the wallet relative to this one handle of its folder.
  const Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return {LVUploadResult::kRefused, "no folder"};

  // The file at the name now is what the upload is compared with.
  const std::optional<std::string> current = ReadCurrent(folder.Get(), name);
  if (!current) return {LVUploadResult::kRefused, "the offered wallet is not a regular file"};
  std::string why;
  if (!LVIsSameIntactWallet(*current, upload, why)) return {LVUploadResult::kRefused, why};
  // Without a callback the check counts as kCannotCheck, which forces a backup below.
  const LVUploadCheck check = checkWithPassword ? checkWithPassword(upload) : LVUploadCheck::kCannotCheck;
  if (check == LVUploadCheck::kDamaged)
    return {LVUploadResult::kRefused, "does not read with the wallet's master password"};

  struct stat existing {};
  mode_t mode = 0600;
  // The new file takes the old one's permission bits, or 0600 when the name no longer holds a
  // regular file.
  if (::fstatat(folder.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode))
    mode = existing.st_mode & 07777;
  std::string temporary;
  const Descriptor file = CreateTemporary(folder.Get(), name, temporary);
  if (file.Get() < 0) return {LVUploadResult::kWriteFailed, std::strerror(errno)};
  const bool written =
      WriteAll(file.Get(), upload) && ::fchmod(file.Get(), mode) == 0 && ::fsync(file.Get()) == 0;
  const bool backedUp = written && check == LVUploadCheck::kCannotCheck && KeepBackup(folder.Get(), name);
  // On any failure the temporary is removed and the wallet keeps its old contents under its name;
  // errno is saved first because unlinkat may change it.
  if (!written || (check == LVUploadCheck::kCannotCheck && !backedUp) ||
      ::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder.Get(), temporary.c_str(), 0);
    return {LVUploadResult::kWriteFailed, std::strerror(error)};
  }
  ::fsync(folder.Get());
  return {backedUp ? LVUploadResult::kReplacedKeptBackup : LVUploadResult::kReplaced, {}};
}
