/*
 * Turns text into terminal-safe or JSON-escaped bytes in a CliOutput's buffer, and writes that
 * buffer to standard output. Printable and CliAppendJsonString walk text the same way: runs of
 * plain ASCII are copied whole, and CliDecodeUtf8 decodes each other character so it can be kept,
 * replaced or escaped. Every appending method ends in Written, which flushes once the buffer
 * reaches kFlushLength.
 */
#include "CliOutput.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "CliUtf8.h"
#include "wallet/CLV_PasswordData.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

CliOutput& CliOutput::Printable(std::string_view text, bool multiLine, size_t indent) {
  size_t i = 0;
  while (i < text.size()) {
    // A run of printable ASCII, most of most texts, goes out as it is in one append.
    size_t plain = i;
    while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) ++plain;
    if (plain > i) {
      buffer_.Append(text.substr(i, plain - i));
      i = plain;
      continue;
    }
    uint32_t code = 0;
    // A length of 0 marks bytes that cannot be decoded; only one byte is replaced and skipped, so
    // decoding resumes at the next byte.
    const size_t length = CliDecodeUtf8(text, i, code);
    if (length == 0) {
      buffer_.Append(kReplacement);
      ++i;
      continue;
    }
    // Only the CR is dropped; the LF after it takes the next branch. A lone CR becomes a space
    // even with multiLine. With indent 2, "a\r\nb" gives "a", a line feed, two spaces, "b".
    if (multiLine && code == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // CR LF, as notes written on the desktop hold it, is one line break.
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
  return Written();
}

void CliAppendJsonString(CLV_TextBuilder& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out.Append('"');
  size_t i = 0;
  while (i < text.size()) {
    // A run of printable ASCII without quotes or backslashes goes out as it is in one append.
    size_t plain = i;
    while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F && text[plain] != '"' &&
           text[plain] != '\\')
      ++plain;
    if (plain > i) {
      out.Append(text.substr(i, plain - i));
      i = plain;
      continue;
    }
    uint32_t code = 0;
    const size_t length = CliDecodeUtf8(text, i, code);
    if (length == 0) {
      out.Append("\\ufffd");
      ++i;
      continue;
    }
    switch (code) {
      case '"':
        out.Append("\\\"");
        break;
      case '\\':
        out.Append("\\\\");
        break;
      case '\n':
        out.Append("\\n");
        break;
      case '\r':
        out.Append("\\r");
        break;
      case '\t':
        out.Append("\\t");
        break;
      default:
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029) {
          const char escaped[] = {
              '\\',           'u', kHex[(code >> 12) & 15], kHex[(code >> 8) & 15], kHex[(code >> 4) & 15],
              kHex[code & 15]};
          out.Append(std::string_view(escaped, sizeof escaped));
        } else {
          out.Append(text.substr(i, length));
        }
    }
    i += length;
  }
  out.Append('"');
}

CliOutput& CliOutput::JsonString(std::string_view text) {
  CliAppendJsonString(buffer_, text);
  return Written();
}

CliOutput& CliOutput::JsonNumber(int64_t number) {
  buffer_.Append(std::to_string(number));
  return Written();
}

void CliOutput::Flush() {
  const std::string_view bytes = buffer_.View();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried; any other error, or zero bytes written, ends the
    // loop, and the rest is cleared with the buffer.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  buffer_.Clear();
}

std::string CliIsoTime(uint32_t coreTime) {
  // Core times count from a later epoch; kUnixEpochShift turns them into Unix seconds.
  const time_t unixTime = static_cast<time_t>(coreTime) + CLV_PasswordData::kUnixEpochShift;
  struct tm parts {};
  gmtime_r(&unixTime, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}
