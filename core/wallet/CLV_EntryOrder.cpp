#include "wallet/CLV_EntryOrder.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>

#include "runtime/CLV_MemoryBlock.h"
#include "wallet/CLV_EntryListStamp.h"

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

// Whether CLV_PasswordData::Compare answers for the two entries rather than raising an error.
bool CompareRaisesNoError(const CLV_PasswordData& a, const CLV_PasswordData& b, int32_t field) {
  if (a.KeepsEncrypted() != b.KeepsEncrypted()) return false;
  return a.KeepsEncrypted() || (field >= kLVSortTitle && field <= kLVSortAccessed);
}

// Whether after may follow before in the sorted list: by the field, then by the title.
bool MayFollow(const CLV_PasswordData& before, const CLV_PasswordData& after, int32_t field,
               bool descending) {
  int32_t order = before.Compare(after, field, descending);
  if (order == 0 && field != kLVSortTitle) order = before.Compare(after, kLVSortTitle, descending);
  return order <= 0;
}

// One entry's key in a sort: a text's first folded UTF-16 units packed into two numbers so that
// comparing the numbers compares the units (most comparisons of distinct texts end here, without
// leaving the record: titles often share a first word of four letters), where the whole folded
// text lies in the units block, and the tie-breaker. The numbers hold eight units of 16 bits, or
// sixteen of 8 bits when no unit of any text of the sort is above 0xFF (a large wallet's titles
// share their first eight units by the dozen: "mail 123" of "mail 123456", and a comparison
// that leaves the record reads the units block at some far place). A date key is its value in
// head, with no units.
struct SortRecord {
  uint64_t head = 0;
  uint64_t head2 = 0;  // the units after those of head
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t tie = 0;
};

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
    }
    const bool narrow = std::all_of(units, units + used, [](uint16_t unit) { return unit <= 0xFF; });
    unitBits_ = narrow ? 8 : 16;
    headUnits_ = 64 / unitBits_;
    for (uint32_t i = 0; i < n; ++i) {
      SortRecord& record = records[i];
      for (uint32_t k = 0; k < headUnits_; ++k) {
        record.head = (record.head << unitBits_) | (k < record.length ? units[record.offset + k] : 0u);
        const uint32_t second = headUnits_ + k;
        record.head2 =
            (record.head2 << unitBits_) | (second < record.length ? units[record.offset + second] : 0u);
      }
    }
    return true;
  }

  // Sorts the records by key in the direction given, equal keys by ascending tie-breaker.
  void Sort(bool text, bool descending) {
    SortRecord* records = records_.Items();
    std::sort(records, records + records_.ItemCount(), [&](const SortRecord& a, const SortRecord& b) {
      const int order = Compare(a, b, text);
      if (order != 0) return descending ? order > 0 : order < 0;
      return a.tie < b.tie;
    });
  }

  // Whether records i and j hold equal keys.
  bool SameKeys(uint32_t i, uint32_t j, bool text) const {
    return Compare(records_.Items()[i], records_.Items()[j], text) == 0;
  }

  std::span<const SortRecord> Records() const { return {records_.Items(), records_.ItemCount()}; }

  // Gives record i the tie-breaker tieOf(i), for a sort of records kept from an earlier one.
  template <class TieOf>
  void SetTies(TieOf tieOf) {
    SortRecord* records = records_.Items();
    for (uint32_t i = 0; i < records_.ItemCount(); ++i) records[i].tie = tieOf(i);
  }

  // Puts the records in a new order: record i becomes the one that was at from(i). The units
  // stay where they are.
  template <class From>
  void Reorder(From from) {
    CLV_PodBlock<SortRecord> reordered(records_.Length());
    SortRecord* to = reordered.Items();
    const SortRecord* records = records_.Items();
    for (uint32_t i = 0; i < records_.ItemCount(); ++i) to[i] = records[from(i)];
    records_ = std::move(reordered);
  }

 private:
  // The keys' order: negative when a's orders first, zero when they are equal.
  int Compare(const SortRecord& a, const SortRecord& b, bool text) const {
    const uint16_t* units = units_.Items();
    if (!text) return a.head < b.head ? -1 : (a.head > b.head ? 1 : 0);
    // Empty texts order after all others.
    if (a.length == 0 || b.length == 0) return (a.length == 0 ? 1 : 0) - (b.length == 0 ? 1 : 0);
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    if (a.head2 != b.head2) return a.head2 < b.head2 ? -1 : 1;
    // The heads matched, so the first units (as many as both have, up to those in the heads)
    // are equal.
    const uint32_t common = std::min(a.length, b.length);
    for (uint32_t k = std::min(common, 2 * headUnits_); k < common; ++k) {
      const uint16_t x = units[a.offset + k];
      const uint16_t y = units[b.offset + k];
      if (x != y) return x < y ? -1 : 1;
    }
    // A proper prefix orders first (no text here holds a zero unit).
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
  }

  bool MakeRecords(uint32_t n) {
    // A memory block holds at most 4 GiB; lists beyond that keep the comparators' sort.
    if (static_cast<uint64_t>(n) * sizeof(SortRecord) > 0xFFFFFF00u) return false;
    records_ = CLV_PodBlock<SortRecord>(n * static_cast<uint32_t>(sizeof(SortRecord)));
    return true;
  }

  CLV_WideBlock units_;
  CLV_PodBlock<SortRecord> records_;
  uint32_t unitBits_ = 16;  // of each unit in the heads
  uint32_t headUnits_ = 4;  // in each of head and head2
};

// A run of records of equal keys: [begin, end).
struct KeyRun {
  uint32_t begin = 0;
  uint32_t end = 0;
};

}  // namespace

bool LVEntriesInSortOrder(const CLV_Array<CLV_PasswordData>& list, int32_t field, bool descending) {
  const uint32_t n = list.Count();
  if (n < 2) return true;
  if (!ComparesProperly(*list.ObjectAtIndex(0), field)) return false;
  for (uint32_t i = 1; i < n; ++i) {
    const CLV_PasswordData& after = *list.ObjectAtIndex(i);
    if (!ComparesProperly(after, field)) return false;
    if (!MayFollow(*list.ObjectAtIndex(i - 1), after, field, descending)) return false;
  }
  return true;
}

void CLV_ListOrderWatch::Start(int32_t field, bool descending) {
  Forget();
  state_ = State::kInOrder;
  field_ = field;
  descending_ = descending;
}

void CLV_ListOrderWatch::Follow(const CLV_PasswordData& entry) {
  const CLV_PasswordData* before = last_;
  last_ = &entry;
  ++given_;
  if (state_ != State::kInOrder || given_ < 2) return;
  // The steps of LVEntriesInSortOrder, in its order: where it would raise an error (a field no
  // entry compares by, an encrypted entry beside a decrypted one) it is left to do so.
  if (given_ == 2 && !ComparesProperly(*before, field_)) {
    state_ = State::kOutOfOrder;
  } else if (!ComparesProperly(entry, field_)) {
    state_ = State::kOutOfOrder;
  } else if (!CompareRaisesNoError(*before, entry, field_)) {
    state_ = State::kUnknown;
  } else if (!MayFollow(*before, entry, field_, descending_)) {
    state_ = State::kOutOfOrder;
  }
}

void CLV_ListOrderWatch::Finish(const CLV_Array<CLV_PasswordData>& list) {
  last_ = nullptr;
  if (state_ == State::kUnknown || given_ != list.Count()) {
    Forget();
    return;
  }
  list_.Take(list);
  finished_ = true;
}

std::optional<bool> CLV_ListOrderWatch::InOrder(const CLV_Array<CLV_PasswordData>& list, int32_t field,
                                                bool descending) const {
  if (!finished_ || field != field_ || descending != descending_ || !list_.Matches(list)) return std::nullopt;
  return state_ == State::kInOrder;
}

void CLV_ListOrderWatch::Forget() {
  state_ = State::kUnknown;
  finished_ = false;
  given_ = 0;
  last_ = nullptr;
  list_.Clear();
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

// The title keys, and the keys of the last other field sorted by, of the list as the last sort
// left it: record i is the entry at position i (at ListPlaces()[i] after a change of direction).
// They hold entry texts (folded titles, and the passwords when sorted by them) in the core's
// wiped memory blocks, as the folded search texts do.
struct CLV_EntrySortMemo::Keys {
  CLV_EntryListStamp list;
  SortKeys titles;
  SortKeys field;
  int32_t fieldSorted = 0;  // which field the field keys are of; 0: none
  // The order the sort left the list in.
  int32_t listField = 0;
  bool listDescending = false;
  // A change of direction leaves the records where they are (moving them cost more than the
  // rest of it at a million entries): the list then holds the records' runs of equal keys from
  // the last to the first, each run in its order.
  bool reversed = false;
  // The runs of more than one record of equal keys, in the records' order, found at the first
  // change of direction after the sort that put the records in order; with them every later
  // change of direction compares no key.
  std::vector<KeyRun> runs;
  bool runsKnown = false;

  // The records in the order the sort left them, with nothing reversed.
  void RecordsOrdered() {
    reversed = false;
    runs.clear();
    runsKnown = false;
  }
  // Element i: the place in the list of record i's entry.
  std::vector<uint32_t> ListPlaces(uint32_t n) const;
  // Element i: the record whose entry is at place i of the list.
  std::vector<uint32_t> RecordsInListOrder(uint32_t n) const;
};

CLV_EntrySortMemo::CLV_EntrySortMemo() : keys_(std::make_unique<Keys>()) {}

CLV_EntrySortMemo::CLV_EntrySortMemo(const CLV_EntrySortMemo&) : CLV_EntrySortMemo() {}

CLV_EntrySortMemo::~CLV_EntrySortMemo() = default;

bool CLV_EntrySortMemo::Holds(const CLV_Array<CLV_PasswordData>& list) const {
  return keys_->list.Matches(list);
}

bool CLV_EntrySortMemo::SortHeldInDirection(CLV_Array<CLV_PasswordData>& list, int32_t field, bool descending,
                                            CLV_Array<CLV_PasswordData>* sameOrder,
                                            std::vector<uint32_t>* movedFrom) {
  if (movedFrom != nullptr) movedFrom->clear();
  if (field != keys_->listField) return false;
  if (descending != keys_->listDescending) ReverseDirection(list, sameOrder, movedFrom);
  return true;
}

void CLV_EntrySortMemo::Forget() {
  keys_ = std::make_unique<Keys>();
}

std::vector<uint32_t> CLV_EntrySortMemo::Keys::ListPlaces(uint32_t n) const {
  std::vector<uint32_t> places(n);
  if (!reversed) {
    for (uint32_t i = 0; i < n; ++i) places[i] = i;
    return places;
  }
  // The whole list turned around, and each run of more than one turned back.
  for (uint32_t i = 0; i < n; ++i) places[i] = n - 1 - i;
  for (const KeyRun& run : runs) {
    for (uint32_t i = run.begin; i < run.end; ++i) places[i] = n - run.end + (i - run.begin);
  }
  return places;
}

std::vector<uint32_t> CLV_EntrySortMemo::Keys::RecordsInListOrder(uint32_t n) const {
  const std::vector<uint32_t> places = ListPlaces(n);
  std::vector<uint32_t> records(n);
  for (uint32_t record = 0; record < n; ++record) records[places[record]] = record;
  return records;
}

bool CLV_EntrySortMemo::Sort(CLV_Array<CLV_PasswordData>& list, int32_t field, bool descending,
                             CLV_Array<CLV_PasswordData>* sameOrder, std::vector<uint32_t>* movedFrom) {
  if (movedFrom != nullptr) movedFrom->clear();
  if (field < kLVSortTitle || field > kLVSortAccessed) return false;
  const auto position = [](uint32_t i) { return i; };
  const bool asLeft = keys_->list.Matches(list);
  if (!asLeft) {
    Forget();
    if (!keys_->titles.Build(list, kLVSortTitle, position)) return false;
  }
  Keys& keys = *keys_;
  if (asLeft && keys.listField == field && keys.listDescending != descending) {
    ReverseDirection(list, sameOrder, movedFrom);
    return true;
  }
  const uint32_t n = list.Count();
  if (field != kLVSortTitle && keys.fieldSorted != field) {
    // The new keys are made in the list's order: the title keys are put in it first.
    if (keys.reversed) {
      const std::vector<uint32_t> records = keys.RecordsInListOrder(n);
      keys.titles.Reorder([&](uint32_t place) { return records[place]; });
      keys.RecordsOrdered();
    }
    keys.fieldSorted = 0;
    if (!keys.field.Build(list, field, position)) {
      Forget();
      return false;
    }
    keys.fieldSorted = field;
  }
  // Ties keep the order the entries have now, as the comparators' stable sorts keep it.
  std::vector<uint32_t> listPlaces;
  if (keys.reversed) listPlaces = keys.ListPlaces(n);
  const auto listPlace = [&](uint32_t record) { return listPlaces.empty() ? record : listPlaces[record]; };
  keys.titles.SetTies(listPlace);
  keys.titles.Sort(true, descending);
  if (field == kLVSortTitle) {
    // Keys of another field stay in the former order; they are made again when needed.
    keys.fieldSorted = 0;
  } else {
    // Equal field keys keep the title sort's order: the tie-breaker is the place in it.
    const std::span<const SortRecord> byTitle = keys.titles.Records();
    std::vector<uint32_t> titlePlace(byTitle.size());
    for (uint32_t place = 0; place < byTitle.size(); ++place) titlePlace[byTitle[place].tie] = place;
    keys.field.SetTies([&](uint32_t i) { return titlePlace[listPlace(i)]; });
    keys.field.Sort(IsTextField(field), descending);
    const std::span<const SortRecord> byField = keys.field.Records();
    keys.titles.Reorder([&](uint32_t place) { return byField[place].tie; });
  }
  // The title records are in the new order now, each with the position its entry had.
  std::vector<uint32_t> positions;
  positions.reserve(n);
  for (const SortRecord& record : keys.titles.Records()) positions.push_back(record.tie);
  list.PermuteByPositions(positions);
  if (sameOrder != nullptr) sameOrder->PermuteByPositions(positions);
  if (movedFrom != nullptr) *movedFrom = std::move(positions);
  keys.RecordsOrdered();
  keys.list.Take(list);
  keys.listField = field;
  keys.listDescending = descending;
  return true;
}

void CLV_EntrySortMemo::ReverseDirection(CLV_Array<CLV_PasswordData>& list,
                                         CLV_Array<CLV_PasswordData>* sameOrder,
                                         std::vector<uint32_t>* movedFrom) {
  // The list is ordered by (field key, title key) one way, entries of equal keys in the order
  // the two stable sorts leave them, which is the order they had. The other way is the same
  // runs of equal keys from the last to the first, each run keeping its order; and the way
  // back turns the runs around again. The runs are found once, on the records as the sort
  // left them; the records themselves stay there.
  Keys& keys = *keys_;
  const uint32_t n = list.Count();
  if (!keys.runsKnown) {
    const bool byTitle = keys.listField == kLVSortTitle;
    const bool text = IsTextField(keys.listField);
    const auto sameAsBefore = [&](uint32_t i) {
      return keys.titles.SameKeys(i - 1, i, true) && (byTitle || keys.field.SameKeys(i - 1, i, text));
    };
    for (uint32_t begin = 0; begin < n;) {
      uint32_t end = begin + 1;
      while (end < n && sameAsBefore(end)) ++end;
      if (end - begin > 1) keys.runs.push_back({begin, end});
      begin = end;
    }
    keys.runsKnown = true;
  }
  // In place: the whole list turned around, then each run of more than one turned back where
  // it lands (the runs lie as the records do when the list is turned around already).
  const auto turnAround = [&](const auto& reverseRange) {
    reverseRange(0, n);
    for (const KeyRun& run : keys.runs) {
      if (keys.reversed) {
        reverseRange(run.begin, run.end);
      } else {
        reverseRange(n - run.end, n - run.begin);
      }
    }
  };
  turnAround([&](uint32_t begin, uint32_t end) { list.ReverseRange(begin, end); });
  if (sameOrder != nullptr)
    turnAround([&](uint32_t begin, uint32_t end) { sameOrder->ReverseRange(begin, end); });
  if (movedFrom != nullptr) {
    // The places the entries came from, turned around the same way.
    movedFrom->resize(n);
    std::iota(movedFrom->begin(), movedFrom->end(), 0u);
    turnAround([&](uint32_t begin, uint32_t end) {
      std::reverse(movedFrom->begin() + begin, movedFrom->begin() + end);
    });
  }
  keys.list.Take(list);
  keys.reversed = !keys.reversed;
  keys.listDescending = !keys.listDescending;
}
