/*
 * Checks CLV_String, whose bytes are UTF-8 text but whose lengths, ranges and orderings are
 * counted in UTF-16 units. The tests cover conversion from and to ANSI, UTF-16 and wide text, the
 * refusal of Mac OS Roman, both comparison orders (including a randomized check against a
 * reference order computed here), searching and replacing by range, lowercasing, symbol stripping
 * and the wiping of CStringSecure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_String.h"
#include "support/ExceptionMatchers.h"

namespace {

// Reads a block's bytes as text. Passing a CLV_String gives its UTF-8 bytes, which is what the
// expected literals hold.
std::string Utf8(const CLV_MemoryBlock& block) {
  return std::string(block.AsStringView());
}

TEST(String, ConstructionFromEachEncoding) {
  EXPECT_EQ(CLV_String("dog", kLVEncodingUTF8).Length(), 3u);
  EXPECT_EQ(CLV_String("", kLVEncodingUTF8).Length(), 0u);
  // A null pointer gives an empty string.
  EXPECT_EQ(CLV_String(static_cast<const void*>(nullptr), kLVEncodingUTF8).Length(), 0u);
  // Windows-1252: 0x80 is the euro sign, 0xE9 e-acute, 0x9C the oe ligature.
  const char ansi[] = {'\x80', ' ', '\xE9', '\x9C', 0};
  EXPECT_EQ(Utf8(CLV_String(ansi, kLVEncodingANSI)), "€ éœ");
  const char16_t wide[] = u"Grüße 中文";
  // The input is NUL-terminated char16_t text, and the CJK characters come out as three-byte UTF-8
  // sequences.
  EXPECT_EQ(Utf8(CLV_String(wide, kLVEncodingWideZ)), "Grüße 中文");
  // A block of UTF-16LE bytes.
  const uint8_t le[] = {'h', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE};  // h, é, U+1F600
  // The last four bytes are the surrogate pair D83D DE00 in little-endian order, which becomes a
  // single four-byte UTF-8 character.
  EXPECT_EQ(Utf8(CLV_String(CLV_MemoryBlock(le, sizeof le), kLVEncodingUTF16LE)), "hé\xF0\x9F\x98\x80");
}

TEST(String, MacRomanIsRefused) {
  // The refusal applies both when Mac OS Roman is the target and when it is the source.
  EXPECT_LV_THROW(CLV_String("abc", kLVEncodingMacRoman), "MAC OS Roman not supported", "_ConvertString");
  CLV_MemoryBlock out;
  EXPECT_LV_THROW(CLV_String::ConvertString("a", 1, kLVEncodingUTF8, out, kLVEncodingMacRoman),
                  "MAC OS Roman not supported", "_ConvertString");
}

TEST(String, ConversionsStripTheirTerminator) {
  CLV_String text("Añb€");
  CLV_MemoryBlock wide;
  // The public form's result has no terminator: four characters give exactly eight UTF-16LE bytes,
  // with the euro sign U+20AC stored as AC 20.
  CLV_String::ConvertString(text.Bytes(), text.Length(), kLVEncodingUTF8, wide, kLVEncodingUTF16LE);
  const uint8_t expectedWide[] = {'A', 0, 0xF1, 0, 'b', 0, 0xAC, 0x20};
  ASSERT_EQ(wide.Length(), sizeof expectedWide);
  EXPECT_EQ(std::memcmp(wide.Bytes(), expectedWide, sizeof expectedWide), 0);

  CLV_MemoryBlock ansi;
  CLV_String::ConvertString(text.Bytes(), text.Length(), kLVEncodingUTF8, ansi, kLVEncodingANSI);
  EXPECT_EQ(std::string(ansi.AsStringView()),
            "A\xF1"
            "b\x80");
  // The underscore form returns true when it converted, and it leaves a trailing zero byte in the
  // block, which the public form does not keep.
  EXPECT_TRUE(
      CLV_String::_ConvertString(text.Bytes(), text.Length(), kLVEncodingUTF8, ansi, kLVEncodingANSI));
  EXPECT_EQ(ansi.Bytes()[ansi.Length() - 1], 0);

  // Same encodings copy without terminator; an empty source empties the destination.
  CLV_MemoryBlock same;
  EXPECT_FALSE(CLV_String::_ConvertString("xyz", 3, kLVEncodingUTF8, same, kLVEncodingUTF8));
  EXPECT_EQ(same.AsStringView(), "xyz");
  EXPECT_FALSE(CLV_String::_ConvertString("", 0, kLVEncodingUTF8, same, kLVEncodingUTF16LE));
  EXPECT_TRUE(same.IsEmpty());

  // WideCopy appends a terminating zero, giving five items for four characters, while Length16
  // counts only the text.
  const CLV_WideBlock copy = text.WideCopy();
  EXPECT_EQ(copy.ItemCount(), 5u);
  EXPECT_EQ(copy.ItemAtIndex(4), 0);
  EXPECT_EQ(text.Length16(), 4u);
  EXPECT_EQ(CLV_String("\xF0\x9F\x98\x80").Length16(), 2u);  // a surrogate pair
}

TEST(String, MalformedUtf8BecomesReplacementCharacters) {
  CLV_String broken(
      std::string_view("a\xFF"
                       "b"));
  // The invalid byte 0xFF becomes a single U+FFFD, so three bytes give three UTF-16 units.
  EXPECT_EQ(broken.Length16(), 3u);
  EXPECT_EQ(broken.ToU16String(), u"a\uFFFDb");
}

TEST(String, EmptyStringsSortLast) {
  CLV_Array<CLV_String> array;
  for (const char* t : {"b", "", "a"}) array.AddObject(std::make_unique<CLV_String>(t));
  // CLV_StringComparator puts the empty string after both letters, so the joined text ends in a
  // trailing comma.
  array.SortUsingComparator(CLV_StringComparator());
  EXPECT_EQ(array.ComponentsJoinedByString(CLV_String(",")).ToStdString(), "a,b,");
}

// Both comparisons work on UTF-16 unit values, not on a locale. "DOG" sorts before "dog" because
// 'D' is 0x44 and 'd' is 0x64. "Zeta" comes before "alpha" case-sensitively ('Z' 0x5A < 'a' 0x61)
// but after it once folded ('z' 0x7A). "É" stays before "é" even when folding, and an empty text
// sorts after any other.
TEST(String, ComparisonTable) {
  struct Case {
    const char* a;
    const char* b;
    int sensitive;    // sign of Compare
    int insensitive;  // sign of CompareCaseInsensitive
  } cases[] = {
      {"DOG", "dog", -1, 0}, {"", "", 0, 0},         {"", "a", 1, 1},       {"a", "", -1, -1},
      {"É", "é", -1, -1},    {"abc", "abd", -1, -1}, {"ab", "abc", -1, -1}, {"Zeta", "alpha", -1, 1},
      {"[", "a", -1, -1},    {"é", "z", 1, 1},
  };
  for (const auto& c : cases) {
    const CLV_String a(c.a), b(c.b);
    const int32_t s = a.Compare(b);
    const int32_t i = a.CompareCaseInsensitive(b);
    EXPECT_EQ((s > 0) - (s < 0), c.sensitive) << c.a << " vs " << c.b;
    EXPECT_EQ((i > 0) - (i < 0), c.insensitive) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(CLV_String("abc").CompareCaseInsensitive(CLV_String("abd")), -1);  // difference of units
  EXPECT_TRUE(CLV_String("DOG").IsEqualCaseInsensitive(CLV_String("dog")));
  // "[" (0x5B) sorts after "Z" case-sensitively but before "z" once folded: only A-Z fold.
  EXPECT_LT(CLV_String("[").CompareCaseInsensitive(CLV_String("z")), 0);
}

// The orders on UTF-16 units, computed here from the converted texts: case-sensitive gives -1/0/1,
// case-insensitive the difference of the first differing folded units (or of the longer text's
// next unit against an end).
int32_t ReferenceOrder(const CLV_String& a, const CLV_String& b, bool fold) {
  // Empty texts are decided first: both empty give 0, an empty a gives 1 and an empty b gives -1,
  // which matches the empty-last rule of the comparator.
  if (a.IsEmpty() || b.IsEmpty()) return (a.IsEmpty() ? 1 : 0) - (b.IsEmpty() ? 1 : 0);
  // Folding raises only A-Z by 32, so 'Z' (0x5A) becomes 'z' (0x7A), while '[' and non-ASCII units
  // are kept as they are.
  auto f = [fold](char16_t u) { return static_cast<int32_t>(fold && u >= u'A' && u <= u'Z' ? u + 32 : u); };
  const std::u16string x = a.ToU16String();
  const std::u16string y = b.ToU16String();
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    // The case-sensitive order returns only the sign. The folded order returns the difference, so
    // 'A' against 'b' gives 97 - 98 = -1.
    if (f(x[i]) != f(y[i])) return fold ? f(x[i]) - f(y[i]) : (x[i] < y[i] ? -1 : 1);
  }
  if (x.size() == y.size()) return 0;
  if (!fold) return x.size() < y.size() ? -1 : 1;
  // When one text is a prefix of the other, the folded order uses the longer text's next unit:
  // "ab" against "abc" gives -f('c') = -99, and "abC" against "ab" gives 99.
  return x.size() < y.size() ? -f(y[n]) : f(x[n]);
}

TEST(String, ComparisonsAgreeWithTheOrderOfUtf16Units) {
  // Texts built from ASCII letters of both cases, symbols around the folded range, NUL, and
  // non-ASCII characters (two, three and four UTF-8 bytes) at any place.
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "z",
                                           "Z",
                                           "[",
                                           "`",
                                           "0",
                                           std::string(1, '\0'),
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80"};
  // A fixed-seed linear congruential generator makes every run draw the same 20,000 pairs, so a
  // failing index reported by the assertions can be replayed.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 30 of the state give a value from 0 to 32767.
    return (seed >> 16) & 0x7FFF;
  };
  auto randomText = [&] {
    std::string text;
    // A text has zero to five pieces, so empty texts and the empty-last rule come up often.
    const uint32_t length = next() % 6;
    for (uint32_t i = 0; i < length; ++i) text += pieces[next() % pieces.size()];
    return text;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string x = randomText();
    // Often a shared start, so that the decision falls late or at an end.
    std::string y = (next() % 2 == 0 ? x.substr(0, x.size() / 2) : std::string()) + randomText();
    // Building from a string_view passes the full byte length, so embedded NUL pieces take part in
    // the comparison.
    const CLV_String a{std::string_view(x)}, b{std::string_view(y)};
    ASSERT_EQ(a.Compare(b), ReferenceOrder(a, b, false)) << i;
    ASSERT_EQ(a.CompareCaseInsensitive(b), ReferenceOrder(a, b, true)) << i;
  }
}

TEST(String, PrefixSuffixAndContains) {
  const CLV_String report("report.html");
  // HasSuffix and HasPrefix are case-sensitive, and an empty prefix never matches.
  EXPECT_FALSE(report.HasSuffix(CLV_String(".HTML")));
  EXPECT_TRUE(report.HasSuffix(CLV_String(".html")));
  EXPECT_TRUE(report.HasPrefix(CLV_String("rep")));
  EXPECT_FALSE(report.HasPrefix(CLV_String("")));
  EXPECT_FALSE(report.HasPrefix(CLV_String("report.html.bak")));
  // ContainsString ignores case, and an empty needle is never found.
  EXPECT_TRUE(report.ContainsString(CLV_String("PORT")));
  EXPECT_FALSE(report.ContainsString(CLV_String("")));
}

TEST(String, RangesCountUtf16Units) {
  const CLV_String text("é€\xF0\x9F\x98\x80xAbxab");
  // Positions count UTF-16 units: é and € take one unit each and the emoji takes two, so the first
  // x is at 4.
  EXPECT_EQ(text.RangeOfString(CLV_String("x")), (CLV_Range{4, 1}));
  EXPECT_EQ(text.RangeOfString(CLV_String("ab")), (CLV_Range{8, 2}));
  // The second argument makes the search ignore case, so "Ab" at 5 is found before "ab" at 8.
  EXPECT_EQ(text.RangeOfString(CLV_String("ab"), true), (CLV_Range{5, 2}));
  EXPECT_FALSE(text.RangeOfString(CLV_String("zz")).Found());
  // The range {5, 5} covers units 5 to 9, so the x at 4 is skipped and the one at 7 is found. The
  // range {5, 2} covers only "Ab".
  EXPECT_EQ(text.RangeOfStringInRange(CLV_String("x"), {5, 5}), (CLV_Range{7, 1}));
  EXPECT_FALSE(text.RangeOfStringInRange(CLV_String("x"), {5, 2}).Found());
  CLV_PodBlock<CLV_Range> ranges;
  // RangesOfString ignores case here, finding "Ab" at 5 and "ab" at 8.
  EXPECT_EQ(text.RangesOfString(CLV_String("AB"), ranges), 2u);
  EXPECT_EQ(ranges.ItemAtIndex(1), (CLV_Range{8, 2}));
  // Units 1 to 3 hold the euro sign and both halves of the emoji.
  EXPECT_EQ(text.SubstringWithRange({1, 3}).ToStdString(), "€\xF0\x9F\x98\x80");
  // The range {9, 2} would end at unit 11, past the ten units of the text.
  EXPECT_LV_THROW(text.SubstringWithRange({9, 2}), "Out of range", "CLV_String::SubstringWithRange");
}

TEST(String, ReplaceOperations) {
  CLV_String text("aXbxc");
  // ReplaceAll is case-sensitive, so the X stays, and it returns the number of replacements made.
  EXPECT_EQ(text.ReplaceAll(CLV_String("x"), CLV_String("--")), 2u);
  EXPECT_EQ(text.ToStdString(), "a--b--c");
  EXPECT_EQ(text.ReplaceAll(CLV_String("y"), CLV_String("--")), 0u);
  EXPECT_EQ(text.ToStdString(), "a--b--c");
  CLV_String overlapping("aaaa");
  // Matches are taken left to right without overlap, so "aaaa" holds two matches of "aa", not
  // three.
  EXPECT_EQ(overlapping.ReplaceAll(CLV_String("aa"), CLV_String("b")), 2u);
  EXPECT_EQ(overlapping.ToStdString(), "bb");
  CLV_String growing("ab");
  // Inserted text is not searched again, so replacing "a" with "aa" happens once instead of
  // repeating.
  EXPECT_EQ(growing.ReplaceAll(CLV_String("a"), CLV_String("aa")), 1u);
  EXPECT_EQ(growing.ToStdString(), "aab");

  CLV_String tagged("a[#B#]xyz[#E#]c");
  // Both tags and everything between them are replaced by the new text.
  tagged.ReplaceBetween(CLV_String("[#B#]"), CLV_String("[#E#]"), CLV_String("Q"));
  EXPECT_EQ(tagged.ToStdString(), "aQc");
  CLV_String untouched("a[#B#]xyz");
  // A missing end tag leaves the text as it was, whereas an end tag that comes before the begin
  // tag throws.
  untouched.ReplaceBetween(CLV_String("[#B#]"), CLV_String("[#E#]"), CLV_String("Q"));
  EXPECT_EQ(untouched.ToStdString(), "a[#B#]xyz");
  CLV_String reversed("x[#E#]y[#B#]");
  EXPECT_LV_THROW(reversed.ReplaceBetween(CLV_String("[#B#]"), CLV_String("[#E#]"), CLV_String("Q")),
                  "tags out of order", "CLV_String::ReplaceBetween");

  CLV_String ranged("héllo");
  // The range is in UTF-16 units, so {1, 1} selects é even though it takes two UTF-8 bytes.
  ranged.ReplaceRange({1, 1}, CLV_String("E"));
  EXPECT_EQ(ranged.ToStdString(), "hEllo");
}

TEST(String, ExtractBetween) {
  const CLV_String open("[:"), close(":]");
  // Only the text between the tags is returned, without the tags.
  EXPECT_EQ(CLV_String("x[:Title:]y").ExtractBetween(open, close).ToStdString(), "Title");
  EXPECT_LV_THROW(CLV_String("x:]a[:y").ExtractBetween(open, close), "tags out of order",
                  "CLV_String::ExtractBetween");
  // Missing tags give an empty result. In "[:]" the two tags share the colon, and this also gives
  // an empty result rather than the out-of-order error.
  EXPECT_EQ(CLV_String("dog").ExtractBetween(open, close).ToStdString(), "");
  EXPECT_EQ(CLV_String("[:]").ExtractBetween(open, close).ToStdString(), "");
}

TEST(String, LowercaseIsFullUnicode) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"ÀÉÎ ÕÜ", "àéî õü"}, {"ΣΑΣ", "σας"}, {"ДОМ", "дом"}, {"ABC123", "abc123"}, {"", ""}};
  for (const auto& c : cases) {
    CLV_String text(c.in);
    text.LowercaseInPlace();
    EXPECT_EQ(text.ToStdString(), c.out);
  }
}

TEST(String, StripSymbolCharacters) {
  CLV_String text("a•b¶c§d∞e«f»g");
  text.StripSymbolCharacters();
  // Only some symbols are stripped: •, ¶, §, ∞ and « are removed, while » stays.
  EXPECT_EQ(text.ToStdString(), "abcdef»g");
}

TEST(String, SecureStringWipesItsBuffer) {
  CStringSecure secure(u"correct horse battery staple, long enough to be on the heap");
  // The pointer and size are taken before Wipe, so the old buffer can be inspected afterwards.
  // Wipe must zero the characters in place and then leave the text empty.
  const char16_t* characters = secure.Text().data();
  const size_t count = secure.Text().size();
  secure.Wipe();
  // The buffer is still allocated (clearing keeps the capacity): its characters must be gone.
  EXPECT_TRUE(std::all_of(characters, characters + count, [](char16_t c) { return c == 0; }));
  EXPECT_TRUE(secure.IsEmpty());
}

}  // namespace
