#include "wallet/CLV_EntrySearchText.h"

#include <array>
#include <atomic>
#include <cstring>

namespace {

// Entries live on more than one thread (the synchronization works on its own documents).
std::atomic<uint64_t> changeCount{0};
// The entry of change n is at n % kRecentChanges, once the count has passed n, with its lowest
// bit set when the change was one of its texts (an entry's address leaves that bit free); none
// for a change of entries not named. A change takes its number first and then writes its entry
// (releasing the count), so that a reader who finds a later change's entry in a place finds the
// count past it as well.
std::array<std::atomic<uintptr_t>, CLV_EntrySearchText::kRecentChanges> recentChanges{};
constexpr uintptr_t kTextsChangedBit = 1;
static_assert(alignof(CLV_EntrySearchText) > kTextsChangedBit);

// Length of the well-formed sequence that starts at text[i], or 0 when it is malformed.
size_t WellFormedSequence(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  const size_t left = text.size() - i;
  auto continuation = [&](size_t k, uint8_t low = 0x80, uint8_t high = 0xBF) {
    return k < left && byte(i + k) >= low && byte(i + k) <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead == 0xE0) return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
    return continuation(1) && continuation(2) ? 3 : 0;
  if (lead == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
  if (lead == 0xF0) return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
  if (lead == 0xF4) return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
  return 0;
}

// Eight bytes of ASCII at once: each of A-Z gains 0x20. No byte holds its top bit, so the sums
// below never carry into the next byte.
uint64_t FoldAsciiWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kTopBits = 0x80 * kOnes;
  const uint64_t fromA = word + (0x80 - 'A') * kOnes;      // top bit set from 'A' on
  const uint64_t pastZ = word + (0x80 - 'Z' - 1) * kOnes;  // top bit set past 'Z'
  const uint64_t capitals = fromA & ~pastZ & kTopBits;
  return word | (capitals >> 2);
}

}  // namespace

bool LVFoldWellFormedText(std::string_view text, uint8_t* destination) {
  size_t i = 0;
  constexpr uint64_t kTopBits = 0x8080808080808080ull;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & kTopBits) == 0) {
        word = FoldAsciiWord(word);
        std::memcpy(destination + i, &word, 8);
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      destination[i++] = LVFoldAsciiLetter(c);
      continue;
    }
    const size_t length = WellFormedSequence(text, i);
    if (length == 0) return false;
    for (size_t k = 0; k < length; ++k, ++i) destination[i] = static_cast<uint8_t>(text[i]);
  }
  return true;
}

CLV_EntrySearchText::CLV_EntrySearchText() {
  CountChangeOf(this, true);
}

CLV_EntrySearchText::CLV_EntrySearchText(const CLV_EntrySearchText&) : CLV_EntrySearchText() {}

CLV_EntrySearchText& CLV_EntrySearchText::operator=(const CLV_EntrySearchText& other) {
  if (this != &other) Invalidate();
  return *this;
}

CLV_EntrySearchText::~CLV_EntrySearchText() {
  // A new entry may take this one's address; it must not pass for this one.
  CountChangeOf(this, true);
}

void CLV_EntrySearchText::Invalidate() {
  folded_.SetLength(0);
  built_ = false;
  wellFormed_ = false;
  CountChangeOf(this, true);
}

void CLV_EntrySearchText::CountChangeOf(const CLV_EntrySearchText* texts, bool ofTexts) {
  const uint64_t number = changeCount.fetch_add(1, std::memory_order_relaxed);
  const uintptr_t place = reinterpret_cast<uintptr_t>(texts);
  recentChanges[number % kRecentChanges].store(place == 0 || !ofTexts ? place : place | kTextsChangedBit,
                                               std::memory_order_release);
}

bool CLV_EntrySearchText::ChangedSince(uint64_t since, std::vector<const CLV_EntrySearchText*>& changed,
                                       bool* textsChanged) {
  const uint64_t now = changeCount.load(std::memory_order_relaxed);
  if (now - since > kRecentChanges) return false;
  const size_t before = changed.size();
  bool anyTexts = false;
  for (uint64_t number = since; number < now; ++number) {
    const uintptr_t place = recentChanges[number % kRecentChanges].load(std::memory_order_acquire);
    if (place == 0) {
      changed.resize(before);
      return false;
    }
    anyTexts = anyTexts || (place & kTextsChangedBit) != 0;
    changed.push_back(reinterpret_cast<const CLV_EntrySearchText*>(place & ~kTextsChangedBit));
  }
  // A place read may have been taken by a change counted since by another thread: then the count
  // is past the places of the changes asked about, and their entries are no longer known. (This
  // thread's own changes, the ones of its entries, were all written before.)
  if (changeCount.load(std::memory_order_relaxed) - since > kRecentChanges) {
    changed.resize(before);
    return false;
  }
  if (textsChanged != nullptr) *textsChanged = anyTexts;
  return true;
}

uint64_t CLV_EntrySearchText::ChangeCount() {
  return changeCount.load(std::memory_order_relaxed);
}

uint64_t LVFoldedFieldsLength(const std::array<const CLV_String*, CLV_EntrySearchText::kFieldCount>& fields) {
  uint64_t total = CLV_EntrySearchText::kFieldCount - 1;
  for (const CLV_String* field : fields) total += field->Length();
  return total;
}

bool LVFoldFields(const std::array<const CLV_String*, CLV_EntrySearchText::kFieldCount>& fields,
                  uint8_t* destination) {
  uint8_t* out = destination;
  for (size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) *out++ = CLV_EntrySearchText::kFieldSeparator;
    const std::string_view text = fields[f]->AsStringView();
    if (!LVFoldWellFormedText(text, out)) return false;
    out += text.size();
  }
  return true;
}

void CLV_EntrySearchText::BuildIfNeeded(const std::array<const CLV_String*, kFieldCount>& fields) const {
  if (built_) return;
  folded_.SetLength(static_cast<uint32_t>(LVFoldedFieldsLength(fields)));
  const bool wellFormed = LVFoldFields(fields, folded_.Bytes());
  // A malformed field is searched as the UTF-16 search sees it; the bytes are of no use.
  if (!wellFormed) folded_.SetLength(0);
  wellFormed_ = wellFormed;
  built_ = true;
}
