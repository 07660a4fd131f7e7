// The text transformations of the HTML export and the tag operations on its templates.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/CLV_HTMLEntities.h"
#include "export/CLV_HTMLText.h"
#include "export/CLV_TemplateText.h"
#include "runtime/CLV_String.h"
#include "support/ExceptionMatchers.h"

namespace {

using Transform = void (*)(std::string_view, CLV_TextBuilder&);

// Apply seeds the builder with the five characters "kept:" before running the transform, then
// checks they are still in front, so a transform that clears or overwrites the builder fails here;
// only the part the transform appended is returned.
std::string Apply(Transform transform, std::string_view text) {
  CLV_TextBuilder out;
  out.Append("kept:");  // output is appended, never replaced
  transform(text, out);
  const std::string result(out.View());
  EXPECT_EQ(result.substr(0, 5), "kept:");
  return result.substr(5);
}

// One input and the exact text the transform is expected to append for it.
struct TextCase {
  std::string in;
  std::string out;
};

TEST(HTMLText, EscapeHTMLWritesNamedReferencesAndLineBreaks) {
  // Apostrophes stay as they are while ampersand, angle brackets and double quotes become
  // references; the truncated sequence at the end expects two replacement characters, one for each
  // leftover byte.
  const std::vector<TextCase> cases = {
      {"R&D", "R&amp;D"},
      {"line one\nline two", "line one<br />line two"},
      {"a\r\nb", "a<br /><br />b"},  // each of CR and LF
      {"a\rb", "a<br />b"},
      {"<b x=\"1\">'", "&lt;b x=&quot;1&quot;&gt;'"},
      {"caf\xC3\xA9", "caf&eacute;"},
      {"\xC2\xA0", "&nbsp;"},
      {"\xCE\x91\xCF\x89", "&Alpha;&omega;"},  // Greek capital alpha, small omega
      {"\xE2\x99\xA5", "&hearts;"},
      {"\xE2\x80\x94\xE2\x80\xA6", "&mdash;&hellip;"},
      {"\xC5\x92", "&OElig;"},
      // Written as themselves: the euro sign and the references whose names hold a digit.
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xC2\xB9\xC2\xB2\xC2\xB3", "\xC2\xB9\xC2\xB2\xC2\xB3"},
      {"\xC2\xBC\xC2\xBD\xC2\xBE", "\xC2\xBC\xC2\xBD\xC2\xBE"},
      {"\xE2\x88\xB4", "\xE2\x88\xB4"},
      // Characters without a reference, and one outside the Basic Multilingual Plane, whole.
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"x\xF0\x9F\x98\x80y", "x\xF0\x9F\x98\x80y"},
      {"\xF0\x9F\x98\x80&", "\xF0\x9F\x98\x80&amp;"},
      // A byte that is not UTF-8 becomes the replacement character, never half a character.
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  // Streaming c.in onto the expectation labels which case failed.
  for (const TextCase& c : cases) EXPECT_EQ(Apply(CLV_HTMLText::EscapeHTML, c.in), c.out) << c.in;
}

TEST(HTMLText, EveryNamedCharacterIsEscapedWithoutAddingADigit) {
  // Each table entry is turned back into its character and escaped; keptAsItself must be true
  // exactly for unit 0x20AC and for names containing a digit, and every other entry must come out
  // as ampersand, name, semicolon.
  for (const lv_html::NamedReference& reference : lv_html::kNamedReferences) {
    CLV_TextBuilder character;
    CLV_HTMLText::AppendCodePoint(reference.unit, character);
    const std::string escaped = Apply(CLV_HTMLText::EscapeHTML, character.View());
    // A numeric reference would contain digits, so finding none shows no character fell back to a
    // numeric form.
    EXPECT_EQ(escaped.find_first_of("0123456789"), std::string::npos) << reference.name;
    const bool keptAsItself = escaped == character.View();
    EXPECT_EQ(keptAsItself, reference.unit == 0x20AC ||
                                std::string(reference.name).find_first_of("0123456789") != std::string::npos)
        << reference.name;
    if (!keptAsItself) {
      EXPECT_EQ(escaped, "&" + std::string(reference.name) + ";");
    }
  }
}

TEST(HTMLText, TheTableIsTheWholeHTML401Set) {
  // 96 Latin-1, 124 symbol and 32 special references, each character once, sorted.
  EXPECT_EQ(std::size(lv_html::kNamedReferences), 252u);
  // Starting at 1 compares each entry with the one before it; strictly increasing units prove both
  // the sort order and that no unit appears twice.
  for (size_t i = 1; i < std::size(lv_html::kNamedReferences); ++i)
    EXPECT_LT(lv_html::kNamedReferences[i - 1].unit, lv_html::kNamedReferences[i].unit);
}

// Each digit gets its own span, so "12" becomes two spans rather than one around the run.
TEST(HTMLText, ColorDigitsMarksEachDigit) {
  EXPECT_EQ(Apply(CLV_HTMLText::ColorDigits, "ab12"),
            "ab<span class=\"digits\">1</span><span class=\"digits\">2</span>");
  EXPECT_EQ(Apply(CLV_HTMLText::ColorDigits, "none"), "none");
  EXPECT_EQ(Apply(CLV_HTMLText::ColorDigits, "9"), "<span class=\"digits\">9</span>");
}

TEST(HTMLText, EncodeURLForHrefEncodesWhatWouldBreakTheLink) {
  // Space, hash, percent and square brackets become percent escapes while ?, = and & and raw UTF-8
  // bytes pass through; a double quote is encoded so it cannot end the href attribute value.
  const std::vector<TextCase> cases = {
      {"https://x.example/a b#c%d[e]", "https://x.example/a%20b%23c%25d%5Be%5D"},
      {"https://x.example/?q=1&r=\xC3\xA9", "https://x.example/?q=1&r=\xC3\xA9"},
      {"x\" onclick=\"y", "x%22%20onclick=%22y"},
      {"<script>", "%3Cscript%3E"},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Apply(CLV_HTMLText::EncodeURLForHref, c.in), c.out) << c.in;
}

TEST(HTMLText, CompactLinesTrimsDropsEmptyLinesAndEndsWithoutABreak) {
  // CR, LF and CR LF each end a line; lines are trimmed of spaces and tabs at both ends, empty
  // lines are dropped and the kept ones are joined by single LFs, so "c\r\r d" yields c and d with
  // no blank line between.
  const std::vector<TextCase> cases = {
      {"  a \r\n\n\t b\t\n", "a\nb"},
      {"one", "one"},
      {"\n \t\r\n", ""},
      {"x\ry", "x\ny"},
      {" inner  spaces stay ", "inner  spaces stay"},
      {"a\rb\nc\r\r d\n\ne\r\nf\n\rg\r", "a\nb\nc\nd\ne\nf\ng"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Apply(CLV_HTMLText::CompactLines, c.in), c.out) << c.in;
}

TEST(HTMLText, Base64MatchesTheRFC4648Vectors) {
  const std::vector<TextCase> cases = {{"", ""},
                                       {"f", "Zg=="},
                                       {"fo", "Zm8="},
                                       {"foo", "Zm9v"},
                                       {"foob", "Zm9vYg=="},
                                       {"fooba", "Zm9vYmE="},
                                       {"foobar", "Zm9vYmFy"},
                                       {"\xFB\xFF", "+/8="}};
  // The builder starts empty here, unlike in Apply; Base64Encode takes bytes, so the string data
  // is reinterpreted as uint8_t, and the last case produces the + and / characters of the
  // alphabet.
  for (const TextCase& c : cases) {
    CLV_TextBuilder out;
    CLV_HTMLText::Base64Encode({reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size()}, out);
    EXPECT_EQ(out.View(), c.out) << c.in;
  }
}

TEST(TemplateText, FillPutsEveryValueInOnceWithoutReadingValuesAsTags) {
  CLV_TextBuilder out;
  CLV_TemplateText::Fill("<[#A#]|[#b#]|[#A#]|[#C#]|[#", {{"[#A#]", "[#B#]"}, {"[#B#]", "2"}}, out);
  // Tags are found with A-Z folded; a value that looks like a tag stays as it is; an unknown tag
  // and a lone opening are copied.
  EXPECT_EQ(out.View(), "<[#B#]|2|[#B#]|[#C#]|[#");
}

// The tag operations agree with the core string's ExtractBetween and ReplaceBetween.
TEST(TemplateText, BetweenAndReplaceBetweenAgreeWithTheCoreString) {
  struct Between {
    std::string text, start, end;
  };
  // The cases cover a text with no tags, tags found only by case folding, empty content, multibyte
  // text around the tags and a start tag with no end.
  const std::vector<Between> cases = {
      {"x[:Title:]y", "[:", ":]"},
      {"dog", "[:", ":]"},
      {"a[#B#]xyz[#E#]c", "[#B#]", "[#E#]"},
      {"a[#b#]xyz[#e#]c", "[#B#]", "[#E#]"},
      {"[#B#][#E#]", "[#B#]", "[#E#]"},
      {"\xC3\xA9[#B#]\xF0\x9F\x98\x80[#E#]\xC3\xA9", "[#B#]", "[#E#]"},
      {"a[#B#]only start", "[#B#]", "[#E#]"},
  };
  for (const Between& c : cases) {
    const CLV_String text(c.text);
    EXPECT_EQ(CLV_TemplateText::Between(c.text, c.start, c.end),
              text.ExtractBetween(CLV_String(c.start), CLV_String(c.end)).ToStdString())
        << c.text;
    // ReplaceBetween changes the CLV_String in place, so it works on a copy, while the template
    // version appends to a fresh builder; both results must match.
    CLV_String replaced = text;
    replaced.ReplaceBetween(CLV_String(c.start), CLV_String(c.end), CLV_String("Q"));
    CLV_TextBuilder out;
    CLV_TemplateText::ReplaceBetween(c.text, c.start, c.end, "Q", out);
    EXPECT_EQ(out.View(), replaced.ToStdString()) << c.text;
  }
}

TEST(TemplateText, AnEndTagBeforeItsStartTagIsRefused) {
  // In "x:]a[:y" the end tag comes before the start tag; both template operations must throw with
  // the same message and the same CLV_String method name the core string reports.
  EXPECT_LV_THROW(CLV_TemplateText::Between("x:]a[:y", "[:", ":]"), "tags out of order",
                  "CLV_String::ExtractBetween");
  CLV_TextBuilder out;
  EXPECT_LV_THROW(CLV_TemplateText::ReplaceBetween("x:]a[:y", "[:", ":]", "Q", out), "tags out of order",
                  "CLV_String::ReplaceBetween");
}

}  // namespace
