#pragma once
// The user's generator settings, read from the program's preference file "pdata" in the data
// folder ($XDG_DATA_HOME/Lockvale, default ~/.local/share/Lockvale) with the desktop program's
// keys and defaults: "PWGT" (generator type, 1), "PGTM" (the user's template, "##xX#xX#xX#",
// at most 1022 characters) and "PWSO" (keep the old password in the notes when generating, on).
// The file is only read; a missing or unreadable file gives the defaults.

#include <cstdint>
#include <filesystem>

#include "runtime/CLV_String.h"

struct CliGeneratorSettings {
  int32_t type = 1;
  CLV_String userTemplate;
  bool saveOldOnGenerate = true;
};

std::filesystem::path CliPreferenceFile();
CliGeneratorSettings CliReadGeneratorSettings();
// One password of the type: 1 the template, 2 pronounceable, 3 random, else the empty password.
// Errors of the generator's data files end the command with exit code 4.
CLV_String CliGenerate(int32_t type, const CLV_String& userTemplate);
