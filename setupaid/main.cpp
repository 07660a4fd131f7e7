// setupaid: the actions the package's maintainer scripts run while Lockvale is installed,
// upgraded or removed.
//
//   setupaid bring-up-running [--runtime-dir DIR]... [--only-given] [--time-limit SECONDS]
//   setupaid install [--data-dir DIR]
//   setupaid commit | rollback | uninstall
//
// Every action ends with status 0, so a problem here never stops the package tools; what
// happened is in the log lines on standard output.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "FileTypeCleanup.h"
#include "InstanceCloser.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: setupaid bring-up-running [--runtime-dir DIR]... [--only-given] [--time-limit SECONDS]\n"
      "       setupaid install [--data-dir DIR]\n"
      "       setupaid commit | rollback | uninstall\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view action = argv[1];
  if (action == "bring-up-running") {
    BringUpOptions options;
    for (int i = 2; i < argc; ++i) {
      const std::string_view option = argv[i];
      if (option == "--runtime-dir" && i + 1 < argc) {
        options.runtimeFolders.emplace_back(argv[++i]);
      } else if (option == "--only-given") {
        options.standardPlaces = false;
      } else if (option == "--time-limit" && i + 1 < argc) {
        options.timeLimit = std::chrono::milliseconds(std::stoll(argv[++i]) * 1000);
      } else {
        return Usage();
      }
    }
    return BringUpRunning(options);
  }
  if (action == "install") {
    // Installed as PREFIX/libexec/lockvale/setupaid: the data folder is PREFIX/share.
    std::error_code error;
    std::filesystem::path dataFolder =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path().parent_path() /
        "share";
    for (int i = 2; i < argc; ++i) {
      if (std::string_view(argv[i]) == "--data-dir" && i + 1 < argc) {
        dataFolder = argv[++i];
      } else {
        return Usage();
      }
    }
    return RemoveOldFileTypeRegistration(dataFolder);
  }
  if (action == "commit" || action == "rollback" || action == "uninstall") return 0;
  return Usage();
}
