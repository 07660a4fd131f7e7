#pragma once
// The text of --help: commands, options, exit codes and the JSON formats.

extern const char* const kCliHelp;
