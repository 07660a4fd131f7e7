#pragma once
// The package log: every line "source -- message" on standard output, which the package tools
// keep in their log.

#include <string_view>

void SetupLog(std::string_view source, std::string_view message);
