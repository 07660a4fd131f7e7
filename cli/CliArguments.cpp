/*
 * Turns the arguments after a command's name into CliArguments by that command's CliCommandSyntax
 * and builds the usage messages for each refusal. ParseCliArguments walks the arguments once: a
 * "--name" is looked up first among the value options, then among the flags; any other argument
 * that does not begin with "-" is an operand; and a bare "--" makes every later argument an
 * operand. Every problem throws CliError with kCliExitUsage. Number then reads a stored option
 * value as a whole number within given bounds.
 */
#include "CliArguments.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

bool Contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Usage(const CliCommandSyntax& syntax, const std::string& problem) {
  return std::string(syntax.name) + ": " + problem + " (see lockvale-cli --help)";
}

// An operand may begin with "-" too (a title "-old-"): it then follows "--".
std::string UnknownOption(const CliCommandSyntax& syntax, std::string_view option) {
  std::string problem = "unknown option " + std::string(option);
  // The hint about "--" is added only for commands that take operands at all.
  if (syntax.maxOperands > 0) {
    problem += "; a title or file name that begins with \"-\" goes after \"--\", which ends the options";
  }
  return Usage(syntax, problem);
}

}  // namespace

void CliWarn(const std::string& text) {
  const std::string line = "lockvale-cli: " + text + "\n";
  // The line goes straight to the descriptor in one unbuffered write; a short or failed write is
  // not retried.
  const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

std::optional<int64_t> CliArguments::Number(std::string_view option, int64_t low, int64_t high) const {
  const char* text = Value(option);
  if (text == nullptr) return std::nullopt;
  int64_t number = 0;
  const char* end = text + std::strlen(text);
  // from_chars takes a leading minus but no "+" or spaces, and it reports a value beyond int64_t
  // as an error. Requiring ptr == end refuses trailing text, so with low 8 and high 64 the texts
  // "12x" and "100" both throw.
  const auto result = std::from_chars(text, end, number);
  if (result.ec != std::errc() || result.ptr != end || number < low || number > high) {
    throw CliError(kCliExitUsage, command + ": " + std::string(option) + " needs a whole number from " +
                                      std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
                                      text + "\"");
  }
  return number;
}

CliArguments ParseCliArguments(const CliCommandSyntax& syntax, int argc, char** argv, int first) {
  CliArguments arguments;
  arguments.commandLine = argv;
  arguments.command = std::string(syntax.name);
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    char* argument = argv[i];
    const std::string_view text(argument);
    if (optionsEnded || text.size() < 2 || text.substr(0, 2) != "--") {
      // A lone "-" (size 1) is kept as an operand, while "-x" before any "--" is refused as an
      // unknown option.
      if (!optionsEnded && text.size() > 1 && text[0] == '-') {
        throw CliError(kCliExitUsage, UnknownOption(syntax, text));
      }
      arguments.positionals.push_back(argument);
      continue;
    }
    if (text == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = text.find('=');
    // For "--length=20" equals is 8 and the name is "--length"; with no "=", npos keeps the whole
    // text as the name.
    const std::string name(text.substr(0, equals));
    if (Contains(syntax.valueOptions, name)) {
      char* value = nullptr;
      if (equals != std::string_view::npos) {
        // The value points into argv's own storage just past the "=", so wiping it later wipes the
        // command line.
        value = argument + equals + 1;
      } else if (i + 1 < argc) {
        // The next argument is taken as the value even if it begins with "-".
        value = argv[++i];
      } else {
        throw CliError(kCliExitUsage, Usage(syntax, name + " needs a value"));
      }
      if (!arguments.values.emplace(name, value).second) {
        throw CliError(kCliExitUsage, Usage(syntax, name + " given twice"));
      }
    } else if (Contains(syntax.flagOptions, name) && equals == std::string_view::npos) {
      if (!arguments.flags.insert(name).second) {
        throw CliError(kCliExitUsage, Usage(syntax, name + " given twice"));
      }
    } else {
      throw CliError(kCliExitUsage, UnknownOption(syntax, name));
    }
  }
  // The count includes operands that follow "--", and it is checked only after every option has
  // been read.
  if (arguments.positionals.size() < syntax.minOperands) {
    throw CliError(kCliExitUsage, Usage(syntax, "missing operand"));
  }
  if (arguments.positionals.size() > syntax.maxOperands) {
    // This names the first operand beyond the limit; with maxOperands 2, that is the third
    // operand.
    throw CliError(kCliExitUsage,
                   Usage(syntax, "unexpected operand \"" +
                                     std::string(arguments.positionals[syntax.maxOperands]) + "\""));
  }
  return arguments;
}
