#include "CLVTraceRedaction.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (StartsWithNoCase(text.substr(i), needle)) return i;
  }
  return std::string_view::npos;
}

// Header lines whose value is a credential keep only their name.
std::string RedactHeaderLines(std::string_view text) {
  static constexpr std::array<std::string_view, 3> kNames = {
      "authorization:", "proxy-authorization:", "cookie:"};
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    bool redacted = false;
    for (std::string_view name : kNames) {
      if (StartsWithNoCase(trimmed, name)) {
        out.append(line.substr(0, line.size() - trimmed.size() + name.size()));
        out.append(" ").append(kLVRedacted);
        if (line.ends_with("\r\n")) {
          out.append("\r\n");
        } else if (line.ends_with('\n')) {
          out.append("\n");
        }
        redacted = true;
        break;
      }
    }
    if (!redacted) out.append(line);
    start = end;
  }
  return out;
}

// "scheme://user:password@host" keeps the user name only.
std::string RedactUrlPasswords(std::string text) {
  size_t from = 0;
  for (;;) {
    const size_t scheme = text.find("://", from);
    if (scheme == std::string::npos) break;
    const size_t authorityStart = scheme + 3;
    size_t authorityEnd = text.find_first_of("/?# \t\r\n\"'<>", authorityStart);
    if (authorityEnd == std::string::npos) authorityEnd = text.size();
    const size_t at = text.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authorityStart) {
      const size_t colon = text.find(':', authorityStart);
      if (colon != std::string::npos && colon < at) {
        text.replace(colon + 1, at - colon - 1, kLVRedacted);
        authorityEnd = colon + 1 + kLVRedacted.size() + 1;
      }
    }
    from = authorityEnd;
  }
  return text;
}

// OAuth parameters that are secrets (the signature, which is the secrets themselves under
// PLAINTEXT, the token secret and the token, which signs in with the secret's help), in a query,
// a form body or an OAuth header.
std::string RedactOAuthParameters(std::string text) {
  static constexpr std::array<std::string_view, 3> kNames = {
      "oauth_signature=", "oauth_token_secret=", "oauth_token="};
  for (std::string_view name : kNames) {
    size_t from = 0;
    for (;;) {
      const size_t found = FindNoCase(text, name, from);
      if (found == std::string::npos) break;
      size_t valueStart = found + name.size();
      const bool quoted = valueStart < text.size() && text[valueStart] == '"';
      if (quoted) ++valueStart;
      size_t valueEnd = quoted ? text.find('"', valueStart) : text.find_first_of("&,; \t\r\n", valueStart);
      if (valueEnd == std::string::npos) valueEnd = text.size();
      text.replace(valueStart, valueEnd - valueStart, kLVRedacted);
      from = valueStart + kLVRedacted.size();
    }
  }
  return text;
}

std::string RedactSecrets(std::string text, const std::vector<std::string_view>& secrets) {
  // Longer secrets first, so that a secret containing another is replaced whole.
  std::vector<std::string_view> ordered;
  for (std::string_view secret : secrets) {
    if (!secret.empty()) ordered.push_back(secret);
  }
  std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a.size() > b.size(); });
  for (std::string_view secret : ordered) {
    size_t from = 0;
    for (;;) {
      const size_t found = text.find(secret, from);
      if (found == std::string::npos) break;
      text.replace(found, secret.size(), kLVRedacted);
      from = found + kLVRedacted.size();
    }
  }
  return text;
}

size_t Utf8SequenceLength(std::string_view bytes, size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string LVRedactTrace(std::string_view text, const std::vector<std::string_view>& secrets) {
  std::string out = RedactHeaderLines(text);
  out = RedactUrlPasswords(std::move(out));
  out = RedactOAuthParameters(std::move(out));
  return RedactSecrets(std::move(out), secrets);
}

std::string LVPrintableTrace(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      const bool printable = c >= 0x20 ? c != 0x7F : (c == '\t' || c == '\r' || c == '\n');
      out.push_back(printable ? static_cast<char>(c) : '.');
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      out.push_back('.');
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}
