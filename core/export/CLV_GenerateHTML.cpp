/*
 * Builds the HTML export of a wallet, where each entry's secret part is filled in clear, encrypted
 * with the document's cipher and written as hex words that the page's script decrypts.
 * StreamOnePage cuts the page template at its section tags and fills each piece once with
 * page-wide tags. It then writes, in order, the head, one record per entry, the indexes, the
 * encrypted menu and the tail. PageOutput sends that text either whole into a builder or in pieces
 * to a sink, which WriteDataAddress and WriteLinkPage wrap as a base64 address or a link page.
 * DataGroupingIndices cuts entries into title or category groups, used as pages and as each page's
 * indexes. PagesToWrite turns the groups into named, deferred page writers, with the file list
 * last, and Step reports progress and throws when the callback cancels.
 */
#include "export/CLV_GenerateHTML.h"

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/CLV_Base64Sink.h"
#include "export/CLV_ExportEntries.h"
#include "export/CLV_HTMLText.h"
#include "export/CLV_TemplateText.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryOrder.h"
#include "wallet/CLV_PasswordDataComparator.h"

namespace {

// The text the page script decrypts from "[#HASH#]" to recognise the right password.
constexpr std::string_view kCheckText = "530614";

// The view borrows the text's bytes, so it is only valid while that CLV_String lives.
std::string_view View(const CLV_String& text) {
  return text.AsStringView();
}

// Starts with room for the text and a few escapes. For example, "a<b" becomes "a&lt;b", three
// bytes longer.
CLV_TextBuilder Escaped(std::string_view text) {
  CLV_TextBuilder out(text.size() + 16);
  CLV_HTMLText::EscapeHTML(text, out);
  return out;
}

// Returns CLV_HTMLText::CompactLines applied to the text, in a builder of its own, for callers
// that need the compacted text as a whole before using it.
CLV_TextBuilder Compacted(std::string_view text) {
  CLV_TextBuilder out(text.size());
  CLV_HTMLText::CompactLines(text, out);
  return out;
}

// One piece of the page template, its tags filled, compacted onto out.
void WritePiece(std::string_view piece, std::span<const CLV_TagValue> tags, CLV_TextBuilder& out) {
  // Filling into a builder of its own first lets CompactLines see the piece whole, with its values
  // in place, rather than a piece at a time.
  CLV_TextBuilder filled(piece.size() + 256);
  CLV_TemplateText::Fill(piece, tags, filled);
  CLV_HTMLText::CompactLines(filled.View(), out);
}

// The first three characters (whole code points, so a surrogate pair is never cut).
// The positions of the entries in the order of the comparators' stable sorts by title and then
// (for another field) by the field, ascending: from keys made once per entry, or, where keys
// cannot stand in for the comparison, from the comparators themselves.
std::vector<uint32_t> OrderOfComparators(const CLV_Array<CLV_PasswordData>& entries, int32_t field) {
  // When LVSortedPositions can give the order from keys, it is returned unchanged. Otherwise a
  // copy of the array is sorted twice with the comparators.
  if (auto positions = LVSortedPositions(entries, field, false)) return std::move(*positions);
  CLV_Array<CLV_PasswordData> sorted(entries);
  sorted.SortUsingComparator(CLV_PasswordDataComparitorField(kLVSortTitle));
  // The second sort is stable, so entries of equal field value keep their title order. For
  // example, Mail/Zed, Bank/Cab and Bank/Abe come out as Bank/Abe, Bank/Cab, Mail/Zed.
  if (field != kLVSortTitle) sorted.SortUsingComparator(CLV_PasswordDataComparitorField(field));
  std::unordered_map<const CLV_PasswordData*, uint32_t> positions;
  // Maps each entry back to its position. If the same entry appears twice, emplace keeps its first
  // position, so both sorted copies map there.
  for (uint32_t i = 0; i < entries.Count(); ++i) positions.emplace(entries[i], i);
  std::vector<uint32_t> order;
  order.reserve(sorted.Count());
  // Every pointer in sorted was copied from entries, so at finds each one.
  for (const CLV_PasswordData* entry : sorted) order.push_back(positions.at(entry));
  return order;
}

// Steps over whole code points until count are passed or the text ends. For example, "Bank" with
// count 3 gives "Ban", and a two-character title gives both characters.
std::string_view FirstCharacters(const CLV_String& text, int count) {
  const std::string_view bytes = text.AsStringView();
  size_t i = 0;
  for (int k = 0; k < count && i < bytes.size(); ++k) CLV_HTMLText::NextCodePoint(bytes, i);
  return bytes.substr(0, i);
}

// Positions must lie within entries, and the selected entries keep the group's order of positions.
std::unique_ptr<CLV_Array<CLV_PasswordData>> EntriesAt(const CLV_Array<CLV_PasswordData>& entries,
                                                       const CLV_OneIndex& group) {
  auto selected = std::make_unique<CLV_Array<CLV_PasswordData>>();
  for (const CLV_Value<int>* position : group.Positions())
    selected->AddObject(entries[static_cast<uint32_t>(position->Value())]);
  return selected;
}

// Lowercase hex digits indexed by a four-bit value, as in kHexDigits[byte >> 4] for the high half
// of a byte.
constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

// The style values of a page and of the file list, held as strings so that Tags can pair them with
// their tags for as long as this object lives.
struct CLV_GenerateHTML::StyleValues {
  std::string font;
  std::string background;
  std::string fontColour;
  std::string size12;
  std::string size14;
  std::string size16;

  // Builds the six tag pairs that style a page, in the order the fields are declared.
  std::array<CLV_TagValue, 6> Tags() const {
    return {{{"[#CSS_FONT#]", font},
             {"[#BACKGROUND_COLOR#]", background},
             {"[#FONT_COLOR#]", fontColour},
             {"[#12#]", size12},
             {"[#14#]", size14},
             {"[#16#]", size16}}};
  }
};

// The record section of a page's template, cut once for all its records: where its secret part
// is, and that part with its conditional sections kept or dropped, made once for each of the 64
// ways the six optional fields can be empty or not.
class CLV_GenerateHTML::RecordPattern {
 public:
  // pattern_ is a view, so the record section's text must outlive this object. StreamOnePage keeps
  // it in its wrapped template for the whole page. The secret part is found once here, not once
  // per record.
  explicit RecordPattern(std::string_view pattern)
      : pattern_(pattern),
        secret_(CLV_TemplateText::Span(pattern, "[#BEGIN_SECRET#]", "[#END_SECRET#]",
                                       "CLV_String::ReplaceBetween")) {}

  // The whole record section, including the secret part that AppendRecord replaces with its
  // encrypted text.
  std::string_view Pattern() const { return pattern_; }
  const CLV_TemplateSpan& Secret() const { return secret_; }

  // The texts of a record's fields, escaped (the password also marked), and a resolved user
  // name or password.
  struct FieldTexts {
    // Each builder is cleared rather than freed between records, so its room is reused.
    CLV_TextBuilder url, user, pass, marked, category, browser, notes, title, userLabel, passLabel, accessed,
        modified, urlEncoded;
    CLV_String resolved;
    // resolved is left out because it is only passed to LVResolvedForExport for its use, not read
    // here.
    void Clear() {
      for (CLV_TextBuilder* text : {&url, &user, &pass, &marked, &category, &browser, &notes, &title,
                                    &userLabel, &passLabel, &accessed, &modified, &urlEncoded})
        text->Clear();
    }
  };
  // Room for the text of one record, its secret part in clear, that part filled in and the texts
  // of the fields that go into it, emptied (wiped) and used again for every record: a page of many
  // records does not allocate, zero and wipe fresh blocks for each.
  struct Scratch {
    CLV_TextBuilder record;
    CLV_TextBuilder clear;
    CLV_TextBuilder filled;
    FieldTexts fields;
  };
  // One scratch space is shared by every record, so only one record can be made at a time through
  // this pattern.
  Scratch& ScratchSpace() { return scratch_; }

  struct Conditional {
    std::string_view ifTag;
    std::string_view endTag;
  };
  // The place of a conditional here is its bit in the empty mask: bit 0 is the URL and bit 5 the
  // notes.
  static constexpr std::array<Conditional, 6> kConditionals = {{
      {"[#IF_URL#]", "[#END_IF_URL#]"},
      {"[#IF_USERNAME#]", "[#END_IF_USERNAME#]"},
      {"[#IF_PASSWORD#]", "[#END_IF_PASSWORD#]"},
      {"[#IF_CATEGORY#]", "[#END_IF_CATEGORY#]"},
      {"[#IF_BROWSER#]", "[#END_IF_BROWSER#]"},
      {"[#IF_NOTES#]", "[#END_IF_NOTES#]"},
  }};

  // The secret part with the sections of the fields whose bit is set in empty taken out (tags
  // and all), and the tags of the others' sections taken out, in the order above.
  std::string_view SecretFor(uint32_t empty) {
    // Each of the 64 masks is made at most once per page and reused, so empty must be below 64.
    // The masks FillSecret builds use six bits, so they are at most 63.
    if (!made_[empty]) {
      CLV_TextBuilder pattern(secret_.inner.size());
      pattern.Append(secret_.inner);
      // Each conditional works on the result of the one before. For example, with empty = 5 (URL
      // and password empty), those two sections are dropped whole, and the other four keep their
      // content without their tags.
      for (size_t k = 0; k < kConditionals.size(); ++k) {
        const Conditional& field = kConditionals[k];
        CLV_TextBuilder next(pattern.Length());
        if ((empty >> k) & 1u) {
          // An empty replacement removes the section together with its tags.
          CLV_TemplateText::ReplaceBetween(pattern.View(), field.ifTag, field.endTag, {}, next);
        } else {
          // Filling both tags with nothing keeps the section's content and removes only the tags.
          CLV_TemplateText::Fill(pattern.View(), {{field.ifTag, {}}, {field.endTag, {}}}, next);
        }
        pattern = std::move(next);
      }
      // Stored as a string the object owns, so the returned view stays valid as long as the
      // RecordPattern does.
      secretFor_[empty] = std::string(pattern.View());
      made_[empty] = true;
    }
    return secretFor_[empty];
  }

 private:
  std::string_view pattern_;
  CLV_TemplateSpan secret_;
  std::array<std::string, 64> secretFor_;
  std::array<bool, 64> made_{};
  Scratch scratch_;
};

// Where a page goes while it is made: all of it into the caller's builder, or into a builder of
// its own that is handed to a sink, and wiped, each time it has grown to a piece's size at the
// end of a record or section.
class CLV_GenerateHTML::PageOutput {
 public:
  // In this mode sink_ stays null, so PieceDone and Finish do nothing and the whole page stays in
  // the caller's builder.
  explicit PageOutput(CLV_TextBuilder& whole) : text_(whole) {}
  // Reserves room for twice a piece, because a piece is handed on only after the record or section
  // that crosses its size is finished.
  explicit PageOutput(CLV_TextSink& sink) : own_(2 * kPieceBytes), text_(own_), sink_(&sink) {}

  CLV_TextBuilder& Text() { return text_; }
  // A piece is handed on only once it holds at least kPieceBytes. So every piece but the last is
  // at least that long, and small records are gathered together.
  void PieceDone() {
    if (sink_ != nullptr && text_.Length() >= kPieceBytes) HandOn();
  }
  // The caller must call this after the last section in sink mode, or the page's tail stays in
  // own_ and never reaches the sink.
  void Finish() {
    if (sink_ != nullptr && !text_.IsEmpty()) HandOn();
  }

 private:
  // The sink takes the text before Clear empties it. This order is needed, since the view passed
  // to the sink points into text_.
  void HandOn() {
    sink_->Write(text_.View());
    text_.Clear();
  }

  // Members are made in declaration order, so own_ is built before text_ is bound to it. In
  // caller's-builder mode own_ stays empty and unused.
  CLV_TextBuilder own_;
  CLV_TextBuilder& text_;
  CLV_TextSink* sink_ = nullptr;
};

// By default each progress record goes to CLV_System::ReportProgress. Step calls the callback only
// while it holds a target.
CLV_GenerateHTML::CLV_GenerateHTML(const CLV_Document& document, CLV_String pageTemplate,
                                   CLV_String linkWrapper, CLV_String fileList)
    : document_(document),
      pageTemplate_(std::move(pageTemplate)),
      linkWrapper_(std::move(linkWrapper)),
      fileList_(std::move(fileList)),
      progress_([](CLV_ProgressRecord& progress) { CLV_System::ReportProgress(1, progress); }) {}

// Every value is text, ready to be put into a template.
CLV_GenerateHTML::StyleValues CLV_GenerateHTML::Style() const {
  StyleValues style;
  style.font = options_.serifFont ? "Times, serif" : "Arial, Helvetica, sans-serif";
  const CLV_Color colour = document_.ListColour();
  for (const uint16_t component : {colour.red, colour.green, colour.blue}) {
    // trunc(c / 65535 * 255), computed exactly.
    const uint32_t byte = uint32_t{component} * 255u / 65535u;
    style.background += kHexDigits[byte >> 4];
    style.background += kHexDigits[byte & 15];
  }
  // Light text on a dark list colour and dark text on a light one.
  style.fontColour = document_.IsListColourDark() ? "eee" : "444";
  // For example, an increase of 2 gives the sizes 14, 16 and 18.
  style.size12 = std::to_string(12 + options_.fontSizeIncrease);
  style.size14 = std::to_string(14 + options_.fontSizeIncrease);
  style.size16 = std::to_string(16 + options_.fontSizeIncrease);
  return style;
}

// Text with no byte at or above 0x80 is encrypted as its own bytes and marked '0'. Any other text
// is converted to UTF-16, high byte first, and marked '1'. The cipher encrypts the bytes in place.
// Each four encrypted bytes are then written as ",0x" and eight lowercase hex digits.
void CLV_GenerateHTML::Encrypt(std::string_view text, CLV_TextBuilder& out) const {
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  CLV_MemoryBlock data;
  if (ascii) {
    data.AppendBytes(text.data(), static_cast<uint32_t>(text.size()));
  } else {
    // For example, "é" is two UTF-8 bytes and one unit of two bytes, and a four-byte code point is
    // two units of four bytes. So twice the byte count always has room.
    data.SetLength(static_cast<uint32_t>(text.size() * 2));  // UTF-16 never needs more units than bytes
    uint8_t* units = data.Bytes();
    size_t n = 0;
    const auto put = [&units, &n](char16_t unit) {
      units[n++] = static_cast<uint8_t>(unit >> 8);
      units[n++] = static_cast<uint8_t>(unit & 0xFF);
    };
    for (size_t i = 0; i < text.size();) {
      const char32_t c = CLV_HTMLText::NextCodePoint(text, i);
      // A code point above the basic plane becomes a surrogate pair. For example, U+1F600 gives
      // 0xF600 after the subtraction, then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      if (c >= 0x10000) {
        put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        put(static_cast<char16_t>(c));
      }
    }
    // Trims the block to the bytes actually written.
    data.SetLength(static_cast<uint32_t>(n));
    // The text holds a byte at or above 0x80 here, so at least one unit was written and the first
    // two bytes exist. A text whose first unit is U+FEFF or U+FFFE is refused with
    // kLVErrorExportByteOrderMark.
    const uint16_t first = static_cast<uint16_t>((data.Bytes()[0] << 8) | data.Bytes()[1]);
    if (first == 0xFEFF || first == 0xFFFE)
      LV_THROW_CODE(kLVErrorExportByteOrderMark, "CLV_GenerateHTML::Encrypt");
  }
  document_.Cipher().EncryptMemoryBlock(data);
  out.Append(ascii ? '0' : '1');
  // The words go out in batches: an append for each word cost more than making it.
  constexpr size_t kWordLength = 11;  // ",0x" and eight digits
  // Room for 64 words (704 characters), handed to out each time it fills up.
  char words[64 * kWordLength];
  size_t made = 0;
  const uint8_t* bytes = data.Bytes();
  // Only whole four-byte words are written. For example, a 12-byte block gives three words, or 33
  // characters after the marker.
  for (uint32_t i = 0; i + 4 <= data.Length(); i += 4) {
    char* word = words + made;
    word[0] = ',';
    word[1] = '0';
    word[2] = 'x';
    for (int k = 0; k < 4; ++k) {
      word[3 + 2 * k] = kHexDigits[bytes[i + k] >> 4];
      word[4 + 2 * k] = kHexDigits[bytes[i + k] & 15];
    }
    made += kWordLength;
    if (made == sizeof words) {
      out.Append(std::string_view(words, made));
      made = 0;
    }
  }
  // Hands on the last words gathered, which may be none.
  out.Append(std::string_view(words, made));
}

// The same encryption returned as a CLV_String, for callers that do not write into a builder.
CLV_String CLV_GenerateHTML::Encrypt(const CLV_String& text) const {
  CLV_TextBuilder out;
  Encrypt(text.AsStringView(), out);
  return out.ToString();
}

void CLV_GenerateHTML::Base64Encode(std::span<const uint8_t> bytes, CLV_TextBuilder& out) {
  CLV_HTMLText::Base64Encode(bytes, out);
}

// Positions are cut into pages of at most size entries, or of any number when size is negative.
// For example, 250 entries grouped by title with size 100 give pages of 100, 100 and 50, each
// labelled byTitle with the range of its first and last titles. Each category forms its own group,
// and only a category that had to be split gets ranges in its labels.
std::unique_ptr<CLV_Array<CLV_OneIndex>> CLV_GenerateHTML::DataGroupingIndices(
    int32_t grouping, const CLV_Array<CLV_PasswordData>& entries, int32_t size) const {
  if (grouping != kLVGroupByTitle && grouping != kLVGroupByCategory)
    LV_THROW_CODE(kLVErrorExportUnknownGrouping, "CLV_GenerateHTML::DataGroupingIndices");
  // A size of 0 would never finish a page.
  if (size == 0) LV_THROW_CODE(kLVErrorExportEntriesPerFileZero, "CLV_GenerateHTML::DataGroupingIndices");
  const bool unlimited = size < 0;

  // The entries' positions stably sorted by title, and for the categories then stably by
  // category, each group's pages cut from them in that order.
  const std::vector<uint32_t> order =
      OrderOfComparators(entries, grouping == kLVGroupByTitle ? kLVSortTitle : kLVSortCategory);
  std::vector<std::vector<uint32_t>> groups;
  // By title there is one group, even when entries is empty. It then yields one empty page,
  // labelled byTitleAll.
  if (grouping == kLVGroupByTitle) {
    groups.emplace_back(order);
  } else {
    // Categories are sorted, so equal ones are adjacent, and a new group starts wherever the
    // category differs from the one before.
    for (size_t i = 0; i < order.size(); ++i) {
      if (i == 0 || entries[order[i]]->Category().Compare(entries[order[i - 1]]->Category()) != 0)
        groups.emplace_back();
      groups.back().push_back(order[i]);
    }
  }

  std::vector<std::vector<uint32_t>> pages;
  std::set<std::string> splitCategories;
  for (auto& group : groups) {
    size_t first = 0;
    if (!unlimited) {
      // A group of exactly size entries stays one page, because only a larger remainder is cut
      // again.
      while (group.size() - first > static_cast<size_t>(size)) {
        pages.emplace_back(group.begin() + static_cast<ptrdiff_t>(first),
                           group.begin() + static_cast<ptrdiff_t>(first + size));
        first += static_cast<size_t>(size);
        // The set keeps each split category once, however many pages it is cut into.
        if (grouping == kLVGroupByCategory)
          splitCategories.insert(entries[group.front()]->Category().ToStdString());
      }
    }
    // The remainder is always at most size entries here, or the whole group when size is
    // unlimited.
    pages.emplace_back(group.begin() + static_cast<ptrdiff_t>(first), group.end());
  }

  // For example, a page from "Bank" to "Mail" gives "Ban-Mai". An empty page gives an empty range.
  const auto range = [&entries](const std::vector<uint32_t>& page) {
    std::string text;
    if (page.empty()) return text;
    text += FirstCharacters(entries[page.front()]->Title(), 3);
    text += '-';
    text += FirstCharacters(entries[page.back()]->Title(), 3);
    return text;
  };
  auto indexes = std::make_unique<CLV_Array<CLV_OneIndex>>();
  for (const auto& page : pages) {
    std::string label;
    if (grouping == kLVGroupByTitle) {
      label = pages.size() == 1 ? options_.byTitleAll.ToStdString()
                                : options_.byTitle.ToStdString() + " (" + range(page) + ")";
    } else {
      // A category page is never empty: each group was started by an entry, and a group's last
      // page holds what is left after cuts made only while more than size remained.
      const CLV_String& category = entries[page.front()]->Category();
      label = category.IsEmpty() ? options_.noCategory.ToStdString() : category.ToStdString();
      // A split category's pages carry their ranges, and any other category gets options_.all
      // appended to its name.
      label += splitCategories.contains(category.ToStdString()) ? " (" + range(page) + ")"
                                                                : options_.all.ToStdString();
    }
    auto index = std::make_unique<CLV_OneIndex>(CLV_String(label));
    for (const uint32_t position : page) index->AddPosition(static_cast<int>(position));
    indexes->AddObject(std::move(index));
  }
  return indexes;
}

// The fraction is done / total. A total of 0 counts as finished, so there is no division by zero.
void CLV_GenerateHTML::Step(uint32_t done, uint32_t total) const {
  CLV_ProgressRecord progress;
  progress.fractionDone = total == 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
  progress.cancel = false;
  if (progress_) progress_(progress);
  // The callback may set cancel, and the page being made then ends with kLVErrorCancelledOrLoop.
  if (progress.cancel) LV_THROW_CODE(kLVErrorCancelledOrLoop, "CLV_GenerateHTML::StreamOnePage");
}

// Fills the secret part of one record in clear into out. It uses the pattern variant that matches
// which fields are empty, then removes the template's line feeds.
void CLV_GenerateHTML::FillSecret(RecordPattern& recordPattern, std::span<const CLV_TagValue> tags,
                                  const CLV_EntryTitles& titles, const CLV_PasswordData& entry,
                                  CLV_TextBuilder& out) const {
  RecordPattern::FieldTexts& texts = recordPattern.ScratchSpace().fields;
  texts.Clear();
  const auto escape = [](const CLV_String& text, CLV_TextBuilder& escaped) {
    CLV_HTMLText::EscapeHTML(View(text), escaped);
  };
  escape(entry.URL(), texts.url);
  // Both calls use texts.resolved, and the user name is escaped before the password call reuses
  // it.
  escape(LVResolvedForExport(entry, true, titles, texts.resolved), texts.user);
  escape(LVResolvedForExport(entry, false, titles, texts.resolved), texts.pass);
  // Digits are marked in the already escaped password, so the markup it adds is not escaped.
  if (options_.colorDigits) CLV_HTMLText::ColorDigits(texts.pass.View(), texts.marked);
  const CLV_TextBuilder& pass = options_.colorDigits ? texts.marked : texts.pass;
  escape(entry.Category(), texts.category);
  escape(entry.Browser(), texts.browser);
  escape(entry.Notes(), texts.notes);
  escape(entry.Title(), texts.title);
  // An entry's own label is used when it has one, and otherwise the export's default label.
  escape(entry.UserNameLabel().IsEmpty() ? options_.userNameLabel : entry.UserNameLabel(), texts.userLabel);
  escape(entry.PasswordLabel().IsEmpty() ? options_.passwordLabel : entry.PasswordLabel(), texts.passLabel);
  escape(CLV_System::FormatDate(entry.Accessed(), 0), texts.accessed);
  escape(CLV_System::FormatDate(entry.Modified(), 0), texts.modified);
  CLV_HTMLText::EncodeURLForHref(View(entry.URL()), texts.urlEncoded);

  // The conditional sections go first, on the pattern alone; then every value (the page's, the
  // record's and the entry's) is put in with one pass, so that no value is ever read as a tag.
  const uint32_t emptyBits = (texts.url.IsEmpty() ? 1u : 0u) | (texts.user.IsEmpty() ? 2u : 0u) |
                             (pass.IsEmpty() ? 4u : 0u) | (texts.category.IsEmpty() ? 8u : 0u) |
                             (texts.browser.IsEmpty() ? 16u : 0u) | (texts.notes.IsEmpty() ? 32u : 0u);
  const std::string_view pattern = recordPattern.SecretFor(emptyBits);
  // The page's tags and the record's index come first and the entry's values follow, all filled in
  // one pass.
  std::vector<CLV_TagValue> values(tags.begin(), tags.end());
  values.insert(values.end(), {{"[#TITLE#]", texts.title.View()},
                               {"[#USERNAME_LABEL#]", texts.userLabel.View()},
                               {"[#PASSWORD_LABEL#]", texts.passLabel.View()},
                               {"[#ACCSSED_DATE#]", texts.accessed.View()},
                               {"[#MODIFIED_DATE#]", texts.modified.View()},
                               {"[#URL_ENCODED#]", texts.urlEncoded.View()},
                               {"[#URL#]", texts.url.View()},
                               {"[#USERNAME#]", texts.user.View()},
                               {"[#PASSWORD#]", pass.View()},
                               {"[#CATEGORY#]", texts.category.View()},
                               {"[#BROWSER#]", texts.browser.View()},
                               {"[#NOTES#]", texts.notes.View()}});
  CLV_TextBuilder& filled = recordPattern.ScratchSpace().filled;
  filled.Clear();
  CLV_TemplateText::Fill(pattern, values, filled);
  // Line feeds of the template go; escaped values hold none.
  const std::string_view text = filled.View();
  size_t copied = 0;
  // For example, "a\nb\n" gives "ab".
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', copied)) {
    out.Append(text.substr(copied, at - copied));
    copied = at + 1;
  }
  out.Append(text.substr(copied));
}

// The part before the secret and the part after it are filled in clear. The secret part is filled
// into the clear scratch and goes into the record only in encrypted form. A pattern without a
// secret part is filled whole.
void CLV_GenerateHTML::AppendRecord(RecordPattern& recordPattern, std::span<const CLV_TagValue> pageTags,
                                    const CLV_EntryTitles& titles, const CLV_PasswordData& entry,
                                    uint32_t position, CLV_TextBuilder& out) const {
  const std::string index = std::to_string(position);
  std::vector<CLV_TagValue> tags(pageTags.begin(), pageTags.end());
  // The same number names the record in the indexes' lists, since StreamOnePage passes each
  // entry's place in the page.
  tags.push_back({"[#INDEX#]", index});
  const std::string_view pattern = recordPattern.Pattern();
  CLV_TextBuilder& record = recordPattern.ScratchSpace().record;
  record.Clear();
  const CLV_TemplateSpan& secret = recordPattern.Secret();
  if (!secret.found) {
    CLV_TemplateText::Fill(pattern, tags, record);
  } else {
    CLV_TemplateText::Fill(pattern.substr(0, secret.start), tags, record);
    CLV_TextBuilder& clear = recordPattern.ScratchSpace().clear;
    clear.Clear();
    FillSecret(recordPattern, tags, titles, entry, clear);
    // The clear text stays in the scratch space, which the next record clears again.
    Encrypt(clear.View(), record);
    CLV_TemplateText::Fill(pattern.substr(secret.end), tags, record);
  }
  // Each record starts on a new line of the page, and the record's own line feeds are left to
  // CompactLines.
  out.Append('\n');
  CLV_HTMLText::CompactLines(record.View(), out);
}

// Writes one filled copy of the index pattern for each index, as a piece of its own. The two slots
// after the page tags are refilled for each index.
void CLV_GenerateHTML::StreamIndexes(const CLV_Array<CLV_OneIndex>& indexes, std::string_view indexPattern,
                                     std::span<const CLV_TagValue> pageTags, uint32_t& done, uint32_t total,
                                     PageOutput& out) const {
  std::vector<CLV_TagValue> tags(pageTags.begin(), pageTags.end());
  tags.resize(pageTags.size() + 2);
  for (uint32_t i = 0; i < indexes.Count(); ++i) {
    Step(done++, total);
    std::string list;
    // Lists the page's record numbers, for example "0, 4, 7". These match the [#INDEX#] values
    // AppendRecord gave those records.
    for (const CLV_Value<int>* position : indexes[i]->Positions()) {
      if (!list.empty()) list += ", ";
      list += std::to_string(position->Value());
    }
    const std::string index = std::to_string(i);
    tags[pageTags.size()] = {"[#INDEX#]", index};
    tags[pageTags.size() + 1] = {"[#LIST_OF_RECORDS#]", list};
    WritePiece(indexPattern, tags, out.Text());
    out.PieceDone();
  }
}

// The part before the items and the part after them are filled once. The items section is filled
// once for each index. The whole menu is compacted, encrypted as one text, and only the ciphertext
// goes on the page.
void CLV_GenerateHTML::StreamSecretMenu(const CLV_Array<CLV_OneIndex>& indexes, std::string_view menuBlock,
                                        std::span<const CLV_TagValue> pageTags, uint32_t& done,
                                        uint32_t total, CLV_TextBuilder& out) const {
  const CLV_TemplateSpan items =
      CLV_TemplateText::Span(menuBlock, "[#BEGIN_ITEMS#]", "[#END_ITEMS#]", "CLV_String::ReplaceBetween");
  CLV_TextBuilder menu(menuBlock.size() + 256);
  // A menu without an items section is filled whole with the page tags. The loop below then only
  // steps the progress.
  CLV_TemplateText::Fill(items.found ? menuBlock.substr(0, items.start) : menuBlock, pageTags, menu);
  std::vector<CLV_TagValue> tags(pageTags.begin(), pageTags.end());
  tags.resize(pageTags.size() + 2);
  for (uint32_t i = 0; i < indexes.Count(); ++i) {
    Step(done++, total);
    const std::string index = std::to_string(i);
    // Labels hold wallet text such as a category, so they are escaped before they enter the menu.
    const CLV_TextBuilder title = Escaped(View(indexes[i]->Label()));
    tags[pageTags.size()] = {"[#INDEX#]", index};
    tags[pageTags.size() + 1] = {"[#TITLE#]", title.View()};
    if (items.found) CLV_TemplateText::Fill(items.inner, tags, menu);
  }
  if (items.found) CLV_TemplateText::Fill(menuBlock.substr(items.end), pageTags, menu);
  CLV_TextBuilder encryptedMenu;
  Encrypt(Compacted(menu.View()).View(), encryptedMenu);
  CLV_HTMLText::CompactLines(encryptedMenu.View(), out);
}

// The whole page goes into out, with no pieces handed on.
void CLV_GenerateHTML::StreamOnePage(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label,
                                     CLV_TextBuilder& out) {
  PageOutput whole(out);
  StreamOnePage(entries, label, whole);
}

void CLV_GenerateHTML::StreamOnePage(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label,
                                     CLV_TextSink& out) {
  PageOutput pieces(out);
  StreamOnePage(entries, label, pieces);
  // Hands the sink the page's last piece, which PieceDone held back because it was smaller than a
  // piece.
  pieces.Finish();
}

// Streams one page with every entry of the document.
void CLV_GenerateHTML::StreamPage(CLV_TextSink& out) {
  if (!document_.Cipher().IsReady()) LV_THROW_CODE(kLVErrorExportNoKey, "CLV_GenerateHTML::GeneratePages");
  // The one group of GeneratePagesForEntries without a limit: every entry, in title order.
  const CLV_Array<CLV_PasswordData>& all = document_.AllEntries();
  const auto groups = DataGroupingIndices(kLVGroupByTitle, all, -1);
  // Grouping by title without a limit always gives exactly one group, even for a document without
  // entries, so index 0 exists.
  const CLV_OneIndex& group = *(*groups)[0];
  StreamOnePage(*EntriesAt(all, group), group.Label(), out);
}

// The indexes are the title groups and then the category groups, each cut to entriesPerIndex. They
// serve as the page's lists and its menu.
void CLV_GenerateHTML::StreamOnePage(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label,
                                     PageOutput& out) {
  // Two dates for every entry, all in the zone the page started in.
  const LVDateFormattingRun dates;
  auto indexes = DataGroupingIndices(kLVGroupByTitle, entries, options_.entriesPerIndex);
  indexes->AddObjectsFromArray(*DataGroupingIndices(kLVGroupByCategory, entries, options_.entriesPerIndex));
  // Each entry is one step, and each index is two steps: once in the indexes and once in the menu.
  // For example, 30 entries and 3 indexes make 36 steps.
  const uint32_t total = entries.Count() + 2 * indexes->Count();
  uint32_t done = 0;

  // Page-wide tags.
  std::string fileName = std::filesystem::path(document_.Path().ToStdString()).stem().string();
  if (!fileName.empty()) fileName += ':';
  fileName += label.ToStdString();
  const CLV_TextBuilder escapedName = Escaped(fileName);
  const CLV_TextBuilder version = Escaped(View(options_.versionText));
  const CLV_TextBuilder exportDate = Escaped(View(CLV_System::FormatDate(exportTime_, 1)));
  const std::string recordCount = std::to_string(entries.Count());
  const StyleValues style = Style();
  // A timeout below one second is replaced by 120 seconds.
  const std::string timeout = std::to_string(options_.timeoutSeconds >= 1 ? options_.timeoutSeconds : 120);
  CLV_TextBuilder hash;
  // The check text is encrypted once per page and put into every place the template names
  // [#HASH#].
  Encrypt(kCheckText, hash);
  const std::string itemsCount = std::to_string(indexes->Count());
  std::vector<CLV_TagValue> pageTags = {{"[#FILE_NAME#]", escapedName.View()},
                                        {"[#LV_VERSION#]", version.View()},
                                        {"[#EXPORT_DATE#]", exportDate.View()},
                                        {"[#RECORD_COUNT#]", recordCount}};
  for (const CLV_TagValue& tag : style.Tags()) pageTags.push_back(tag);
  pageTags.insert(pageTags.end(), {{"[#TIMEOUT_IN_SECONDS#]", timeout},
                                   {"[#HASH#]", hash.View()},
                                   {"[#CHAR_SET#]", "utf-8"},
                                   {"[#ITEMS_COUNT#]", itemsCount}});
  // Framing the template with [#BEGIN_FILE#] and [#END_FILE#] lets the first and last sections be
  // cut by Between like the others.
  CLV_TextBuilder wrapped(pageTemplate_.Length() + 32);
  wrapped.Append("[#BEGIN_FILE#]");
  wrapped.Append(View(pageTemplate_));
  wrapped.Append("[#END_FILE#]");
  const std::string_view page = wrapped.View();

  // The template is cut into its sections first and every piece is filled once, so that no value
  // (a wallet's file name, a category in a page's label) can stand for a section tag.
  const auto writePiece = [&out](std::string_view piece, std::span<const CLV_TagValue> tags) {
    WritePiece(piece, tags, out.Text());
    out.PieceDone();
  };
  const auto section = [page](std::string_view startTag, std::string_view endTag) {
    return CLV_TemplateText::Between(page, startTag, endTag);
  };

  writePiece(section("[#BEGIN_FILE#]", "[#BEGIN_RECORDS#]"), pageTags);

  // The record pattern views text inside wrapped, which lives until this method returns.
  RecordPattern recordPattern(section("[#BEGIN_RECORDS#]", "[#END_RECORDS#]"));
  const CLV_EntryTitles titles(document_);
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    Step(done++, total);
    AppendRecord(recordPattern, pageTags, titles, *entries[i], i, out.Text());
    out.PieceDone();
  }

  writePiece(section("[#END_RECORDS#]", "[#BEGIN_INDEXES#]"), pageTags);

  StreamIndexes(*indexes, section("[#BEGIN_INDEXES#]", "[#END_INDEXES#]"), pageTags, done, total, out);

  writePiece(section("[#END_INDEXES#]", "[#BEGIN_SECRET_MENUS#]"), pageTags);

  // The menu is written straight into the page text, and PieceDone then lets the output hand it on
  // with the rest.
  StreamSecretMenu(*indexes, section("[#BEGIN_SECRET_MENUS#]", "[#END_SECRET_MENUS#]"), pageTags, done, total,
                   out.Text());
  out.PieceDone();

  writePiece(section("[#END_SECRET_MENUS#]", "[#END_FILE#]"), pageTags);
}

// Makes every page whole in memory. A negative entriesPerFile gives only the single title page,
// while a positive one adds the category pages.
std::unique_ptr<CLV_Array<CLV_GeneratedResult>> CLV_GenerateHTML::GeneratePagesForEntries(
    const CLV_Array<CLV_PasswordData>& entries) {
  if (options_.entriesPerFile == 0)
    LV_THROW_CODE(kLVErrorExportEntriesPerFileZero, "CLV_GenerateHTML::GeneratePagesForEntries");
  auto groups = DataGroupingIndices(kLVGroupByTitle, entries, options_.entriesPerFile);
  if (options_.entriesPerFile > 0)
    groups->AddObjectsFromArray(*DataGroupingIndices(kLVGroupByCategory, entries, options_.entriesPerFile));
  auto results = std::make_unique<CLV_Array<CLV_GeneratedResult>>();
  for (const CLV_OneIndex* group : *groups) {
    const auto pageEntries = EntriesAt(entries, *group);
    CLV_TextBuilder page;
    // A fresh builder for each page, so a page's result holds only its own text.
    StreamOnePage(*pageEntries, group->Label(), page);
    results->AddObject(std::make_unique<CLV_GeneratedResult>(group->Label(), page.ToString()));
  }
  return results;
}

// Lists the pages as "0.html", "1.html" and so on, the names PagesToWrite gives them, each with
// its escaped label.
void CLV_GenerateHTML::WriteFileList(const std::vector<CLV_String>& labels, CLV_TextSink& out) const {
  // The style tags go into the template first, so that a page's name is never read as a tag.
  const StyleValues style = Style();
  const auto styleTags = style.Tags();
  CLV_TextBuilder styled(fileList_.Length() + 64);
  CLV_TemplateText::Fill(View(fileList_), styleTags, styled);
  const std::string_view pattern =
      CLV_TemplateText::Between(styled.View(), "[#BEGIN_FILES#]", "[#END_FILES#]");
  CLV_TextBuilder list;
  for (size_t k = 0; k < labels.size(); ++k) {
    const std::string htmlName = std::to_string(k) + ".html";
    const CLV_TextBuilder label = Escaped(View(labels[k]));
    CLV_TemplateText::Fill(pattern, {{"[#LV_HTML_NAME#]", htmlName}, {"[#LV_FILE_NAME#]", label.View()}},
                           list);
  }
  CLV_TextBuilder text(styled.Length() + list.Length());
  // The block between the file tags, tags included, is replaced by the list built above.
  CLV_TemplateText::ReplaceBetween(styled.View(), "[#BEGIN_FILES#]", "[#END_FILES#]", list.View(), text);
  out.Write(text.View());
}

// Writes the page as a data address. The prefix goes to out as is, and the page passes through a
// base64 sink.
void CLV_GenerateHTML::WriteDataAddress(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label,
                                        CLV_TextSink& out) {
  out.Write("data:text/html;charset=utf-8;base64,");
  CLV_Base64Sink address(out);
  StreamOnePage(entries, label, address);
  // Hands on what the base64 sink still holds after the page's last piece.
  address.Finish();
}

// Between occurrences of the address tag, each part of the wrapper is filled with the title on its
// own, so a title is never read as the address tag. Each occurrence makes and encrypts the whole
// page again: a wrapper that names the address twice makes the page twice.
void CLV_GenerateHTML::WriteLinkPage(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label,
                                     CLV_TextSink& out) {
  // The wrapper filled as one pass over it would fill it, the address made in its place each
  // time it is named instead of held for the next: the template names it twice.
  constexpr std::string_view kAddressTag = "[#GIANT_URL#]";
  const CLV_TextBuilder title = Escaped(View(label));
  const std::string_view wrapper = View(linkWrapper_);
  const auto writeFilled = [&out, &title](std::string_view part) {
    CLV_TextBuilder filled(part.size() + 64);
    CLV_TemplateText::Fill(part, {{"[#TITLE#]", title.View()}}, filled);
    out.Write(filled.View());
  };
  size_t copied = 0;
  // Each search starts after the last tag copied, so text written into the page is never searched.
  for (size_t at = CLV_TemplateText::Find(wrapper, kAddressTag); at != CLV_TemplateText::kNotFound;
       at = CLV_TemplateText::Find(wrapper, kAddressTag, copied)) {
    writeFilled(wrapper.substr(copied, at - copied));
    WriteDataAddress(entries, label, out);
    copied = at + kAddressTag.size();
  }
  writeFilled(wrapper.substr(copied));
}

// Any kind other than the data address and the link wrapper writes the plain page.
void CLV_GenerateHTML::WriteGroupPage(const CLV_OneIndex& group, int32_t kind, CLV_TextSink& out) {
  const auto entries = EntriesAt(document_.AllEntries(), group);
  if (kind == kLVHTMLDataAddress) {
    WriteDataAddress(*entries, group.Label(), out);
  } else if (kind == kLVHTMLLinkWrapper) {
    WriteLinkPage(*entries, group.Label(), out);
  } else {
    StreamOnePage(*entries, group.Label(), out);
  }
}

// Returns one deferred writer per group. Each captures the shared groups so that its group stays
// alive, and also captures this, so the generator must outlive the pages. The pages are written
// only when each writer is called.
std::vector<CLV_PageToWrite> CLV_GenerateHTML::PagesToWrite(int32_t kind) {
  if (!document_.Cipher().IsReady()) LV_THROW_CODE(kLVErrorExportNoKey, "CLV_GenerateHTML::GeneratePages");
  if (options_.entriesPerFile == 0)
    LV_THROW_CODE(kLVErrorExportEntriesPerFileZero, "CLV_GenerateHTML::GeneratePagesForEntries");
  // The groups of GeneratePagesForEntries: by title, and by category when pages are limited.
  const CLV_Array<CLV_PasswordData>& all = document_.AllEntries();
  std::shared_ptr<CLV_Array<CLV_OneIndex>> groups =
      DataGroupingIndices(kLVGroupByTitle, all, options_.entriesPerFile);
  if (options_.entriesPerFile > 0)
    groups->AddObjectsFromArray(*DataGroupingIndices(kLVGroupByCategory, all, options_.entriesPerFile));
  std::vector<CLV_PageToWrite> pages;
  for (const CLV_OneIndex* group : *groups) {
    pages.push_back({group->Label(),
                     [this, groups, group, kind](CLV_TextSink& out) { WriteGroupPage(*group, kind, out); }});
  }
  // Kinds without a list keep the groups' labels as their names.
  if (kind != kLVHTMLPagesAndList) return pages;
  // A single page is the list itself; more pages are named by number and listed last.
  if (pages.size() == 1) {
    pages[0].name = CLV_String("index");
    return pages;
  }
  std::vector<CLV_String> labels;
  // Labels are taken before renaming. For example, three pages become "0", "1" and "2", followed
  // by the list named "index".
  for (size_t k = 0; k < pages.size(); ++k) {
    labels.push_back(pages[k].name);
    pages[k].name = CLV_String(std::to_string(k));
  }
  pages.push_back({CLV_String("index"),
                   [this, labels = std::move(labels)](CLV_TextSink& out) { WriteFileList(labels, out); }});
  return pages;
}

// Each page is written through a sink into a builder of its own, so the whole text of every page
// is held in memory at once.
std::unique_ptr<CLV_Array<CLV_GeneratedResult>> CLV_GenerateHTML::GeneratePages(int32_t kind) {
  auto results = std::make_unique<CLV_Array<CLV_GeneratedResult>>();
  for (const CLV_PageToWrite& page : PagesToWrite(kind)) {
    CLV_TextBuilder text;
    CLV_TextBuilderSink whole(text);
    page.write(whole);
    results->AddObject(std::make_unique<CLV_GeneratedResult>(page.name, text.ToString()));
  }
  return results;
}
