// The HTML export generator: the pages, records, indexes and menus it writes for a template that
// shows every tag, decrypted independently with OpenSSL's Blowfish; grouping and labels; the
// kinds of output; its errors.

#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <algorithm>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ExportEntries.h"
#include "export/CLV_GenerateHTML.h"
#include "export/CLV_HTMLText.h"
#include "export/CLV_TextSink.h"
#include "runtime/CLV_Exception.h"
#include "support/ExceptionMatchers.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordDataComparator.h"

namespace {

// The document's password and the Blowfish key the decryptions below use. It has bytes above 0x7F,
// and BF_set_key takes them as they stand, so a record decrypts only if the generator also keys
// with the password's exact UTF-8 bytes.
const char* const kPassword = "open s\xC3\xA9same";

// Every tag of a page, one section per line, so that a page is easy to take apart.
const char* const kPageTemplate =
    "<head>[#FILE_NAME#]|[#LV_VERSION#]|[#RECORD_COUNT#]|[#ITEMS_COUNT#]|[#CSS_FONT#]|[#BACKGROUND_COLOR#]|"
    "[#FONT_COLOR#]|[#12#]|[#14#]|[#16#]|[#TIMEOUT_IN_SECONDS#]|[#CHAR_SET#]</head>\n"
    "<hash>[#HASH#]</hash>\n"
    "[#BEGIN_RECORDS#]\n"
    "   <r i=\"[#INDEX#]\">[#BEGIN_SECRET#]\n"
    "T=[#TITLE#];\n"
    "[#IF_URL#]U=[#URL#];E=[#URL_ENCODED#];[#END_IF_URL#]\n"
    "[#IF_USERNAME#][#USERNAME_LABEL#]=[#USERNAME#];[#END_IF_USERNAME#]\n"
    "[#IF_PASSWORD#][#PASSWORD_LABEL#]=[#PASSWORD#];[#END_IF_PASSWORD#]\n"
    "[#IF_CATEGORY#]C=[#CATEGORY#];[#END_IF_CATEGORY#]\n"
    "[#IF_BROWSER#]B=[#BROWSER#];[#END_IF_BROWSER#]\n"
    "[#IF_NOTES#]N=[#NOTES#];[#END_IF_NOTES#]\n"
    "[#END_SECRET#]</r>  \n"
    "[#END_RECORDS#]\n"
    "<indexes>\n"
    "[#BEGIN_INDEXES#]\n"
    "  <x i=\"[#INDEX#]\" l=\"[#LIST_OF_RECORDS#]\"/>\n"
    "[#END_INDEXES#]\n"
    "</indexes><menu>[#BEGIN_SECRET_MENUS#]\n"
    "<ul>\n"
    "[#BEGIN_ITEMS#]<li [#INDEX#]>[#TITLE#]</li>[#END_ITEMS#]\n"
    "</ul>\n"
    "[#END_SECRET_MENUS#]</menu>\n"
    "  <tail>[#RECORD_COUNT#]</tail>  \n";

// [#TITLE#] appears twice and [#GIANT_URL#] once. The link-wrapper test expects the page's label
// in both title places and the whole data address in the href.
const char* const kLinkWrapper = "<a title=\"[#TITLE#]\" href=\"[#GIANT_URL#]\">[#TITLE#]</a>";
// The part between [#BEGIN_FILES#] and [#END_FILES#] repeats once per page file. The sixty-entry
// test shows each copy filled with "k.html" and that page's label, and [#CSS_FONT#] outside the
// loop filled once.
const char* const kFileList =
    "<list font=\"[#CSS_FONT#]\">[#BEGIN_FILES#]<f "
    "href=\"[#LV_HTML_NAME#]\">[#LV_FILE_NAME#]</f>[#END_FILES#]"
    "</list>";

using Fields = ExportFields;

// Returns the entry the wallet owns, so tests can build lists of the same pointers and match
// positions back to entries by identity.
CLV_PasswordData* Add(CLV_Document& document, const Fields& f) {
  return AddExportEntry(document, f);
}

// An encrypted array text decrypted with OpenSSL: the marker, and the data with the padding
// zeros removed (UTF-16 big-endian data converted to UTF-8).
struct Decrypted {
  // Stays '?' only when the array text is empty, so a marker check against '0' or '1' then fails
  // visibly.
  char marker = '?';
  // Holds the plain text with the padding zeros removed. For marker '1' it is converted from
  // UTF-16 big-endian, so it compares directly with the UTF-8 source text.
  std::string text;
  // Kept with its padding so the Encrypt test can check the exact padded plaintext. For example,
  // "530614" must decrypt to its six bytes followed by two zero bytes.
  std::vector<uint8_t> data;  // as decrypted, padding included
};

// Parses every ",0x" word as four big-endian bytes and decrypts them in 8-byte ECB blocks. It then
// strips the zero padding: unit by unit for marker '1', byte by byte otherwise. Failures are
// reported with EXPECT so that a bad page shows which record broke instead of aborting the test.
Decrypted DecryptWithOpenSSL(const std::string& arrayText, const std::string& password) {
  Decrypted result;
  EXPECT_FALSE(arrayText.empty());
  // Returns early so arrayText[0] is never read on an empty text.
  if (arrayText.empty()) return result;
  result.marker = arrayText[0];
  std::vector<uint8_t> cipher;
  // Only lowercase hex of exactly eight digits matches. Any other character in the text is caught
  // by the length check further down, not by this pattern.
  const std::regex word(",0x([0-9a-f]{8})");
  size_t words = 0;
  for (auto it = std::sregex_iterator(arrayText.begin(), arrayText.end(), word); it != std::sregex_iterator();
       ++it) {
    const uint32_t value = static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16));
    // The most significant byte comes first: 0x12345678 yields 12 34 56 78, the byte order
    // Blowfish blocks use here.
    for (int shift = 24; shift >= 0; shift -= 8) cipher.push_back(static_cast<uint8_t>(value >> shift));
    ++words;
  }
  // Each word is ",0x" plus eight digits, which is 11 characters. Two words (one block) therefore
  // make a text of 1 + 22 = 23 characters. Any extra character, separator or uppercase digit
  // breaks this count.
  EXPECT_EQ(arrayText.size(), 1 + words * 11) << "only the marker and ,0x-words: " << arrayText;
  // A Blowfish block is 8 bytes, or two words. With an odd word count the loop below leaves the
  // last four bytes undecrypted, as zeros.
  EXPECT_EQ(cipher.size() % 8, 0u);
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(password.size()),
             reinterpret_cast<const unsigned char*>(password.data()));
  result.data.resize(cipher.size());
  // ECB decrypts each block on its own with no chaining or IV. Equal plaintext therefore always
  // gives equal cipher text, and the data-address test relies on this to compare pages byte for
  // byte.
  for (size_t i = 0; i + 8 <= cipher.size(); i += 8)
    BF_ecb_encrypt(&cipher[i], &result.data[i], &key, BF_DECRYPT);
  // A copy is trimmed, so result.data keeps the padding for the padded-data comparisons.
  std::vector<uint8_t> data = result.data;
  if (result.marker == '1') {
    std::u16string units;
    // Joins byte pairs high byte first. The data {0x00, 0xE9, 0, 0, 0, 0, 0, 0} gives the units
    // 0x00E9, 0, 0, 0. An odd trailing byte is ignored.
    for (size_t i = 0; i + 1 < data.size(); i += 2)
      units.push_back(static_cast<char16_t>(data[i] << 8 | data[i + 1]));
    while (!units.empty() && units.back() == 0) units.pop_back();
    result.text = CLV_String::FromUtf16(units).ToStdString();
  } else {
    while (!data.empty() && data.back() == 0) data.pop_back();
    result.text.assign(data.begin(), data.end());
  }
  return result;
}

// The parts TakeApart finds in a generated page, following the layout of kPageTemplate: the head
// fields joined by '|', the encrypted hash, records, indexes, the encrypted menu and the tail
// count.
struct Page {
  std::string head, hash, tail, menu;
  // Only the array text between <r> and </r>. The plain record fields sit inside the secret
  // section and exist only after decryption.
  std::vector<std::string> records;  // encrypted array texts, in order
  // The [#INDEX#] value of each record, kept as digits in the same order as records.
  std::vector<std::string> recordIndexes;
  // Each index's number and its LIST_OF_RECORDS text, such as ("1", "0, 2").
  std::vector<std::pair<std::string, std::string>> indexes;  // (index, list)
};

// The record and tail patterns need a newline directly before "<r" and "<tail>", and "</tail>" at
// the very end. The template indents those lines and adds trailing blanks, so the page parses only
// if the generator strips that whitespace from each compacted line.
Page TakeApart(const std::string& content) {
  Page page;
  std::smatch m;
  // If the search fails, m[1] and m[2] read as empty strings, so head and hash come out empty
  // after the failed expectation.
  EXPECT_TRUE(std::regex_search(content, m, std::regex("<head>(.*)</head>\n<hash>(.*)</hash>")));
  page.head = m[1];
  page.hash = m[2];
  // The encrypted text never contains '<', so "[^<]*" takes the whole secret part. A record whose
  // indentation or newline was kept does not match and goes missing from records.
  const std::regex record("\n<r i=\"([0-9]+)\">([^<]*)</r>");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), record); it != std::sregex_iterator();
       ++it) {
    page.recordIndexes.push_back((*it)[1]);
    page.records.push_back((*it)[2]);
  }
  // Accepts only digits, commas and spaces in the list, the form "0, 1, 2" that the index tests
  // expect.
  const std::regex index("<x i=\"([0-9]+)\" l=\"([0-9, ]*)\"/>");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), index); it != std::sregex_iterator();
       ++it)
    page.indexes.emplace_back((*it)[1], (*it)[2]);
  // The plain "<ul>" of the menu exists only encrypted, so no '<' may appear between "<menu>" and
  // "</menu>". A tag left unencrypted there makes the search fail and prints the whole page.
  EXPECT_TRUE(
      std::regex_search(content, m, std::regex("</indexes><menu>([^<]*)</menu>\n<tail>([0-9]*)</tail>$")))
      << content;
  page.menu = m[1];
  page.tail = m[2];
  return page;
}

// Each test gets a fresh wallet that already has its password. Without one the generator refuses
// with kLVErrorExportNoKey, as the error tests show.
class GenerateHTMLTest : public ::testing::Test {
 protected:
  GenerateHTMLTest() { document.SetPassword(CLV_String(kPassword)); }

  // SetDefaults runs before the generator is returned. Tests therefore change Options()
  // afterwards, and the default font, colours and sizes fill the head in the first test.
  CLV_GenerateHTML Generator() {
    CLV_GenerateHTML generator(document, CLV_String(kPageTemplate), CLV_String(kLinkWrapper),
                               CLV_String(kFileList));
    generator.SetDefaults();
    return generator;
  }

  // The decrypted text of one array text, with its marker ignored.
  std::string Secret(const std::string& arrayText) { return DecryptWithOpenSSL(arrayText, kPassword).text; }

  CLV_Document document;
};

TEST_F(GenerateHTMLTest, ThreeEntriesMakeOnePageWithEveryRecordIndexAndMenu) {
  Add(document, {"Mail", "", "me", "pw", "", "", "", "", ""});
  Add(document, {"Bank", "https://bank.example", "", "", "", "Money", "", "", ""});
  Add(document, {"Shop", "", "", "", "", "Money", "", "", ""});
  // The head begins with the path's file name, without folder or extension ("Home"), then a colon
  // and the page label.
  document.SetPath(CLV_String("/somewhere/Home.lockvale4"));
  auto pages = Generator().GeneratePages(kLVHTMLPlainPages);
  ASSERT_EQ(pages->Count(), 1u);
  // Every label of the title grouping starts with a space, as in " By Title (All)".
  EXPECT_EQ((*pages)[0]->name.ToStdString(), " By Title (All)");
  const Page page = TakeApart((*pages)[0]->content.ToStdString());

  // RECORD_COUNT is 3, and ITEMS_COUNT is 3: the title index plus the "Money" and "No Category"
  // indexes. The tail repeats the record count.
  EXPECT_EQ(page.head,
            "Home: By Title (All)|Unknown (Unknown)|3|3|Arial, Helvetica, "
            "sans-serif|eef2fd|444|12|14|16|120|utf-8");
  EXPECT_EQ(page.tail, "3");
  // Marker '0' shows the hash text was encrypted as single bytes, having no character above ASCII.
  const Decrypted check = DecryptWithOpenSSL(page.hash, kPassword);
  EXPECT_EQ(check.marker, '0');
  EXPECT_EQ(check.text, "530614");

  // The page lists its entries by title, each record compacted onto one line with its secret part
  // encrypted.
  ASSERT_EQ(page.records.size(), 3u);
  // Records are numbered from 0 in title order (Bank, Mail, Shop), not in the order the entries
  // were added.
  EXPECT_EQ(page.recordIndexes, (std::vector<std::string>{"0", "1", "2"}));
  // No web address: the whole section goes.
  EXPECT_EQ(Secret(page.records[0]), "T=Bank;U=https://bank.example;E=https://bank.example;C=Money;");
  // Mail has empty label fields, so the default labels "Username" and "Password" appear.
  EXPECT_EQ(Secret(page.records[1]), "T=Mail;Username=me;Password=pw;");
  EXPECT_EQ(Secret(page.records[2]), "T=Shop;C=Money;");

  // " By Title (All)", then one index per category: ITEMS_COUNT is 1 + 2.
  using Index = std::pair<std::string, std::string>;
  // Each list holds record numbers of this page. "Money" holds Bank (0) and Shop (2), "No
  // Category" holds Mail (1), and the title index holds all three.
  EXPECT_EQ(page.indexes, (std::vector<Index>{{"0", "0, 1, 2"}, {"1", "0, 2"}, {"2", "1"}}));
  EXPECT_EQ(Secret(page.menu),
            "<ul>\n<li 0> By Title (All)</li><li 1>Money (All)</li><li 2>No Category (All)</li>\n</ul>");
}

TEST_F(GenerateHTMLTest, FieldsAreEscapedMarkedAndLabelled) {
  struct Case {
    Fields fields;
    std::string secret;
  };
  // Each case pairs one entry's fields with its decrypted record. Digits are wrapped one by one in
  // spans, '&' and '<' are escaped, and a newline in notes becomes "<br />". Own labels replace
  // the defaults after escaping. In URL_ENCODED the space becomes %20 and '#' becomes %23, while
  // URL keeps them.
  const std::vector<Case> cases = {
      {{"R&D", "", "", "ab12", "", "", "", "", ""},
       "T=R&amp;D;Password=ab<span class=\"digits\">1</span><span class=\"digits\">2</span>;"},
      {{"Notes", "", "", "", "line one\nline two", "", "", "", ""}, "T=Notes;N=line one<br />line two;"},
      {{"Labels", "", "bob", "x", "", "", "", "", ""}, "T=Labels;Username=bob;Password=x;"},
      {{"Own labels", "", "bob", "x", "", "", "", "Card <no>", "PIN"},
       "T=Own labels;Card &lt;no&gt;=bob;PIN=x;"},
      {{"Link", "https://x.example/a b#c", "", "", "", "Web", "Firefox", "", ""},
       "T=Link;U=https://x.example/a b#c;E=https://x.example/a%20b%23c;C=Web;B=Firefox;"},
      // A value that reads like a tag is shown as it is, never filled or cut.
      {{"[#PASSWORD#][#END_IF_NOTES#]", "", "", "secret", "[#IF_URL#]", "", "", "", ""},
       "T=[#PASSWORD#][#END_IF_NOTES#];Password=secret;N=[#IF_URL#];"},
  };
  // Each case gets a wallet of its own, so the page's only record, records[0], is that case's
  // entry.
  for (const Case& c : cases) {
    CLV_Document single;
    single.SetPassword(CLV_String(kPassword));
    Add(single, c.fields);
    CLV_GenerateHTML generator(single, CLV_String(kPageTemplate), CLV_String(kLinkWrapper),
                               CLV_String(kFileList));
    generator.SetDefaults();
    const Page page = TakeApart((*generator.GeneratePages(kLVHTMLPlainPages))[0]->content.ToStdString());
    ASSERT_EQ(page.records.size(), 1u);
    EXPECT_EQ(Secret(page.records[0]), c.secret) << c.fields.title;
  }
}

// Names that reach the page outside the encrypted parts (the wallet's file name, a category in a
// page's label) are shown as they are: none of them can cut the page apart.
TEST_F(GenerateHTMLTest, NamesThatReadLikeSectionTagsLeaveThePageWhole) {
  // The file name "[#END_RECORDS#][#HASH#]" reaches the head unchanged. If it were scanned as
  // tags, TakeApart could not find the head or the records.
  document.SetPath(CLV_String("/x/[#END_RECORDS#][#HASH#].lockvale4"));
  Add(document, {"a", "", "", "pw", "", "[#BEGIN_SECRET_MENUS#]", "", "", ""});
  Add(document, {"b", "", "", "pw", "", "[#BEGIN_SECRET_MENUS#]", "", "", ""});
  CLV_GenerateHTML generator = Generator();
  // With one entry per file the two entries make four pages: two by title, then two for the shared
  // category. Page [2] is therefore the category's first page.
  generator.Options().entriesPerFile = 1;
  auto pages = generator.GeneratePages(kLVHTMLPlainPages);
  ASSERT_EQ(pages->Count(), 4u);
  const CLV_GeneratedResult& categoryPage = *(*pages)[2];
  // A page label is the group's name followed by the first and last title on the page, here "a" to
  // "a".
  EXPECT_EQ(categoryPage.name.ToStdString(), "[#BEGIN_SECRET_MENUS#] (a-a)");
  const Page page = TakeApart(categoryPage.content.ToStdString());
  EXPECT_EQ(page.head.substr(0, page.head.find('|')), "[#END_RECORDS#][#HASH#]:[#BEGIN_SECRET_MENUS#] (a-a)");
  ASSERT_EQ(page.records.size(), 1u);
  EXPECT_EQ(Secret(page.records[0]), "T=a;Password=pw;C=[#BEGIN_SECRET_MENUS#];");
  // The category appears in the menu once, as "(All)", however many pages it fills.
  EXPECT_EQ(Secret(page.menu),
            "<ul>\n<li 0> By Title (All)</li><li 1>[#BEGIN_SECRET_MENUS#] (All)</li>\n</ul>");
}

TEST_F(GenerateHTMLTest, DigitMarkingCanBeTurnedOff) {
  Add(document, {"R&D", "", "", "ab12", "", "", "", "", ""});
  CLV_GenerateHTML generator = Generator();
  // With the option off, digits are written without spans, but escaping still applies: "R&D" still
  // becomes "R&amp;D".
  generator.Options().colorDigits = false;
  const Page page = TakeApart((*generator.GeneratePages(kLVHTMLPlainPages))[0]->content.ToStdString());
  EXPECT_EQ(Secret(page.records[0]), "T=R&amp;D;Password=ab12;");
}

TEST_F(GenerateHTMLTest, UserNamesAndPasswordsAreShownWithTheirReferencesResolved) {
  // A reference in a user name takes B's user name and one in a password takes B's password, so
  // "x[:B:]y" becomes "xbeey" and "[:B:]!" becomes "pw!". Record 0 is A because titles sort A
  // before B.
  Add(document, {"A", "", "x[:B:]y", "[:B:]!", "", "", "", "", ""});
  Add(document, {"B", "", "bee", "pw", "", "", "", "", ""});
  CLV_GenerateHTML generator = Generator();
  generator.Options().colorDigits = false;
  const Page page = TakeApart((*generator.GeneratePages(kLVHTMLPlainPages))[0]->content.ToStdString());
  EXPECT_EQ(Secret(page.records[0]), "T=A;Username=xbeey;Password=pw!;");
}

TEST_F(GenerateHTMLTest, EncryptMatchesOpenSSLBlowfishInECBWithZeroPadding) {
  CLV_GenerateHTML generator = Generator();
  struct Case {
    std::string text;
    char marker;
    std::vector<uint8_t> data;  // before encryption, padded
  };
  // "12345678" fills exactly one block with no extra padding block. The empty text gives no block
  // at all, and Encrypt returns only the marker "0". Any text with a character above ASCII takes
  // marker '1' and two bytes per UTF-16 unit. A four-byte UTF-8 character becomes the surrogate
  // pair D83D DE00, then two zero units of padding.
  const std::vector<Case> cases = {
      {"530614", '0', {'5', '3', '0', '6', '1', '4', 0, 0}},
      {"12345678", '0', {'1', '2', '3', '4', '5', '6', '7', '8'}},
      {"", '0', {}},
      // Not ASCII: UTF-16 big-endian, a character outside the plane as its surrogate pair.
      {"\xC3\xA9", '1', {0x00, 0xE9, 0, 0, 0, 0, 0, 0}},
      {"a\xF0\x9F\x98\x80", '1', {0x00, 'a', 0xD8, 0x3D, 0xDE, 0x00, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::string encrypted = generator.Encrypt(CLV_String(c.text)).ToStdString();
    const Decrypted decrypted = DecryptWithOpenSSL(encrypted, kPassword);
    EXPECT_EQ(decrypted.marker, c.marker) << c.text;
    EXPECT_EQ(decrypted.data, c.data) << c.text;
    EXPECT_EQ(decrypted.text, c.text);
  }
  EXPECT_EQ(generator.Encrypt(CLV_String("")).ToStdString(), "0");
}

TEST_F(GenerateHTMLTest, ATextStartingWithAByteOrderMarkIsRefused) {
  CLV_GenerateHTML generator = Generator();
  // Each of these two three-byte sequences is refused with an exception when it opens the text.
  EXPECT_LV_THROW_CODE(generator.Encrypt(CLV_String("\xEF\xBB\xBFtext")), kLVErrorExportByteOrderMark);
  EXPECT_LV_THROW_CODE(generator.Encrypt(CLV_String("\xEF\xBF\xBEtext")), kLVErrorExportByteOrderMark);
  // The same bytes at the end of the text are accepted; only a text that starts with them is
  // refused.
  EXPECT_NO_THROW(generator.Encrypt(CLV_String("text\xEF\xBB\xBF")));
}

TEST_F(GenerateHTMLTest, SixtyEntriesAtTwentyFivePerFileMakeTitleAndCategoryPagesAndAFileList) {
  for (int i = 0; i < 60; ++i) {
    char title[8];
    // Titles run from a59 down to a00, so sorting has to reverse the order they were added in. An
    // even i gets an odd title and no category, and an odd i gets an even title in "Odd": 30
    // entries each.
    std::snprintf(title, sizeof title, "a%02d", 59 - i);  // added in reverse order
    Add(document, {title, "", "", "", "", i % 2 == 0 ? "" : "Odd", "", "", ""});
  }
  CLV_GenerateHTML generator = Generator();
  // 25 entries per file gives title pages of 25, 25 and 10, and pages of 25 and 5 for each
  // category: seven pages, then the list named "index".
  generator.Options().entriesPerFile = 25;
  auto pages = generator.GeneratePages(kLVHTMLPagesAndList);
  std::vector<std::string> names;
  std::vector<size_t> counts;
  for (const CLV_GeneratedResult* page : *pages) {
    names.push_back(page->name.ToStdString());
    if (page->name.ToStdString() != "index")
      counts.push_back(TakeApart(page->content.ToStdString()).records.size());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "index"}));
  // Pages are ordered by title first, then "Odd", then "No Category", matching the file list's
  // hrefs 0.html to 6.html.
  EXPECT_EQ(counts, (std::vector<size_t>{25, 25, 10, 25, 5, 25, 5}));
  EXPECT_EQ((*pages)[7]->content.ToStdString(),
            "<list font=\"Arial, Helvetica, sans-serif\">"
            "<f href=\"0.html\"> By Title (a00-a24)</f><f href=\"1.html\"> By Title (a25-a49)</f>"
            "<f href=\"2.html\"> By Title (a50-a59)</f><f href=\"3.html\">Odd (a00-a48)</f>"
            "<f href=\"4.html\">Odd (a50-a58)</f><f href=\"5.html\">No Category (a01-a49)</f>"
            "<f href=\"6.html\">No Category (a51-a59)</f></list>");
  // Each page's own file name and in-page index.
  const Page second = TakeApart((*pages)[1]->content.ToStdString());
  EXPECT_EQ(second.head.substr(0, second.head.find('|')), " By Title (a25-a49)");
  // Record numbers restart at 0 on each page, so the second page's title index again begins "0, 1,
  // 2".
  EXPECT_EQ(second.indexes.front().second.substr(0, 7), "0, 1, 2");
}

TEST_F(GenerateHTMLTest, OnePageOfFilesIsTheIndexItself) {
  Add(document, {"Only", "", "", "", "", "", "", "", ""});
  // With a single page there is no separate file list: the page itself is named "index".
  auto pages = Generator().GeneratePages(kLVHTMLPagesAndList);
  ASSERT_EQ(pages->Count(), 1u);
  EXPECT_EQ((*pages)[0]->name.ToStdString(), "index");
  EXPECT_EQ(TakeApart((*pages)[0]->content.ToStdString()).records.size(), 1u);
}

// Collects 6 bits per character and emits a byte whenever 8 or more are pending. Four characters
// give 24 bits, or three bytes. Two characters before "==" give 12 bits, one byte, and the 4 bits
// left over are dropped. Only the low, pending bits of the accumulator are ever read.
std::string DecodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const size_t value = alphabet.find(c);
    EXPECT_NE(value, std::string::npos) << "not Base64: " << c;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

TEST_F(GenerateHTMLTest, DataAddressAndLinkWrapperCarryThePageAsBase64) {
  Add(document, {"Caf\xC3\xA9 & co", "", "", "pw", "", "", "", "", ""});
  CLV_GenerateHTML generator = Generator();
  const std::string plain = (*generator.GeneratePages(kLVHTMLPlainPages))[0]->content.ToStdString();
  const std::string prefix = "data:text/html;charset=utf-8;base64,";

  const std::string address = (*generator.GeneratePages(kLVHTMLDataAddress))[0]->content.ToStdString();
  ASSERT_EQ(address.substr(0, prefix.size()), prefix);
  // The address holds no CR or LF, so the encoder does not break lines.
  EXPECT_EQ(address.find_first_of("\r\n"), std::string::npos);
  // The cipher has no randomness: the page in the address is the plain page byte for byte.
  EXPECT_EQ(DecodeBase64(address.substr(prefix.size())), plain);

  const std::string wrapped = (*generator.GeneratePages(kLVHTMLLinkWrapper))[0]->content.ToStdString();
  // Both [#TITLE#] places get the page label and the href gets the same data address, byte for
  // byte.
  EXPECT_EQ(wrapped, "<a title=\" By Title (All)\" href=\"" + address + "\"> By Title (All)</a>");
}

TEST_F(GenerateHTMLTest, GroupingByCategoryNamesEmptyCategoriesAndFindsEntriesByIdentity) {
  CLV_PasswordData* b = Add(document, {"b", "", "", "", "", "", "", "", ""});
  CLV_PasswordData* a = Add(document, {"a", "", "", "", "", "Work", "", "", ""});
  CLV_PasswordData* c = Add(document, {"c", "", "", "", "", "", "", "", ""});
  // The list order c, a, b sets the positions: c is 0, a is 1, b is 2. Groups report positions
  // into this list, not into the wallet.
  CLV_Array<CLV_PasswordData> list;
  for (CLV_PasswordData* entry : {c, a, b}) list.AddObject(entry);
  const CLV_GenerateHTML generator = Generator();
  // With -1 per page each group is one page labelled "(All)". Named categories come first and "No
  // Category" comes last.
  auto groups = generator.DataGroupingIndices(kLVGroupByCategory, list, -1);
  ASSERT_EQ(groups->Count(), 2u);
  EXPECT_EQ((*groups)[0]->Label().ToStdString(), "Work (All)");
  EXPECT_EQ((*groups)[1]->Label().ToStdString(), "No Category (All)");
  std::vector<int> positions;
  for (const CLV_Value<int>* p : (*groups)[1]->Positions()) positions.push_back(p->Value());
  EXPECT_EQ(positions, (std::vector<int>{2, 0}));  // b, then c: by title within the group

  // Two per page splits a, b, c into "a-b" and "c-c".
  auto byTitle = generator.DataGroupingIndices(kLVGroupByTitle, list, 2);
  ASSERT_EQ(byTitle->Count(), 2u);
  EXPECT_EQ((*byTitle)[0]->Label().ToStdString(), " By Title (a-b)");
  EXPECT_EQ((*byTitle)[1]->Label().ToStdString(), " By Title (c-c)");

  // Grouping value 2 is refused, and so is zero entries per page.
  EXPECT_LV_THROW_CODE(generator.DataGroupingIndices(2, list, -1), kLVErrorExportUnknownGrouping);
  EXPECT_LV_THROW_CODE(generator.DataGroupingIndices(kLVGroupByTitle, list, 0),
                       kLVErrorExportEntriesPerFileZero);
}

// The pages of both groupings hold the entries in the order of the comparators' stable sorts
// (by title; by title and then by category), ties in list order, however many to a page: from
// keys for ordinary texts, and from the comparators themselves for a list with a text that keys
// cannot stand for (a NUL in a title).
TEST_F(GenerateHTMLTest, GroupingsHoldTheEntriesInTheComparatorsOrder) {
  // Titles that differ only in case, by a trailing space, by a leading underscore or by non-ASCII
  // letters, so ties and near-ties all occur.
  static const char* const kTitles[] = {"bank", "Bank", "BANK", "mail", "Mail ", "_x", "\xC3\xA9t\xC3\xA9",
                                        "a"};
  static const char* const kCategories[] = {"", "Work", "work", "Home", "\xC3\xA9"};
  for (const bool withNul : {false, true}) {
    std::mt19937 random(withNul ? 11 : 7);
    CLV_Document wallet;
    wallet.SetPassword(CLV_String(kPassword));
    CLV_Array<CLV_PasswordData> list;
    for (int i = 0; i < 60; ++i) {
      std::string title = kTitles[random() % std::size(kTitles)];
      // The length constructor keeps the NUL and the "z" after it; a char* constructor would cut
      // the title at the NUL.
      if (withNul && i == 30) title = std::string("bank\0z", 6);
      Fields fields{title, "", "", "", "", kCategories[random() % std::size(kCategories)], "", "", ""};
      list.AddObject(Add(wallet, fields));
    }
    for (const int32_t grouping : {kLVGroupByTitle, kLVGroupByCategory}) {
      // A stable sort by title followed by a stable sort by category gives category order with
      // titles ordered inside each category. Entries equal under both keep their list order.
      CLV_Array<CLV_PasswordData> sorted(list);
      sorted.SortUsingComparator(CLV_PasswordDataComparitorField(kLVSortTitle));
      if (grouping == kLVGroupByCategory)
        sorted.SortUsingComparator(CLV_PasswordDataComparitorField(kLVSortCategory));
      std::vector<const CLV_PasswordData*> expected;
      for (const CLV_PasswordData* entry : sorted) expected.push_back(entry);
      CLV_GenerateHTML generator(wallet, CLV_String(kPageTemplate), CLV_String(kLinkWrapper),
                                 CLV_String(kFileList));
      generator.SetDefaults();
      // Joining the pages' positions must give the same order whatever the page size: one page,
      // one entry per page, or seven per page.
      for (const int32_t perPage : {-1, 1, 7}) {
        std::vector<const CLV_PasswordData*> paged;
        const auto pages = generator.DataGroupingIndices(grouping, list, perPage);
        for (const CLV_OneIndex* page : *pages) {
          for (const CLV_Value<int>* position : page->Positions()) paged.push_back(list[position->Value()]);
        }
        EXPECT_EQ(paged, expected) << "NUL " << withNul << ", grouping " << grouping << ", per page "
                                   << perPage;
      }
    }
  }
}

TEST_F(GenerateHTMLTest, LabelsTakeWholeCharactersOfTheTitles) {
  CLV_Array<CLV_PasswordData> list;
  // The label keeps the titles' first three characters here, whatever their byte length. For the
  // first title that is 4 + 1 + 2 = 7 bytes, and the final z is dropped. The two-character second
  // title is shown whole.
  list.AddObject(Add(document, {"\xF0\x9F\x98\x80x\xC3\xA9z", "", "", "", "", "", "", "", ""}));
  list.AddObject(Add(document, {"\xF0\x9F\x98\x80y", "", "", "", "", "", "", "", ""}));
  auto groups = Generator().DataGroupingIndices(kLVGroupByTitle, list, 1);
  ASSERT_EQ(groups->Count(), 2u);
  EXPECT_EQ((*groups)[0]->Label().ToStdString(),
            " By Title (\xF0\x9F\x98\x80x\xC3\xA9-\xF0\x9F\x98\x80x\xC3\xA9)");
  EXPECT_EQ((*groups)[1]->Label().ToStdString(), " By Title (\xF0\x9F\x98\x80y-\xF0\x9F\x98\x80y)");
}

TEST_F(GenerateHTMLTest, StyleTagsFollowTheOptionsAndTheWalletColour) {
  Add(document, {"x", "", "", "", "", "", "", "", ""});
  // The expected head shows the channels 0x1000, 0x2000 and 0x8000 as 0f, 1f and 7f. The mean is
  // about 0.23 of full scale, so the font colour becomes "eee".
  document.SetListColour({0x1000, 0x2000, 0x8000});  // mean below 0.3: light text
  CLV_GenerateHTML generator = Generator();
  generator.Options().serifFont = true;
  // The base sizes 12, 14 and 16 each grow by 8, to 20, 22 and 24.
  generator.Options().fontSizeIncrease = 8;
  generator.Options().timeoutSeconds = 0;
  // The version text is HTML-escaped into the head, so "<beta>" becomes "&lt;beta&gt;".
  generator.Options().versionText = CLV_String("1.2.3 (Build 4) <beta>");
  const Page page = TakeApart((*generator.GeneratePages(kLVHTMLPlainPages))[0]->content.ToStdString());
  EXPECT_EQ(page.head,
            " By Title (All)|1.2.3 (Build 4) &lt;beta&gt;|1|2|Times, serif|0f1f7f|eee|20|22|24|120|utf-8");
}

TEST_F(GenerateHTMLTest, ProgressIsReportedBeforeEachStepAndCanCancel) {
  for (const char* title : {"a", "b", "c"}) Add(document, {title, "", "", "", "", "", "", "", ""});
  // Three entries, two indexes (by title, "No Category"): 3 + 2 x 2 steps.
  std::vector<float> fractions;
  CLV_GenerateHTML generator = Generator();
  generator.SetProgressHook(
      [&](CLV_ProgressRecord& progress) { fractions.push_back(progress.fractionDone); });
  generator.GeneratePages(kLVHTMLPlainPages);
  // One call before each of the 3 records, 2 indexes and 2 menu items. The fractions are 0/7
  // through 6/7, so 1.0 is never reported.
  ASSERT_EQ(fractions.size(), 7u);
  for (size_t i = 0; i < fractions.size(); ++i) EXPECT_FLOAT_EQ(fractions[i], static_cast<float>(i) / 7.0f);

  // Step 0 is the first record, step 3 the first index and step 6 the last menu item, so
  // cancelling is checked in each of the three loops.
  for (size_t cancelAt : {0u, 3u, 6u}) {  // in the record, index and menu loops
    size_t calls = 0;
    generator.SetProgressHook([&](CLV_ProgressRecord& progress) { progress.cancel = calls++ == cancelAt; });
    try {
      generator.GeneratePages(kLVHTMLPlainPages);
      ADD_FAILURE() << "not cancelled at step " << cancelAt;
    } catch (const CLV_Exception& error) {
      EXPECT_EQ(error.Code(), kLVErrorCancelledOrLoop);
      EXPECT_EQ(error.Function().ToStdString(), "CLV_GenerateHTML::StreamOnePage");
    }
    // The hook is not called again after the cancelling call, so generation stops at once.
    EXPECT_EQ(calls, cancelAt + 1);
  }
}

TEST_F(GenerateHTMLTest, ErrorsOfTheWalletAndTheOptions) {
  Add(document, {"x", "", "", "", "", "", "", "", ""});
  CLV_Document locked;
  CLV_GenerateHTML withoutKey(locked, CLV_String(kPageTemplate), CLV_String(kLinkWrapper),
                              CLV_String(kFileList));
  // A wallet with no password has no key.
  EXPECT_LV_THROW_CODE(withoutKey.GeneratePages(kLVHTMLPlainPages), kLVErrorExportNoKey);

  CLV_GenerateHTML generator = Generator();
  generator.Options().entriesPerFile = 0;
  EXPECT_LV_THROW_CODE(generator.GeneratePages(kLVHTMLPlainPages), kLVErrorExportEntriesPerFileZero);

  // End tag before begin tag. The error comes from the string extraction, not from the generator.
  CLV_GenerateHTML outOfOrder(document, CLV_String("[#END_RECORDS#]x[#BEGIN_RECORDS#]"),
                              CLV_String(kLinkWrapper), CLV_String(kFileList));
  EXPECT_LV_THROW(outOfOrder.GeneratePages(kLVHTMLPlainPages), "tags out of order",
                  "CLV_String::ExtractBetween");
}

TEST_F(GenerateHTMLTest, ATemplateWithoutASectionSimplyLeavesItOut) {
  Add(document, {"x", "", "", "pw", "", "", "", "", ""});
  CLV_GenerateHTML generator(document,
                             CLV_String("<p>[#RECORD_COUNT#]</p>\n[#BEGIN_RECORDS#]<r/>[#END_RECORDS#]"),
                             CLV_String(kLinkWrapper), CLV_String(kFileList));
  generator.SetDefaults();
  // No secret part in the record: the record is written without one; no indexes, no menus, and
  // the empty menu block still encrypts to a bare marker.
  EXPECT_EQ((*generator.GeneratePages(kLVHTMLPlainPages))[0]->content.ToStdString(), "<p>1</p>\n<r/>0");
}

// Keeps what a page is handed on as: the whole text, its pieces' count and the largest piece.
class RecordingSink final : public CLV_TextSink {
 public:
  // Records every piece it is handed: appends it to the text, keeps the largest piece size and
  // counts the pieces.
  void Write(std::string_view piece) override {
    text.append(piece);
    largest = std::max(largest, piece.size());
    ++pieces;
  }
  std::string text;
  size_t largest = 0;
  size_t pieces = 0;
};

TEST_F(GenerateHTMLTest, AStreamedPageIsThePageMadeWholeHandedOnInPiecesOfAboutAPiecesSize) {
  // Records of a few kilobytes in the page, with non-ASCII text (UTF-16 in the page), references
  // and empty fields, added out of title order.
  for (int i = 0; i < 400; ++i) {
    // 7 and 400 share no factor, so n takes every value from 0 to 399 exactly once, in a scrambled
    // order.
    const std::string n = std::to_string((i * 7) % 400);
    // Every fifth user name refers to "Entry 3". Odd entries get a URL containing '&', passwords
    // contain '<' and '>', and notes end with a newline and a three-byte character. Every fourth
    // entry has no category.
    Add(document,
        {"Entry " + n + (i % 3 == 0 ? " \xC3\xA9t\xC3\xA9" : ""), i % 2 ? "https://x.example/?a=1&b=2" : "",
         i % 5 ? "user" + n : "[:Entry 3:]", "pw<" + n + ">", std::string(600, 'n') + "\n\xE2\x82\xAC",
         i % 4 ? "Cat " + std::to_string(i % 4) : "", "", "", ""});
  }
  document.SetPath(CLV_String("/somewhere/Big.lockvale4"));
  CLV_GenerateHTML generator = Generator();
  const auto pages = generator.GeneratePages(kLVHTMLPlainPages);
  RecordingSink sink;
  // The streamed text must equal page 0 as GeneratePages made it whole.
  generator.StreamPage(sink);
  EXPECT_TRUE(sink.text == (*pages)[0]->content.ToStdString()) << "the streamed page differs";
  // The page must exceed four pieces, so the check on largest piece size does not pass trivially.
  ASSERT_GT(sink.text.size(), 4 * CLV_GenerateHTML::kPieceBytes) << "the page fits a few pieces";
  EXPECT_GT(sink.pieces, 4u);
  // A piece ends at the first end of a record or section past the piece's size.
  EXPECT_LT(sink.largest, CLV_GenerateHTML::kPieceBytes + 16 * 1024);

  CLV_Document locked;
  CLV_GenerateHTML withoutKey(locked, CLV_String(kPageTemplate), CLV_String(kLinkWrapper),
                              CLV_String(kFileList));
  RecordingSink nothing;
  // The missing key is detected before anything is written, so the sink stays empty.
  EXPECT_LV_THROW_CODE(withoutKey.StreamPage(nothing), kLVErrorExportNoKey);
  EXPECT_TRUE(nothing.text.empty());
}

// The entries of a group, as a page of the group holds them.
std::unique_ptr<CLV_Array<CLV_PasswordData>> EntriesOfGroup(const CLV_Array<CLV_PasswordData>& all,
                                                            const CLV_OneIndex& group) {
  auto entries = std::make_unique<CLV_Array<CLV_PasswordData>>();
  for (const CLV_Value<int>* position : group.Positions())
    entries->AddObject(all[static_cast<uint32_t>(position->Value())]);
  return entries;
}

TEST_F(GenerateHTMLTest, PagesOfEveryKindAreHandedOnInPiecesAsTheyWouldBeMadeWhole) {
  // Pages of many pieces each: records of some kilobytes in four categories, out of title order.
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string((i * 7) % 400);
    Add(document, {"Entry " + n + (i % 3 == 0 ? " \xC3\xA9t\xC3\xA9" : ""), "", "user" + n, "pw<" + n + ">",
                   std::string(1500, 'n'), i % 4 ? "Cat " + std::to_string(i % 4) : "", "", "", ""});
  }
  document.SetPath(CLV_String("/somewhere/Big.lockvale4"));
  // The address twice, once in other letters: a link page makes its page for each.
  const std::string wrapper =
      "<a t=\"[#TITLE#]\" href=\"[#GIANT_URL#]\">[#Title#]</a><f src=\"[#giant_url#]\"/>";
  CLV_GenerateHTML generator(document, CLV_String(kPageTemplate), CLV_String(wrapper), CLV_String(kFileList));
  generator.SetDefaults();
  const CLV_Array<CLV_PasswordData>& all = document.AllEntries();
  // Builds one group's page whole, to compare against the same page handed on in pieces.
  const auto wholePage = [&](const CLV_OneIndex& group) {
    CLV_TextBuilder page;
    generator.StreamOnePage(*EntriesOfGroup(all, group), group.Label(), page);
    return std::string(page.View());
  };
  const auto dataAddress = [](const std::string& page) {
    CLV_TextBuilder address;
    address.Append("data:text/html;charset=utf-8;base64,");
    CLV_GenerateHTML::Base64Encode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(page.data()), page.size()), address);
    return std::string(address.View());
  };
  // A piece ends at the first end of a record or section past the piece's size; base64 makes
  // four characters of three bytes.
  constexpr size_t kLargestPagePiece = CLV_GenerateHTML::kPieceBytes + 16 * 1024;
  // Base64 turns every 3 bytes into 4 characters, so a page piece grows by a third. The 8
  // characters cover bytes carried between pieces.
  constexpr size_t kLargestAddressPiece = kLargestPagePiece / 3 * 4 + 8;

  // -1 per page puts every entry into one title group, whose page is large enough to need many
  // pieces.
  const auto allGroups = generator.DataGroupingIndices(kLVGroupByTitle, all, -1);
  const std::string page = wholePage(*(*allGroups)[0]);
  ASSERT_GT(page.size(), 4 * CLV_GenerateHTML::kPieceBytes) << "the page fits a few pieces";
  CLV_TextBuilder title;
  CLV_HTMLText::EscapeHTML((*allGroups)[0]->Label().AsStringView(), title);
  const std::string address = dataAddress(page);
  // The link page repeats the escaped label and the address for each tag in the wrapper, in the
  // wrapper's order.
  const std::string linkPage = "<a t=\"" + std::string(title.View()) + "\" href=\"" + address + "\">" +
                               std::string(title.View()) + "</a><f src=\"" + address + "\"/>";
  const struct {
    int32_t kind;
    const std::string& whole;
    size_t largestPiece;
  } kinds[] = {{kLVHTMLPlainPages, page, kLargestPagePiece},
               {kLVHTMLDataAddress, address, kLargestAddressPiece},
               {kLVHTMLLinkWrapper, linkPage, kLargestAddressPiece}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.kind);
    // Each result pairs a page name with a function that writes the page into a sink on request.
    const std::vector<CLV_PageToWrite> pages = generator.PagesToWrite(kind.kind);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].name.ToStdString(), " By Title (All)");
    RecordingSink sink;
    pages[0].write(sink);
    EXPECT_TRUE(sink.text == kind.whole) << "the page handed on differs from the page made whole";
    EXPECT_GT(sink.pieces, 4u);
    EXPECT_LT(sink.largest, kind.largestPiece);
  }

  // Pages of 150 entries by title, then by category, then the list of them.
  generator.Options().entriesPerFile = 150;
  // The expected pages are the title pages followed by the category pages, in the same order
  // PagesToWrite numbers its files from 0, with "index" last.
  auto groups = generator.DataGroupingIndices(kLVGroupByTitle, all, 150);
  groups->AddObjectsFromArray(*generator.DataGroupingIndices(kLVGroupByCategory, all, 150));
  const std::vector<CLV_PageToWrite> files = generator.PagesToWrite(kLVHTMLPagesAndList);
  ASSERT_EQ(files.size(), groups->Count() + 1);
  for (uint32_t k = 0; k < groups->Count(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(files[k].name.ToStdString(), std::to_string(k));
    RecordingSink sink;
    files[k].write(sink);
    EXPECT_TRUE(sink.text == wholePage(*(*groups)[k]))
        << "the page handed on differs from the page made whole";
    EXPECT_GT(sink.pieces, 1u);
    EXPECT_LT(sink.largest, kLargestPagePiece);
  }
  EXPECT_EQ(files.back().name.ToStdString(), "index");
  RecordingSink list;
  files.back().write(list);
  for (uint32_t k = 0; k < groups->Count(); ++k) {
    // The list must link each numbered file with that group's label.
    const std::string link = "href=\"" + std::to_string(k) + ".html\">" + (*groups)[k]->Label().ToStdString();
    EXPECT_NE(list.text.find(link), std::string::npos) << link;
  }

  // Nothing is made, and no page given, for a wallet without its key or pages of no entries.
  generator.Options().entriesPerFile = 0;
  // These errors come from PagesToWrite itself, before any page's write function exists.
  EXPECT_LV_THROW_CODE(generator.PagesToWrite(kLVHTMLPagesAndList), kLVErrorExportEntriesPerFileZero);
  CLV_Document locked;
  CLV_GenerateHTML withoutKey(locked, CLV_String(kPageTemplate), CLV_String(kLinkWrapper),
                              CLV_String(kFileList));
  EXPECT_LV_THROW_CODE(withoutKey.PagesToWrite(kLVHTMLDataAddress), kLVErrorExportNoKey);
}

}  // namespace
