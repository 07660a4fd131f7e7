// lockvale-cli: the wallet commands from the command line.

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "CliArguments.h"
#include "CliCommands.h"
#include "CliHelp.h"
#include "CliProcessEnd.h"
#include "CliTerminal.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"

namespace {

using Handler = int (*)(const CliArguments&);

struct Command {
  CliCommandSyntax syntax;
  Handler handler;
};

// The table is built on the first call and kept in function-local statics; commands are matched by
// name in this order.
const std::vector<Command>& Commands() {
  static const std::vector<std::string_view> kEntryValues = {
      "--title",    "--url",     "--username",       "--password",      "--notes",
      "--category", "--browser", "--username-label", "--password-label"};
  // with takes the list by value, so kEntryValues stays as it is; edit gets a copy with --index
  // added.
  const auto with = [](std::vector<std::string_view> list, std::initializer_list<std::string_view> more) {
    list.insert(list.end(), more);
    return list;
  };
  static const std::vector<Command> kCommands = {
      {{"create", 1, 1, {}, {"--password-stdin"}}, CliCreate},
      {{"info", 1, 1, {}, {"--json", "--password-stdin"}}, CliInfo},
      {{"ls", 1, 1, {"--category", "--sort"}, {"--desc", "--json", "--password-stdin"}}, CliList},
      {{"search", 2, 2, {}, {"--json", "--password-stdin"}}, CliSearch},
      {{"show", 2, 2, {"--index"}, {"--reveal", "--json", "--password-stdin"}}, CliShow},
      {{"add", 1, 1, kEntryValues, {"--generate", "--force", "--password-stdin"}}, CliAdd},
      {{"edit", 2, 2, with(kEntryValues, {"--index"}), {"--generate", "--force", "--password-stdin"}},
       CliEdit},
      {{"rm", 2, 2, {"--index"}, {"--force", "--password-stdin"}}, CliRemove},
      {{"passwd", 1, 1, {}, {"--force", "--password-stdin"}}, CliChangeMasterPassword},
      {{"generate", 0, 0, {"--type", "--template", "--count"}, {}}, CliGeneratePasswords},
      {{"export-text", 2, 2, {"--category"}, {"--overwrite", "--password-stdin"}}, CliExportText},
      {{"export-html",
        2,
        2,
        {"--per-file", "--per-index", "--timeout", "--font-size"},
        {"--files", "--data-address", "--link-page", "--serif", "--overwrite", "--password-stdin"}},
       CliExportHtml},
      {{"import-text", 2, 2, {"--format", "--map"}, {"--force", "--password-stdin"}}, CliImportText},
      {{"import-csv", 2, 2, {"--format", "--map"}, {"--dry-run", "--force", "--password-stdin"}},
       CliImportCsv},
      {{"export-csv",
        2,
        2,
        {"--format", "--category"},
        {"--keep-references", "--overwrite", "--password-stdin"}},
       CliExportCsv},
      {{"merge", 2, 2, {"--mode"}, {"--force", "--password-stdin"}}, CliMerge},
      {{"sync",
        0,
        64,
        {"--url", "--user", "--source", "--folder", "--dropbox-folder", "--replace-remote", "--timeout"},
        {"--save-password", "--break-lock", "--make-master", "--force", "--password-stdin", "--dropbox"}},
       CliSync},
  };
  return kCommands;
}

// Writes the C string to the given descriptor in one call, ignoring a failed or partial write.
void WriteOut(int fd, const char* text) {
  const ssize_t ignored = ::write(fd, text, std::strlen(text));
  (void)ignored;
}

#ifndef LV_VERSION
// Used when the build does not define LV_VERSION, so --version then prints "lockvale-cli unknown".
#define LV_VERSION "unknown"
#endif

int RunCommand(int argc, char** argv) {
  if (argc < 2) {
    WriteOut(STDERR_FILENO,
             "Usage: lockvale-cli COMMAND [OPTIONS]; lockvale-cli --help lists the commands\n");
    return kCliExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    WriteOut(STDOUT_FILENO, kCliHelp);
    return kCliExitSuccess;
  }
  if (name == "--version") {
    WriteOut(STDOUT_FILENO, "lockvale-cli " LV_VERSION "\n");
    return kCliExitSuccess;
  }
  // A --help or -h anywhere among the arguments shows the help before the command's arguments are
  // parsed, so no wallet is opened. Words after "--" are not looked at here.
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      WriteOut(STDOUT_FILENO, kCliHelp);
      return kCliExitSuccess;
    }
  }
  // The signal handlers are installed only once a command is about to run, not for help, version
  // or usage output.
  CliInstallSignalHandlers();
  try {
    for (const Command& command : Commands()) {
      if (command.syntax.name != name) continue;
      // Parsing starts at argv[2], after the program and command names.
      const CliArguments arguments = ParseCliArguments(command.syntax, argc, argv, 2);
      // Checked before any password is asked; the entries decide the upper bound later.
      arguments.Number("--index", 1, INT32_MAX);
      return command.handler(arguments);
    }
    // Reached when no entry in the table has this name.
    CliWarn("unknown command \"" + std::string(name) + "\"; lockvale-cli --help lists the commands");
    return kCliExitUsage;
  } catch (const CliError& error) {
    CliWarn(error.what());
    return error.ExitCode();
  } catch (const CLV_Exception& error) {
    CliWarn(std::string("error: ") + error.what());
    return kCliExitFile;
  } catch (const std::bad_alloc&) {
    CliWarn("out of memory");
    return kCliExitFile;
  } catch (const std::exception& error) {
    CliWarn(std::string("error: ") + error.what());
    return kCliExitFile;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything can hold a secret: no core file of this process, ever.
  CLV_PosixSystem::ForbidCoreDumps();
  // The exit code of RunCommand is passed to CliEndProcess instead of being returned from main.
  CliEndProcess(RunCommand(argc, argv));
}
