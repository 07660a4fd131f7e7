#include "CliOutput.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "wallet/CLV_PasswordData.h"

namespace {

// Decodes one UTF-8 character at text[i]; returns its length, or 0 for a malformed sequence.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

CliOutput& CliOutput::Printable(std::string_view text, bool multiLine, size_t indent) {
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code = 0;
    const size_t length = DecodeUtf8(text, i, code);
    if (length == 0) {
      buffer_.Append(kReplacement);
      ++i;
      continue;
    }
    if (code == '\n' && multiLine) {
      buffer_.Append('\n');
      for (size_t k = 0; k < indent; ++k) buffer_.Append(' ');
    } else if (code == '\t' || code == '\n' || code == '\r') {
      buffer_.Append(' ');
    } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      buffer_.Append('?');
    } else {
      buffer_.Append(text.substr(i, length));
    }
    i += length;
  }
  return *this;
}

CliOutput& CliOutput::JsonString(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  buffer_.Append('"');
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code = 0;
    const size_t length = DecodeUtf8(text, i, code);
    if (length == 0) {
      buffer_.Append("\\ufffd");
      ++i;
      continue;
    }
    switch (code) {
      case '"':
        buffer_.Append("\\\"");
        break;
      case '\\':
        buffer_.Append("\\\\");
        break;
      case '\n':
        buffer_.Append("\\n");
        break;
      case '\r':
        buffer_.Append("\\r");
        break;
      case '\t':
        buffer_.Append("\\t");
        break;
      default:
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029) {
          const char escaped[] = {
              '\\',           'u', kHex[(code >> 12) & 15], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15],
              kHex[code & 15]};
          buffer_.Append(std::string_view(escaped, sizeof escaped));
        } else {
          buffer_.Append(text.substr(i, length));
        }
    }
    i += length;
  }
  buffer_.Append('"');
  return *this;
}

CliOutput& CliOutput::JsonNumber(int64_t number) {
  buffer_.Append(std::to_string(number));
  return *this;
}

void CliOutput::Flush() {
  const std::string_view bytes = buffer_.View();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  buffer_.Clear();
}

std::string CliIsoTime(uint32_t coreTime) {
  const time_t unixTime = static_cast<time_t>(coreTime) + CLV_PasswordData::kUnixEpochShift;
  struct tm parts {};
  gmtime_r(&unixTime, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}
