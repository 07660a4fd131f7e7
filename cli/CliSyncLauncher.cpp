// sync in lockvale-cli: the command runs in lockvale-cli-sync, the same tool with sync and its
// network and keyring libraries built in, so that every other command starts without loading
// them. The helper is taken from the folder of this very executable (the kernel's link
// /proc/self/exe), never from PATH or the current folder, where someone else could have put a
// program of that name. It replaces this process: same process id, standard streams, terminal,
// environment and command line, so that it answers and exits exactly as a built-in sync would.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CliCommands.h"

namespace {

constexpr char kSyncHelper[] = "lockvale-cli-sync";

std::filesystem::path SyncHelperPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) {
    throw CliError(kCliExitFile, "sync: cannot find the folder of lockvale-cli (/proc/self/exe: " +
                                     (error ? error.message() : self.string()) + ")");
  }
  return self.parent_path() / kSyncHelper;
}

}  // namespace

int CliSync(const CliArguments& arguments) {
  const std::filesystem::path helper = SyncHelperPath();
  std::vector<char*> argv = {const_cast<char*>(helper.c_str())};
  if (arguments.commandLine != nullptr && arguments.commandLine[0] != nullptr) {
    for (char** argument = arguments.commandLine + 1; *argument != nullptr; ++argument)
      argv.push_back(*argument);
  }
  argv.push_back(nullptr);
  ::execv(helper.c_str(), argv.data());
  const int failure = errno;
  throw CliError(kCliExitFile, "sync: cannot run " + helper.string() + " (" + std::strerror(failure) +
                                   "); sync needs it installed beside lockvale-cli");
}
