/*
 * Locates and fills the "[#" tags of export templates, comparing with ASCII case folding so a tag
 * matches whatever the case of its letters. Find and MatchesAt are the primitives; Fill
 * substitutes values in one left-to-right pass over the pattern. Span finds the first start tag
 * and the first end tag, each searched from the beginning of the text, and Between and
 * ReplaceBetween use it to read or replace the section between them.
 */
#include "export/CLV_TemplateText.h"

#include "runtime/CLV_Exception.h"

namespace {

constexpr char Folded(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MatchesAt(std::string_view text, size_t at, std::string_view tag) {
  // Callers keep at within text.size(), so the subtraction cannot wrap; a tag that would run past
  // the end never matches.
  if (text.size() - at < tag.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    if (Folded(text[at + i]) != Folded(tag[i])) return false;
  }
  return true;
}

}  // namespace

size_t CLV_TemplateText::Find(std::string_view text, std::string_view tag, size_t from) {
  // An empty tag is reported as not found rather than matching at from.
  if (tag.empty() || from > text.size() || text.size() - from < tag.size()) return kNotFound;
  const char first = Folded(tag[0]);
  const size_t last = text.size() - tag.size();
  for (size_t i = from; i <= last; ++i) {
    if (Folded(text[i]) == first && MatchesAt(text, i, tag)) return i;
  }
  return kNotFound;
}

void CLV_TemplateText::Fill(std::string_view pattern, std::span<const CLV_TagValue> values,
                            CLV_TextBuilder& out) {
  // Every tag of the export starts with "[#"; the pattern is scanned for that opening only.
  size_t copied = 0;
  size_t at = pattern.find("[#");
  while (at != std::string_view::npos) {
    const CLV_TagValue* match = nullptr;
    // The first matching value wins, so a tag that is a prefix of another must come after the
    // longer one in values.
    for (const CLV_TagValue& value : values) {
      if (MatchesAt(pattern, at, value.tag)) {
        match = &value;
        break;
      }
    }
    if (match == nullptr) {
      // An unmatched "[#" stays in the output, and the search resumes one byte later.
      at = pattern.find("[#", at + 1);
      continue;
    }
    out.Append(pattern.substr(copied, at - copied));
    out.Append(match->value);
    // Example: "a[#X#]b" with tag "[#x#]" set to "1" gives "a1b". Searching resumes after the tag
    // in the pattern, so a value holding "[#" is never filled itself.
    copied = at + match->tag.size();
    at = pattern.find("[#", copied);
  }
  out.Append(pattern.substr(copied));
}

CLV_TemplateSpan CLV_TemplateText::Span(std::string_view text, std::string_view startTag,
                                        std::string_view endTag, const char* function) {
  const size_t start = Find(text, startTag);
  const size_t end = Find(text, endTag);
  CLV_TemplateSpan span;
  if (start == kNotFound || end == kNotFound) return span;
  // The tags are searched independently, so an end tag that first appears before the first start
  // tag throws, naming the caller's function.
  if (end < start) LV_THROW("tags out of order", function);
  span.found = true;
  span.start = start;
  span.end = end + endTag.size();
  const size_t inner = start + startTag.size();
  // A start tag that overlaps the end tag leaves nothing between them.
  if (inner < end) span.inner = text.substr(inner, end - inner);
  return span;
}

std::string_view CLV_TemplateText::Between(std::string_view text, std::string_view startTag,
                                           std::string_view endTag) {
  return Span(text, startTag, endTag, "CLV_String::ExtractBetween").inner;
}

void CLV_TemplateText::ReplaceBetween(std::string_view text, std::string_view startTag,
                                      std::string_view endTag, std::string_view replacement,
                                      CLV_TextBuilder& out) {
  const CLV_TemplateSpan span = Span(text, startTag, endTag, "CLV_String::ReplaceBetween");
  // Without both tags the text is copied unchanged.
  if (!span.found) {
    out.Append(text);
    return;
  }
  out.Append(text.substr(0, span.start));
  out.Append(replacement);
  out.Append(text.substr(span.end));
}
