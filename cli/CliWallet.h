#pragma once
// A wallet file as the command-line tool opens, changes and saves it.
//
// Opening for a change first takes the wallet's lock, the folder "." + file name beside it that
// the desktop program creates while the wallet is open there (CliLockFolder.h: a folder left by a
// killed run of this tool is taken over; --force overrides any other). The file is read whole, and only when
// it is a regular file (a named pipe or a device is refused without waiting on it) that starts as a wallet
// does (anything else is refused after its first bytes, never read whole); the master password is asked on
// the terminal (three tries) or read from standard input. A wallet whose entries could not all be read is
// shown with a warning and never written back. Saving writes a temporary file beside the wallet and renames
// it over the wallet, and refuses when the file changed on disk since it was read.

#include <filesystem>
#include <memory>
#include <string>

#include "CliLockFolder.h"
#include "CliTerminal.h"
#include "runtime/CLV_MemoryBlock.h"
#include "wallet/CLV_Document.h"

class CliWallet {
 public:
  enum class Access { kRead, kChange };

  CliWallet(const std::filesystem::path& path, Access access, bool force);
  // The document is kept to the end of the process (CliProcessEnd.h), which wipes it whole.
  ~CliWallet();

  const std::filesystem::path& Path() const { return path_; }
  const std::string& Name() const { return name_; }

  // Reads the wallet with its master password (asked, or the next line of standard input). Wrong
  // or cancelled password: exit code 2; not a wallet: 3; unreadable file: 4. Damaged entries are
  // counted (ReadErrors) and warned about.
  void Open(CliPasswords& passwords);
  // Reads the wallet with a password already known (the second wallet of a merge).
  void OpenWithPassword(const CLV_String& password);
  // Reads the wallet without its password: entries stay encrypted (info, merge).
  void OpenEncrypted();

  CLV_Document& Document() { return *document_; }
  int32_t ReadErrors() const { return readErrors_; }
  // The wallet's own order (its sort setting); a stored sort setting the wallet does not know
  // leaves the entries in file order.
  void SortAsStored();

  // Writes the document back; refused (exit code 3) after a read with errors.
  void Save();
  // Writes a new wallet file that must not exist yet.
  static void CreateNew(const std::filesystem::path& path, CLV_Document& document);
  // Exit code 3 when the read reported damaged entries, else 0.
  int ExitCode() const;

 private:
  void Load();
  void Read(int32_t askMode);

  std::filesystem::path path_;
  std::string name_;
  Access access_;
  bool force_;
  CliLockFolder lock_;
  CLV_MemoryBlock fileBytes_;
  std::unique_ptr<CLV_Document> document_;
  int32_t readErrors_ = 0;
};
