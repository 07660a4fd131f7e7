/*
 * Deletes two leftover file-type registration files under a data folder and logs each step. The
 * matching desktop cache tool is rerun only for a file that was actually deleted. Failures are
 * logged and never change the result.
 */
#include "FileTypeCleanup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "SetupLog.h"

namespace {

constexpr char kSource[] = "setupaid install";
constexpr char kFixSource[] = "Fix Broken Association";

// True when something was removed.
bool RemoveRegistration(const std::filesystem::path& file) {
  std::error_code error;
  // symlink_status rather than status, so a dangling link still counts as present and is removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
    SetupLog(kFixSource, "Key " + file.string() + " not found");
    return false;
  }
  if (!std::filesystem::remove(file, error) || error) {
    SetupLog(kFixSource, "Error removing " + file.string() + ": " + error.message());
    return false;
  }
  return true;
}

// The desktop's cache tools, when installed; their output stays out of the package log.
void Refresh(const char* tool, const std::filesystem::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program(tool);
  std::string argument = folder.string();
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  // posix_spawnp searches PATH, so when the tool is absent the spawn fails and the refresh is
  // skipped. The wait retries on EINTR so the child is always reaped.
  if (posix_spawnp(&child, tool, &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

int RemoveOldFileTypeRegistration(const std::filesystem::path& dataFolder) {
  SetupLog(kSource, "Remove lockvalewin.Document node");
  const bool desktop = RemoveRegistration(dataFolder / "applications" / "lockvalewin.desktop");
  SetupLog(kSource, "Remove .lockvale4 node");
  const bool mime = RemoveRegistration(dataFolder / "mime" / "packages" / "lockvalewin.xml");
  // Both removals run before either refresh. For example, with /usr/share, deleting only the
  // desktop entry reruns update-desktop-database on /usr/share/applications alone.
  if (desktop) Refresh("update-desktop-database", dataFolder / "applications");
  if (mime) Refresh("update-mime-database", dataFolder / "mime");
  SetupLog(kSource, "Finish setupaid install");
  return 0;
}
