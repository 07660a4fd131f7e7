/*
 * Implements the export's text transformations over UTF-8 input, each appending to a
 * CLV_TextBuilder in one forward scan and keeping no state between calls. The escaping, digit and
 * address transforms track the last copied position and append each unchanged run as one slice,
 * not byte by byte. EscapeHTML decodes a non-ASCII sequence with NextCodePoint, looks it up in the
 * sorted named-reference table through ReferenceFor, and re-encodes with AppendCodePoint only when
 * a lone malformed byte became U+FFFD.
 */
#include "export/CLV_HTMLText.h"

#include <algorithm>
#include <iterator>

#include "export/CLV_HTMLEntities.h"

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char16_t kEuroSign = 0x20AC;

bool NameHasDigit(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The reference name written for a character, or null when the character is written itself.
const char* ReferenceFor(char32_t c) {
  // A code point above 0xFFFF is never looked up, so it is copied as it stands; the euro sign is
  // written itself whatever the table holds.
  if (c > 0xFFFF || c == kEuroSign) return nullptr;
  const auto* begin = std::begin(lv_html::kNamedReferences);
  const auto* end = std::end(lv_html::kNamedReferences);
  // lower_bound needs lv_html::kNamedReferences sorted by unit in ascending order; if a unit
  // appeared twice, its first entry would be used.
  const auto* found = std::lower_bound(
      begin, end, c,
      [](const lv_html::NamedReference& reference, char32_t unit) { return reference.unit < unit; });
  if (found == end || found->unit != c) return nullptr;
  // Refusing such a name leaves the character to be copied as raw UTF-8.
  if (NameHasDigit(found->name)) return nullptr;
  return found->name;
}

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

// Reads text[i] unchecked, so i must be below text.size(). Example: bytes C3 A9 take the two-byte
// branch, c starts as 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so U+00E9 is
// returned and i moves by 2.
char32_t CLV_HTMLText::NextCodePoint(std::string_view text, size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t length = 0;
  char32_t c = 0;
  char32_t smallest = 0;
  // C0 and C1 can only start an overlong two-byte form, and a lead byte above F4 would exceed
  // U+10FFFF, so both are left with length 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F, smallest = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F, smallest = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07, smallest = 0x10000;
  }
  // A sequence cut short by the end of the text gives U+FFFD and consumes one byte only, so the
  // bytes after it are examined again on their own.
  if (length == 0 || text.size() - i < length) {
    ++i;
    return kReplacementCharacter;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(b)) {
      ++i;
      return kReplacementCharacter;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF that an F4
  // lead can reach (F4 90 80 80 gives 0x110000) and UTF-16 surrogate halves.
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacementCharacter;
  }
  i += length;
  return c;
}

// Expects a code point as NextCodePoint returns it. Example: U+20AC is below 0x10000 and gives E2
// 82 AC.
void CLV_HTMLText::AppendCodePoint(char32_t c, CLV_TextBuilder& out) {
  char bytes[4];
  size_t n = 0;
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.Append(std::string_view(bytes, n));
}

void CLV_HTMLText::EscapeHTML(std::string_view text, CLV_TextBuilder& out) {
  size_t copied = 0;  // plain ASCII is copied in runs
  size_t i = 0;
  while (i < text.size()) {
    const char b = text[i];
    const bool plainAscii = static_cast<unsigned char>(b) < 0x80 && b != '\n' && b != '\r' && b != '"' &&
                            b != '&' && b != '<' && b != '>';
    if (plainAscii) {
      ++i;
      continue;
    }
    out.Append(text.substr(copied, i - copied));
    // Each break byte is handled alone, so a CR LF pair becomes two "<br />".
    if (b == '\n' || b == '\r') {
      out.Append("<br />");
      ++i;
    } else {
      const size_t start = i;
      const char32_t c = NextCodePoint(text, i);
      if (const char* name = ReferenceFor(c)) {
        out.Append('&');
        out.Append(name);
        out.Append(';');
      } else if (c == kReplacementCharacter && i - start == 1) {
        AppendCodePoint(c, out);
      } else {
        // Copies the sequence's own bytes, such as a four-byte character outside the Basic
        // Multilingual Plane.
        out.Append(text.substr(start, i - start));
      }
    }
    copied = i;
  }
  out.Append(text.substr(copied));
}

// Each digit gets its own span: "a12" becomes a, then one span around 1 and another around 2.
void CLV_HTMLText::ColorDigits(std::string_view text, CLV_TextBuilder& out) {
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    out.Append(text.substr(copied, i - copied));
    out.Append("<span class=\"digits\">");
    out.Append(text[i]);
    out.Append("</span>");
    copied = i + 1;
  }
  out.Append(text.substr(copied));
}

void CLV_HTMLText::EncodeURLForHref(std::string_view text, CLV_TextBuilder& out) {
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* code = nullptr;
    switch (text[i]) {
      case ' ':
        code = "%20";
        break;
      case '#':
        code = "%23";
        break;
      case '%':
        code = "%25";
        break;
      case '[':
        code = "%5B";
        break;
      case ']':
        code = "%5D";
        break;
      case '"':
        code = "%22";
        break;
      case '<':
        code = "%3C";
        break;
      case '>':
        code = "%3E";
        break;
      // This continue applies to the for loop, so an unlisted byte stays in the pending run that
      // is copied later.
      default:
        continue;
    }
    out.Append(text.substr(copied, i - copied));
    out.Append(code);
    copied = i + 1;
  }
  out.Append(text.substr(copied));
}

// Example: " a \r\n\tb" gives "a\nb": the piece between CR and LF is empty and dropped, and the
// leading tab of "\tb" is trimmed. Empty text appends nothing.
void CLV_HTMLText::CompactLines(std::string_view text, CLV_TextBuilder& out) {
  // The next CR and the next LF are each looked for with one fast search and kept until they
  // are passed: a record's line of ciphertext is long, and find_first_of would compare each of
  // its bytes with the set one by one.
  size_t nextCr = text.find('\r');
  size_t nextLf = text.find('\n');
  bool first = true;
  size_t start = 0;
  // The less-or-equal test lets the last piece, up to text.size(), be handled; start then becomes
  // size + 1 and the loop ends.
  while (start <= text.size()) {
    if (nextCr < start) nextCr = text.find('\r', start);
    if (nextLf < start) nextLf = text.find('\n', start);
    const size_t end = std::min({nextCr, nextLf, text.size()});
    std::string_view line = text.substr(start, end - start);
    const size_t left = line.find_first_not_of(" \t");
    if (left != std::string_view::npos) {
      // find_last_not_of cannot fail here, since a non-blank byte was found at left.
      line = line.substr(left, line.find_last_not_of(" \t") - left + 1);
      if (!first) out.Append('\n');
      out.Append(line);
      first = false;
    }
    start = end + 1;
  }
}

// Example: the single byte 0x4D gives v = 0x4D0000, alphabet indexes 19 and 16, and so "TQ==".
void CLV_HTMLText::Base64Encode(std::span<const uint8_t> bytes, CLV_TextBuilder& out) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char quad[4];
  size_t i = 0;
  // Testing i + 3 <= size rather than i < size - 3 avoids an unsigned wrap when fewer than three
  // bytes are given.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    quad[0] = kAlphabet[(v >> 18) & 63];
    quad[1] = kAlphabet[(v >> 12) & 63];
    quad[2] = kAlphabet[(v >> 6) & 63];
    quad[3] = kAlphabet[v & 63];
    out.Append(std::string_view(quad, 4));
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) return;
  const uint32_t v = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
  quad[0] = kAlphabet[(v >> 18) & 63];
  quad[1] = kAlphabet[(v >> 12) & 63];
  quad[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  quad[3] = '=';
  out.Append(std::string_view(quad, 4));
}
