// The template expander: what each template yields, checked by the shape of many outputs, how
// evenly the codes draw, the generator types and the application's text forms.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "PasswordTestSupport.h"
#include "password/CLV_GeneratePassword.h"
#include "password/CLV_PasswordTemplate.h"
#include "runtime/CLV_Exception.h"

namespace {

const std::string kPunct = R"([~!@#$%^&*/.,;:'"?])";

std::string Expand(const std::string& templateText) {
  CLV_String output;
  CLV_PasswordTemplate::Generate(CLV_String(templateText), output);
  return Text(output);
}

std::string Utf8(const CStringSecure& text) {
  return CLV_String::FromUtf16(text.Text()).ToStdString();
}

struct TemplateCase {
  const char* templateText;
  std::string pattern;       // every output matches this whole
  std::set<size_t> lengths;  // when given: exactly the output lengths seen over all runs
};

// Test names show the template (CTest puts the printed parameter into the name).
void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << "template " << c.templateText;
}

class TemplateShapes : public WithProgramData, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(TemplateShapes, EveryOutputHasTheShape) {
  const TemplateCase& c = GetParam();
  const std::regex pattern(c.pattern);
  std::set<size_t> lengths;
  for (int run = 0; run < 300; ++run) {
    const std::string output = Expand(c.templateText);
    ASSERT_TRUE(std::regex_match(output, pattern))
        << "template \"" << c.templateText << "\" gave \"" << output << "\"";
    lengths.insert(output.size());
  }
  if (!c.lengths.empty()) {
    EXPECT_EQ(lengths, c.lengths) << c.templateText;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateShapes,
    ::testing::Values(
        TemplateCase{"", "", {0}},
        TemplateCase{"##xX#xX#xX#", "[0-9]{2}[a-z][A-Z][0-9][a-z][A-Z][0-9][a-z][A-Z][0-9]", {11}},
        // Codes, each in both cases.
        TemplateCase{"#", "[0-9]", {1}}, TemplateCase{"x", "[a-z]", {1}}, TemplateCase{"X", "[A-Z]", {1}},
        TemplateCase{"p", kPunct, {1}}, TemplateCase{"P", kPunct, {1}}, TemplateCase{"s", "[a-z]{2}", {2}},
        TemplateCase{"S", "[A-Z]{2}", {2}}, TemplateCase{"a", "[a-z]{3,6}", {}},
        TemplateCase{"A", "[A-Z]{3,6}", {}}, TemplateCase{"w", "[a-z]{3,12}", {}},
        TemplateCase{"W", "[A-Z]{3,12}", {}},
        // Literals, brackets outside sets and groups included; upper-case literals stay as they are.
        TemplateCase{"a:b}", "[a-z]+:b\\}", {}}, TemplateCase{"]}:_- 9BZ", "\\]\\}:_- 9BZ", {9}},
        TemplateCase{"\xC3\xA9#", "\xC3\xA9[0-9]", {3}},
        // Sets.
        TemplateCase{"[]cd]", "[cd]", {1}}, TemplateCase{"[]ab]", "[a-z]+", {}},
        TemplateCase{"#[]", "[0-9]", {1}}, TemplateCase{"[]", "", {0}},
        TemplateCase{"[xX#]", "[a-zA-Z0-9]", {1}}, TemplateCase{"[X]", "[A-Z]", {1}},
        TemplateCase{"[\xC3\xA9#]", "(\xC3\xA9|[0-9])", {1, 2}},
        // Malformed sets end the expansion; what came before stays.
        TemplateCase{"ab[cd", "[a-z]+b", {}}, TemplateCase{"x[a{b]y", "[a-z]", {1}},
        TemplateCase{"x[a}b]y", "[a-z]", {1}}, TemplateCase{"x[a[b]y", "[a-z]", {1}},
        TemplateCase{"x[", "[a-z]", {1}}, TemplateCase{"x[cd", "[a-z]", {1}},
        // Groups.
        TemplateCase{"{x:3}", "", {0}}, TemplateCase{"{x}", "", {0}},
        TemplateCase{"{x:1:2:3}#", "[0-9]", {1}}, TemplateCase{"{x::}", "", {0}},
        TemplateCase{"{x:3:3}", "[a-z]{3}", {3}}, TemplateCase{"{x:5:2}", "[a-z]{2,5}", {2, 3, 4, 5}},
        TemplateCase{"{x:-3:0}", "[a-z]{0,3}", {0, 1, 2, 3}}, TemplateCase{"{x:+1a:2}", "[a-z]{1,2}", {1, 2}},
        TemplateCase{"{x:0:1a2}", "[a-z]{0,12}", {}}, TemplateCase{"{{x:1:1}:2:2}", "[a-z]{2}", {2}},
        TemplateCase{"{s2:3:}", "([a-z]{2}2){0,3}", {0, 3, 6, 9}},
        TemplateCase{"{[xX#]:8:12}", "[a-zA-Z0-9]{8,12}", {8, 9, 10, 11, 12}},
        TemplateCase{"{x:2:2}{#:1:1}", "[a-z]{2}[0-9]", {3}},
        // A ":" of a set in the body splits fields too: four fields, nothing.
        TemplateCase{"{[x:y]:2:2}#", "[0-9]", {1}},
        // A body that ends early ends only that repetition.
        TemplateCase{"{#[:2:2}x", "[0-9]{2}[a-z]", {3}}, TemplateCase{"{[x:2:2]}#", "[0-9]", {1}},
        // Unclosed groups end the expansion.
        TemplateCase{"#{x:1:1", "[0-9]", {1}}, TemplateCase{"x{#{:2:2}#", "[a-z]", {1}},
        // A code inside a literal word is still a code.
        TemplateCase{"Pass", kPunct + "[a-z]{3,6}[a-z]{4}", {}},
        // The fixed templates of the pronounceable and random types.
        TemplateCase{"{s:2:3}{#:1:2}{_:0:1}Xx{s:2:3}",
                     "([a-z]{2}){2,3}[0-9]{1,2}_?[A-Z][a-z]([a-z]{2}){2,3}",
                     {11, 12, 13, 14, 15, 16, 17}}));

// Chi-square statistic of counts against equal expected counts.
double ChiSquare(const std::map<char, int>& counts, int categories, int draws) {
  const double expected = static_cast<double>(draws) / categories;
  double sum = 0;
  for (const auto& [symbol, count] : counts) sum += (count - expected) * (count - expected) / expected;
  // Categories never seen count fully.
  sum += (categories - static_cast<int>(counts.size())) * expected;
  return sum;
}

struct DistributionCase {
  const char* templateText;
  std::string symbols;  // the categories, as the classes of output characters
  int draws;
  double bound;  // far beyond the 1e-9 quantile of the distribution: never fails by chance
};

char Classify(char c, const std::string& symbols) {
  if (symbols == "xX#") return (c >= 'a' && c <= 'z') ? 'x' : (c >= 'A' && c <= 'Z') ? 'X' : '#';
  return c;
}

void PrintTo(const DistributionCase& c, std::ostream* os) {
  *os << "template " << c.templateText;
}

class CodeDistribution : public ::testing::TestWithParam<DistributionCase> {};

TEST_P(CodeDistribution, EverySymbolEquallyLikely) {
  const DistributionCase& c = GetParam();
  std::map<char, int> counts;
  for (int i = 0; i < c.draws; ++i) {
    const std::string output = Expand(c.templateText);
    ASSERT_EQ(output.size(), 1u);
    const char symbol = Classify(output[0], c.symbols);
    ASSERT_NE(c.symbols.find(symbol), std::string::npos) << "unexpected \"" << output << "\"";
    ++counts[symbol];
  }
  EXPECT_EQ(counts.size(), c.symbols.size());
  EXPECT_LT(ChiSquare(counts, static_cast<int>(c.symbols.size()), c.draws), c.bound);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CodeDistribution,
    ::testing::Values(DistributionCase{"#", "0123456789", 20000, 70},
                      DistributionCase{"[xX#]", "xX#", 30000, 60},
                      DistributionCase{"x", "abcdefghijklmnopqrstuvwxyz", 26000, 120},
                      DistributionCase{"p", std::string(CLV_PasswordTemplate::kPunctuation), 17000, 100},
                      DistributionCase{"[]cde]", "cde", 30000, 60}));

TEST(PasswordTemplate, RepetitionCountsAreEquallyLikely) {
  std::map<char, int> counts;
  const int draws = 20000;
  for (int i = 0; i < draws; ++i) ++counts[static_cast<char>('0' + Expand("{x:2:5}").size())];
  EXPECT_EQ(counts.size(), 4u);
  EXPECT_LT(ChiSquare(counts, 4, draws), 60);
}

TEST(PasswordTemplate, OutputLimitEndsHugeRepetitions) {
  EXPECT_EQ(Expand("{x:100000:100000}").size(), CLV_PasswordTemplate::kMaxOutputBytes);
  EXPECT_EQ(Expand("{{{{x:999:999}:999:999}:999:999}:999:999}").size(),
            CLV_PasswordTemplate::kMaxOutputBytes);
  // Counts beyond any integer are read without overflow.
  EXPECT_EQ(Expand("{x:99999999999999999999999:99999999999999999999999}").size(),
            CLV_PasswordTemplate::kMaxOutputBytes);
}

TEST(PasswordTemplate, StepLimitEndsRepetitionsThatProduceNothing) {
  // Without the step limit this would run for billions of empty repetitions.
  EXPECT_EQ(Expand("{{x:0:0}:999999999:999999999}#"), "");
  EXPECT_EQ(Expand("{:999999999:999999999}#"), "");
}

TEST(PasswordTemplate, DeepNestingEndsWithinTheStepLimit) {
  const auto nested = [](int depth) {
    std::string text(depth, '{');
    text += 'x';
    for (int i = 0; i < depth; ++i) text += ":1:1}";
    return text;
  };
  EXPECT_TRUE(std::regex_match(Expand(nested(300)), std::regex("[a-z]")));
  // Each level splits its whole body again; the step limit ends the descent long before the stack
  // could run out.
  EXPECT_EQ(Expand(nested(50000)), "");
}

TEST(PasswordTemplate, SyllablesContinueWhatBracketsProduced) {
  // Fixture model: "ab" is followed by one of "cd", "ef", "kl"; "cd" by "ab"; "ef" by "ab"; "kl" by "mn".
  TempDir folder;
  CopyFixture("phonemes-small.txt", folder / "Phonemes.txt");
  UseDataFolder(folder.Path());
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Expand("[c]ds"), "cdab");
    EXPECT_EQ(Expand("{CD:1:1}s"), "CDab");  // the context is lower-cased
    EXPECT_TRUE(std::regex_match(Expand("Ss"), std::regex("ABcd|ABef|ABkl|CDab|EFab|KLmn")));
  }
  UseDataFolder(kDataFolder);
}

TEST(PasswordTemplate, MissingDataFileReachesTheCallerWithWhatWasMade) {
  TempDir empty;
  UseDataFolder(empty.Path());
  for (const char* templateText : {"#x{s:1:1}", "#x{a:1:1}", "#x{w:1:1}"}) {
    CLV_String output;
    try {
      CLV_PasswordTemplate::Generate(CLV_String(templateText), output);
      ADD_FAILURE() << "no exception for " << templateText;
    } catch (const CLV_Exception& error) {
      EXPECT_EQ(error.Code(), 11) << templateText;
      EXPECT_EQ(Text(error.File()), "CLV_RandomPasswordParts");
    }
    EXPECT_TRUE(std::regex_match(Text(output), std::regex("[0-9][a-z]"))) << Text(output);
  }
  UseDataFolder(kDataFolder);
}

TEST(PasswordTemplate, TemplatesOfTheGeneratorTypes) {
  const CLV_String user("#");
  EXPECT_EQ(Text(CLV_PasswordTemplate::TemplateForType(1, user)), "#");
  EXPECT_EQ(Text(CLV_PasswordTemplate::TemplateForType(2, user)), "{s:2:3}{#:1:2}{_:0:1}Xx{s:2:3}");
  EXPECT_EQ(Text(CLV_PasswordTemplate::TemplateForType(3, user)), "{[xX#]:8:12}");
  for (int32_t type : {0, 4, -1, 1000})
    EXPECT_EQ(Text(CLV_PasswordTemplate::TemplateForType(type, user)), "");
}

class GeneratePassword : public WithProgramData {};

TEST_F(GeneratePassword, EachGeneratorType) {
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(std::regex_match(Utf8(LVGeneratePassword(1, u"##xX#xX#xX#")),
                                 std::regex("[0-9]{2}[a-z][A-Z][0-9][a-z][A-Z][0-9][a-z][A-Z][0-9]")));
    EXPECT_TRUE(std::regex_match(Utf8(LVGeneratePassword(2, u"#")),
                                 std::regex("([a-z]{2}){2,3}[0-9]{1,2}_?[A-Z][a-z]([a-z]{2}){2,3}")));
    EXPECT_TRUE(std::regex_match(Utf8(LVGeneratePassword(3, u"#")), std::regex("[a-zA-Z0-9]{8,12}")));
  }
  EXPECT_TRUE(LVGeneratePassword(0, u"##").IsEmpty());
  EXPECT_TRUE(LVGeneratePassword(4, u"##").IsEmpty());
  EXPECT_TRUE(LVGeneratePassword(1, u"").IsEmpty());
}

TEST_F(GeneratePassword, LineEndsAndNonAsciiCrossTheEdge) {
  const std::u16string result = LVGeneratePassword(1, u"#\r\n{x:2:2}\r\n\u00e9\u4e2d").Text();
  ASSERT_EQ(result.size(), 9u);
  EXPECT_EQ(result.substr(1, 2), u"\r\n");
  EXPECT_EQ(result.substr(5, 4), u"\r\n\u00e9\u4e2d");
  // A template line end would give one line feed inside the core; a set member stays a whole
  // character after the round trip.
  EXPECT_TRUE(
      std::regex_match(Utf8(LVGeneratePassword(1, u"[\u00e9\u4e2d]")), std::regex("\xC3\xA9|\xE4\xB8\xAD")));
}

TEST(GeneratePasswordText, Conversions) {
  EXPECT_EQ(Text(LVTemplateFromText(u"a\r\nb\rc\nd\r\r\n")), "a\nb\rc\nd\r\n");
  EXPECT_EQ(LVPasswordToText(CLV_String("a\nb\r\nc\n")).Text(), u"a\r\nb\r\nc\r\n");
  EXPECT_EQ(LVPasswordToText(CLV_String("\n")).Text(), u"\r\n");
  EXPECT_EQ(LVPasswordToText(CLV_String("\xC3\xA9")).Text(), u"\u00e9");
}

}  // namespace
