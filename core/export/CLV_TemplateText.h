#pragma once
// The tag operations the HTML export performs on its templates, on UTF-8 text in wiping
// buffers. Tags are ASCII and found with the letters A-Z folded, as CLV_String's searches do:
// over UTF-8 bytes that finds exactly what a search over UTF-16 units finds, since no byte of a
// multi-byte character is an ASCII letter.
//
// Filling is one pass over the pattern: a value put in is never searched again, so an entry
// whose title reads "[#PASSWORD#]" shows that text rather than its password, and a label that
// looks like a section tag cannot cut the page apart.

#include <cstddef>
#include <span>
#include <string_view>

#include "export/CLV_TextBuilder.h"

struct CLV_TagValue {
  std::string_view tag;
  std::string_view value;
};

// Where a section lies: from its start tag through its end tag, and the text between them.
struct CLV_TemplateSpan {
  bool found = false;
  size_t start = 0;  // the start tag's first byte
  size_t end = 0;    // one past the end tag
  std::string_view inner;
};

namespace CLV_TemplateText {

inline constexpr size_t kNotFound = std::string_view::npos;

// First occurrence of the tag at or after from, A-Z folded; kNotFound when there is none.
size_t Find(std::string_view text, std::string_view tag, size_t from = 0);

// Appends the pattern with every occurrence of each tag replaced by its value (left to right,
// occurrences never overlapping; where two tags start at the same place the first listed wins).
void Fill(std::string_view pattern, std::span<const CLV_TagValue> values, CLV_TextBuilder& out);
inline void Fill(std::string_view pattern, std::initializer_list<CLV_TagValue> values, CLV_TextBuilder& out) {
  Fill(pattern, std::span<const CLV_TagValue>(values.begin(), values.size()), out);
}

// The first start tag and the first end tag, each found on its own; not found when either is
// missing; "tags out of order" raised in the named function when the end tag comes first.
CLV_TemplateSpan Span(std::string_view text, std::string_view startTag, std::string_view endTag,
                      const char* function);

// The text strictly between the first start tag and the first end tag; empty when either is
// missing; "tags out of order" (CLV_String::ExtractBetween) when the end tag comes first.
std::string_view Between(std::string_view text, std::string_view startTag, std::string_view endTag);

// Appends the text with the span from the first start tag through the first end tag replaced;
// the text unchanged when either tag is missing; "tags out of order"
// (CLV_String::ReplaceBetween) when the end tag comes first.
void ReplaceBetween(std::string_view text, std::string_view startTag, std::string_view endTag,
                    std::string_view replacement, CLV_TextBuilder& out);

}  // namespace CLV_TemplateText
