#pragma once
// The lock of a wallet: the folder "." + file name beside it, which the desktop program makes
// while the wallet is open there.
//
// This tool writes who holds it into the file "holder" inside the folder: the host, the process
// id and that process's start time. A folder whose holder is a run of this tool on this host that
// is gone (no such process, or the id now belongs to a process started at another time) was left
// by a killed run: it is taken over, and the user is told. Any other folder means the wallet is
// open elsewhere, and the wallet is not changed unless --force is given; --force then removes the
// folder it overrides, takes it and removes it when the command ends.
//
// The folder is made, its holder written and the folder registered for removal by the signal
// handlers with the interrupting signals held, so that no signal can leave a folder behind that
// the handlers do not know of.

#include <filesystem>
#include <optional>
#include <string>

// Who holds a lock folder, as this tool writes it.
struct CliLockHolder {
  std::string host;
  long pid = 0;
  unsigned long long startTicks = 0;  // the process's start, in clock ticks since boot

  static CliLockHolder OfThisProcess();
  std::string Text() const;
  // The holder a folder's text names; none when the text is not one this tool wrote.
  static std::optional<CliLockHolder> FromText(const std::string& text);
  // A run of this tool on this host that is gone.
  bool IsGoneFromThisHost() const;
};

// The lock folder of a wallet, held from Take until destruction.
class CliLockFolder {
 public:
  explicit CliLockFolder(const std::filesystem::path& wallet);
  ~CliLockFolder();
  CliLockFolder(const CliLockFolder&) = delete;
  CliLockFolder& operator=(const CliLockFolder&) = delete;

  static std::filesystem::path PathFor(const std::filesystem::path& wallet);
  static constexpr const char* kHolderFileName = "holder";
  bool Exists() const;
  // Takes the folder (see above). Locked elsewhere: a file error, unless force.
  void Take(bool force, const std::string& walletName);

 private:
  // Makes the folder and its holder file and registers both; false (errno set) when the folder
  // could not be made.
  bool Make();
  // Removes a folder this command does not hold: its holder file, then the folder.
  bool RemoveOverridden();

  std::filesystem::path path_;
  std::filesystem::path holderFile_;
  bool held_ = false;
  int slot_ = -1;
};
