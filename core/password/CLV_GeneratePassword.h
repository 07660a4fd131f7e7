#pragma once
// The application's generate command in core terms. The application reads the generator type
// (pwGenType) and the user's template (pwGenTemplates) from its settings and calls
// LVGeneratePassword; the password list dialog uses the two conversions around its own loop.

#include <cstdint>
#include <string_view>

#include "runtime/CLV_String.h"

// A template as the user typed it (UTF-16, "\r\n" line ends) in the core's form: UTF-8 with
// "\r\n" turned into "\n".
CLV_String LVTemplateFromText(std::u16string_view text);

// A generated password in the application's form: UTF-16 in a wiping string, every "\n" that does
// not follow a "\r" turned into "\r\n".
CStringSecure LVPasswordToText(const CLV_String& password);

// One password of the generator type (1 the user's template, 2 pronounceable, 3 random, any
// other value the empty password). Errors of the syllable and word sources (missing data files)
// pass through as CLV_Exception.
CStringSecure LVGeneratePassword(int32_t generatorType, std::u16string_view userTemplate);
