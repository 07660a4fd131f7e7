#pragma once
// Reading a command's options and operands from the command line.

#include <string_view>
#include <vector>

#include "CliCommon.h"

struct CliCommandSyntax {
  std::string_view name;
  size_t minOperands;
  size_t maxOperands;
  std::vector<std::string_view> valueOptions;  // "--name VALUE" or "--name=VALUE"
  std::vector<std::string_view> flagOptions;   // "--name"
};

// Parses argv[first ...] by the command's syntax. "--" ends the options: every argument after it
// is an operand, so that a title or file name may begin with "-". Unknown options, missing
// values, repeated options and a wrong number of operands are usage errors.
CliArguments ParseCliArguments(const CliCommandSyntax& syntax, int argc, char** argv, int first);
