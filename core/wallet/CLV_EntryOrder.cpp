#include "wallet/CLV_EntryOrder.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "runtime/CLV_MemoryBlock.h"

namespace {

bool IsTextField(int32_t field) {
  return field >= kLVSortTitle && field <= kLVSortPassword;
}

const CLV_String& SortText(const CLV_PasswordData& entry, int32_t field) {
  switch (field) {
    case kLVSortURL:
      return entry.URL();
    case kLVSortUserName:
      return entry.UserName();
    case kLVSortCategory:
      return entry.Category();
    case kLVSortPassword:
      return entry.Password();
    default:
      return entry.Title();
  }
}

bool HoldsNul(const CLV_String& text) {
  return !text.IsEmpty() && std::memchr(text.Bytes(), 0, text.Length()) != nullptr;
}

// Whether the case-insensitive comparisons of this entry's title and field are a proper
// ordering (see the header). Entries kept encrypted compare by exact UUID and category, which
// always is one.
bool ComparesProperly(const CLV_PasswordData& entry, int32_t field) {
  if (entry.KeepsEncrypted()) return true;
  if (HoldsNul(entry.Title())) return false;
  return !IsTextField(field) || !HoldsNul(SortText(entry, field));
}

// One entry's key in a sort: a text's first eight folded UTF-16 units packed into two numbers so
// that comparing the numbers compares the units (most comparisons of distinct texts end here,
// without leaving the record: titles often share a first word of four letters), where the whole
// folded text lies in the units block, and the tie-breaker. A date key is its value in head, with
// no units.
struct SortRecord {
  uint64_t head = 0;
  uint64_t head2 = 0;  // units five to eight
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t tie = 0;
};

constexpr uint32_t kHeadUnits = 4;  // in each of head and head2

// How many entries ahead a pass over the list asks for an entry's fields, and half of it for a
// text's bytes.
constexpr uint32_t kAhead = 16;

uint16_t FoldAZ(uint16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<uint16_t>(unit + 32) : unit;
}

// The keys of one field for the whole list, in two blocks of the core's memory (wiped when
// released): the folded units of every text one after the other, and one record per entry.
class SortKeys {
 public:
  // tieOf(i) is the tie-breaker of entry i. Returns false when a text holds a NUL.
  template <class TieOf>
  bool Build(const CLV_Array<CLV_PasswordData>& list, int32_t field, TieOf tieOf) {
    if (IsTextField(field)) {
      return BuildTexts(
          list.Count(),
          [&](uint32_t i) -> const CLV_String& { return SortText(*list.ObjectAtIndex(i), field); }, tieOf);
    }
    const uint32_t n = list.Count();
    if (!MakeRecords(n)) return false;
    SortRecord* records = records_.Items();
    for (uint32_t i = 0; i < n; ++i) {
      const CLV_PasswordData& entry = *list.ObjectAtIndex(i);
      records[i].head = field == kLVSortModified ? entry.Modified() : entry.Accessed();
      records[i].tie = tieOf(i);
    }
    return true;
  }

  // The keys of n texts, textOf(i) being text i.
  template <class TextOf, class TieOf>
  bool BuildTexts(uint32_t n, TextOf textOf, TieOf tieOf) {
    if (!MakeRecords(n)) return false;
    SortRecord* records = records_.Items();
    // A text of b UTF-8 bytes has at most b UTF-16 units (a replaced invalid byte gives one).
    // The entries lie all over memory (a sorted list visits them in no order of their
    // addresses), and so do the texts' bytes: both passes ask for them some entries ahead, so
    // that a large wallet's pass does not wait on memory for every entry in turn.
    uint64_t bound = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(&textOf(i + kAhead));
      bound += textOf(i).Length();
    }
    if (bound * 2 > 0xFFFFFF00u) return false;
    units_ = CLV_WideBlock(static_cast<uint32_t>(bound * 2));
    uint16_t* units = units_.Items();
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (i + 2 * kAhead < n) __builtin_prefetch(&textOf(i + 2 * kAhead));
      if (i + kAhead < n) __builtin_prefetch(textOf(i + kAhead).Bytes());
      const CLV_String& text = textOf(i);
      SortRecord& record = records[i];
      record.offset = used;
      record.tie = tieOf(i);
      const std::string_view bytes = text.AsStringView();
      if (std::all_of(bytes.begin(), bytes.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // An ASCII byte is its own UTF-16 unit.
        for (char c : bytes) units[used++] = FoldAZ(static_cast<unsigned char>(c));
      } else {
        const CLV_WideBlock wide = text.Utf16();
        for (uint32_t k = 0; k < wide.ItemCount(); ++k) units[used++] = FoldAZ(wide.Items()[k]);
      }
      record.length = used - record.offset;
      if (std::find(units + record.offset, units + used, 0) != units + used) return false;
      for (uint32_t k = 0; k < kHeadUnits; ++k) {
        record.head = (record.head << 16) | (k < record.length ? units[record.offset + k] : 0u);
        const uint32_t second = kHeadUnits + k;
        record.head2 = (record.head2 << 16) | (second < record.length ? units[record.offset + second] : 0u);
      }
    }
    return true;
  }

  // Sorts the records by key in the direction given, equal keys by ascending tie-breaker.
  void Sort(bool text, bool descending) {
    SortRecord* records = records_.Items();
    const uint16_t* units = units_.Items();
    const auto compareKeys = [text, units](const SortRecord& a, const SortRecord& b) -> int {
      if (!text) return a.head < b.head ? -1 : (a.head > b.head ? 1 : 0);
      // Empty texts order after all others.
      if (a.length == 0 || b.length == 0) return (a.length == 0 ? 1 : 0) - (b.length == 0 ? 1 : 0);
      if (a.head != b.head) return a.head < b.head ? -1 : 1;
      if (a.head2 != b.head2) return a.head2 < b.head2 ? -1 : 1;
      // The heads matched, so the first units (as many as both have, up to eight) are equal.
      const uint32_t common = std::min(a.length, b.length);
      for (uint32_t k = std::min(common, 2 * kHeadUnits); k < common; ++k) {
        const uint16_t x = units[a.offset + k];
        const uint16_t y = units[b.offset + k];
        if (x != y) return x < y ? -1 : 1;
      }
      // A proper prefix orders first (no text here holds a zero unit).
      return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
    };
    std::sort(records, records + records_.ItemCount(), [&](const SortRecord& a, const SortRecord& b) {
      const int order = compareKeys(a, b);
      if (order != 0) return descending ? order > 0 : order < 0;
      return a.tie < b.tie;
    });
  }

  std::span<const SortRecord> Records() const { return {records_.Items(), records_.ItemCount()}; }

 private:
  bool MakeRecords(uint32_t n) {
    // A memory block holds at most 4 GiB; lists beyond that keep the comparators' sort.
    if (static_cast<uint64_t>(n) * sizeof(SortRecord) > 0xFFFFFF00u) return false;
    records_ = CLV_PodBlock<SortRecord>(n * static_cast<uint32_t>(sizeof(SortRecord)));
    return true;
  }

  CLV_WideBlock units_;
  CLV_PodBlock<SortRecord> records_;
};

}  // namespace

bool LVEntriesInSortOrder(const CLV_Array<CLV_PasswordData>& list, int32_t field, bool descending) {
  const uint32_t n = list.Count();
  if (n < 2) return true;
  if (!ComparesProperly(*list.ObjectAtIndex(0), field)) return false;
  for (uint32_t i = 1; i < n; ++i) {
    const CLV_PasswordData& before = *list.ObjectAtIndex(i - 1);
    const CLV_PasswordData& after = *list.ObjectAtIndex(i);
    if (!ComparesProperly(after, field)) return false;
    int32_t order = before.Compare(after, field, descending);
    if (order == 0 && field != kLVSortTitle) order = before.Compare(after, kLVSortTitle, descending);
    if (order > 0) return false;
  }
  return true;
}

std::optional<std::vector<uint32_t>> LVSortedPositions(const CLV_Array<CLV_PasswordData>& list, int32_t field,
                                                       bool descending) {
  if (field < kLVSortTitle || field > kLVSortAccessed) return std::nullopt;
  for (const CLV_PasswordData* entry : list) {
    if (entry->KeepsEncrypted()) return std::nullopt;
  }
  return LVSortedPositionsOfDecrypted(list, field, descending);
}

std::optional<std::vector<uint32_t>> LVSortedPositionsOfDecrypted(const CLV_Array<CLV_PasswordData>& list,
                                                                  int32_t field, bool descending) {
  if (field < kLVSortTitle || field > kLVSortAccessed) return std::nullopt;
  const uint32_t n = list.Count();
  std::vector<uint32_t> byTitle(n);
  {
    SortKeys titles;
    if (!titles.Build(list, kLVSortTitle, [](uint32_t i) { return i; })) return std::nullopt;
    titles.Sort(true, descending);
    const std::span<const SortRecord> records = titles.Records();
    for (uint32_t place = 0; place < n; ++place) byTitle[place] = records[place].tie;
  }
  if (field == kLVSortTitle) return byTitle;
  // Equal field keys keep the title sort's order: the tie-breaker is the place in it.
  std::vector<uint32_t> titlePlace(n);
  for (uint32_t place = 0; place < n; ++place) titlePlace[byTitle[place]] = place;
  SortKeys keys;
  if (!keys.Build(list, field, [&](uint32_t i) { return titlePlace[i]; })) return std::nullopt;
  keys.Sort(IsTextField(field), descending);
  std::vector<uint32_t> positions(n);
  const std::span<const SortRecord> records = keys.Records();
  for (uint32_t place = 0; place < n; ++place) positions[place] = byTitle[records[place].tie];
  return positions;
}

std::optional<std::vector<uint32_t>> LVSortedTextPositions(const CLV_Array<CLV_String>& texts) {
  SortKeys keys;
  if (!keys.BuildTexts(
          texts.Count(), [&](uint32_t i) -> const CLV_String& { return *texts.ObjectAtIndex(i); },
          [](uint32_t i) { return i; })) {
    return std::nullopt;
  }
  keys.Sort(true, false);
  std::vector<uint32_t> positions;
  positions.reserve(texts.Count());
  for (const SortRecord& record : keys.Records()) positions.push_back(record.tie);
  return positions;
}
