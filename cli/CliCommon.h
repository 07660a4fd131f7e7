#pragma once
// What every part of the command-line tool shares: the exit codes, the error that ends a command
// with one of them, and the parsed command line.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum CliExitCode : int {
  kCliExitSuccess = 0,
  kCliExitUsage = 1,     // bad command line, unknown or ambiguous title
  kCliExitPassword = 2,  // wrong, empty, mismatched or cancelled password; export refused
  kCliExitDamaged = 3,   // not a wallet, or a wallet whose entries could not all be read
  kCliExitFile = 4,      // missing, unreadable, unwritable, locked or existing files; bad import file
  kCliExitSource = 5,    // sync: the source could not be reached, refused a transfer or an upload failed
  kCliExitBusy = 6,      // sync: another computer holds the source's lock, or is resetting it
};

// Ends the command: the message (which names the file concerned) goes to standard error and the
// program exits with the code.
class CliError : public std::runtime_error {
 public:
  CliError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// The command line after the command name. Option values point into argv, so that secrets given
// there can be wiped once they have been copied into wiping strings.
struct CliArguments {
  std::string command;
  std::vector<const char*> positionals;
  std::map<std::string, char*, std::less<>> values;
  std::set<std::string, std::less<>> flags;
  // The whole command line as main received it (argv, ended by a null pointer), for a command
  // that hands itself on to another program.
  char** commandLine = nullptr;

  bool Has(std::string_view flag) const { return flags.contains(flag) || values.contains(flag); }
  const char* Value(std::string_view option) const {
    const auto found = values.find(option);
    return found == values.end() ? nullptr : found->second;
  }
  // A whole number in [low, high] or a usage error naming the option.
  std::optional<int64_t> Number(std::string_view option, int64_t low, int64_t high) const;
};

// "lockvale-cli: " + text, with a line end, on standard error.
void CliWarn(const std::string& text);
