#include "CliSettings.h"

#include <cstdlib>
#include <string>

#include "CliCommon.h"
#include "password/CLV_PasswordTemplate.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"

namespace {

constexpr size_t kMaxTemplateUnits = 1022;

}  // namespace

std::filesystem::path CliPreferenceFile() {
  std::filesystem::path base;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome != nullptr && dataHome[0] == '/') {
    base = dataHome;
  } else if (home != nullptr && home[0] == '/' && std::string_view(home) != "/") {
    base = std::filesystem::path(home) / ".local" / "share";
  }
  // Without a home the desktop program keeps its files in the current folder.
  if (base.empty()) return "pdata";
  return base / "Lockvale" / "pdata";
}

CliGeneratorSettings CliReadGeneratorSettings() {
  CliGeneratorSettings settings;
  settings.userTemplate = CLV_String(CLV_PasswordTemplate::kDefaultUserTemplate);
  const std::filesystem::path file = CliPreferenceFile();
  if (const int32_t error = CLV_PosixSystem::CheckRegularFile(file); error == kLVFileErrorNotRegular) {
    // The core never reads a named pipe there (it would hold the tool until something wrote into
    // it); this tells the user why the settings are not used.
    CliWarn(file.string() + ": settings not readable (" + CLV_PosixSystem::FileErrorText(error) +
            "); using the defaults");
    return settings;
  }
  CLV_System::SetPreferenceFile(file);
  try {
    settings.type = CLV_System::GetPreferenceInt(u"PWGT", 1);
    std::u16string text = CLV_System::GetPreferenceString(u"PGTM", u"##xX#xX#xX#", kMaxTemplateUnits + 2);
    if (text.size() > kMaxTemplateUnits) {
      // Never between the two halves of a surrogate pair.
      size_t length = kMaxTemplateUnits;
      if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
      text.resize(length);
    }
    // The desktop program's texts end lines with CR LF; the core's with LF.
    CLV_String converted = CLV_String::FromUtf16(text);
    CLV_String templateText;
    const std::string_view bytes = converted.AsStringView();
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      templateText.AppendByte(static_cast<uint8_t>(bytes[i]));
    }
    settings.userTemplate = templateText;
    settings.saveOldOnGenerate = CLV_System::GetPreferenceInt(u"PWSO", 1) != 0;
  } catch (const CLV_Exception& error) {
    CliWarn(CliPreferenceFile().string() + ": settings not readable (" + error.what() +
            "); using the defaults");
    settings = CliGeneratorSettings();
    settings.userTemplate = CLV_String(CLV_PasswordTemplate::kDefaultUserTemplate);
  }
  return settings;
}

CLV_String CliGenerate(int32_t type, const CLV_String& userTemplate) {
  try {
    const CLV_String templateText = CLV_PasswordTemplate::TemplateForType(type, userTemplate);
    CLV_String password;
    CLV_PasswordTemplate::Generate(templateText, password);
    return password;
  } catch (const CLV_Exception& error) {
    throw CliError(kCliExitFile, std::string("cannot generate a password: ") + error.what() +
                                     " (the generator's data files belong beside the program)");
  }
}
