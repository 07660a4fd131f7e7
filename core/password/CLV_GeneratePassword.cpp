/*
 * Converts between the application's UTF-16 text with CR LF line ends and the core's UTF-8 text
 * with bare LF, around one run of the template expander.
 */
#include "password/CLV_GeneratePassword.h"

#include "password/CLV_PasswordTemplate.h"

CLV_String LVTemplateFromText(std::u16string_view text) {
  const CLV_String converted = CLV_String::FromUtf16(text);
  const std::string_view bytes = converted.AsStringView();
  CLV_String result;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A CR is dropped only when an LF follows it, so a lone CR stays; "a\r\nb" becomes "a\nb".
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    result.AppendByte(static_cast<uint8_t>(bytes[i]));
  }
  return result;
}

CStringSecure LVPasswordToText(const CLV_String& password) {
  const std::string_view bytes = password.AsStringView();
  CLV_String withReturns;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // An LF that already follows a CR gets no second CR, so "a\r\nb" is unchanged and "a\nb"
    // becomes "a\r\nb".
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) withReturns.AppendByte('\r');
    withReturns.AppendByte(static_cast<uint8_t>(bytes[i]));
  }
  const CLV_WideBlock units = withReturns.Utf16();
  return CStringSecure(
      std::u16string_view(reinterpret_cast<const char16_t*>(units.Items()), units.ItemCount()));
}

CStringSecure LVGeneratePassword(int32_t generatorType, std::u16string_view userTemplate) {
  const CLV_String templateText =
      CLV_PasswordTemplate::TemplateForType(generatorType, LVTemplateFromText(userTemplate));
  CLV_String password;
  // Errors of the syllable and word sources raise here, so no password is returned.
  CLV_PasswordTemplate::Generate(templateText, password);
  return LVPasswordToText(password);
}
