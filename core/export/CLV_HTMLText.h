#pragma once
// The text transformations of the HTML export: escaping for HTML, marking digits, encoding a web
// address for a link, compacting template lines and Base64. Input is UTF-8; output is appended.

#include <cstdint>
#include <span>
#include <string_view>

#include "export/CLV_TextBuilder.h"

namespace CLV_HTMLText {

// Every line feed and every carriage return becomes "<br />"; a character with a named reference
// in HTML 4.01 becomes that reference, except the euro sign and the characters whose reference
// names hold a digit (so escaping never adds a digit); everything else is copied. A character
// outside the Basic Multilingual Plane is copied whole; a byte that is not UTF-8 becomes U+FFFD.
void EscapeHTML(std::string_view text, CLV_TextBuilder& out);

// Every digit 0-9 becomes <span class="digits">digit</span>.
void ColorDigits(std::string_view text, CLV_TextBuilder& out);

// Space, "#", "%", "[" and "]" become %20, %23, %25, %5B and %5D. The quotation mark and the
// angle brackets become %22, %3C and %3E as well, so that a web address cannot end the link's
// attribute and add markup of its own. Every other byte is copied.
void EncodeURLForHref(std::string_view text, CLV_TextBuilder& out);

// Lines split at carriage returns and line feeds, spaces and tabs removed at both ends, empty
// lines dropped, joined with "\n"; no line break at the end.
void CompactLines(std::string_view text, CLV_TextBuilder& out);

// RFC 4648 Base64 with "+", "/" and "=" padding, on one line.
void Base64Encode(std::span<const uint8_t> bytes, CLV_TextBuilder& out);

// The next character of UTF-8 text at i: its code point, and i moved past it. A byte that does
// not start a well-formed sequence gives U+FFFD and moves one byte.
char32_t NextCodePoint(std::string_view text, size_t& i);
// Appends the UTF-8 form of a code point.
void AppendCodePoint(char32_t c, CLV_TextBuilder& out);

}  // namespace CLV_HTMLText
