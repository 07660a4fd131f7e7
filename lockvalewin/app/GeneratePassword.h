#pragma once
// The application's generate command: one password of the generator type chosen in the settings,
// from the user's template when that type is the template one.

#include "runtime/CLV_String.h"

class CAppSettings;

// The password in the application's form (line ends "\r\n", in a wiping string). Errors of the
// syllable and word sources, such as a missing data file, pass through as CLV_Exception.
CStringSecure GeneratePassword(const CAppSettings& settings);
