#include "app/GeneratePassword.h"

#include "app/CAppSettings.h"
#include "password/CLV_GeneratePassword.h"

// Hands the settings' generator type and template to LVGeneratePassword, viewing the QString's
// UTF-16 code units directly as a char16_t string view without copying them.
CStringSecure GeneratePassword(const CAppSettings& settings) {
  const QString& userTemplate = settings.pwGenTemplates;
  return LVGeneratePassword(settings.pwGenType,
                            std::u16string_view(reinterpret_cast<const char16_t*>(userTemplate.utf16()),
                                                static_cast<size_t>(userTemplate.size())));
}
