/*
 * Stores text as UTF-8 bytes in a memory block and converts it to and from UTF-16LE, UTF-16 in
 * host order and the ANSI code page (ICU's windows-1252 converter), refusing Mac OS Roman.
 * Conversions go through UTF-16 units, using ICU's two-pass pattern: first measure, then fill a
 * buffer with room for a terminator, which callers strip afterwards. Searching, slicing and
 * replacing all work on UTF-16 unit indices obtained from Utf16(), so ranges count UTF-16 units,
 * not bytes. Comparison tries a fast byte-wise pass over ASCII before falling back to converted
 * units, and case folding covers only A to Z. CStringSecure zeroes its whole buffer before it
 * releases or reuses it.
 */
#include "runtime/CLV_String.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "runtime/CLV_Exception.h"

namespace {

constexpr const char* kConvert = "_ConvertString";
constexpr char16_t kReplacement = 0xFFFD;

// Folds only ASCII capitals, so 'Ä' and other non-ASCII letters compare as they are.
uint16_t FoldAZ(uint16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<uint16_t>(unit + 32) : unit;
}

// Multi-byte (UTF-8 or the ANSI code page) to UTF-16 units, zero-terminated.
bool MultiByteToWide(const uint8_t* source, uint32_t n, CLV_Encoding encoding, CLV_MemoryBlock& destination) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  if (encoding == kLVEncodingUTF8) {
    // First pass with a null buffer only measures, and ICU reports U_BUFFER_OVERFLOW_ERROR for it,
    // so that status does not count as failure here.
    u_strFromUTF8WithSub(nullptr, 0, &units, reinterpret_cast<const char*>(source), static_cast<int32_t>(n),
                         kReplacement, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
      LV_THROW("MultiBytetoWideChar failed to get string size", kConvert);
    // Two bytes per unit plus two for the terminator: 3 units take 8 bytes.
    destination.SetLength(static_cast<uint32_t>(units) * 2 + 2);
    status = U_ZERO_ERROR;
    // The capacity is units + 1, so ICU writes the terminating zero; invalid UTF-8 becomes U+FFFD
    // rather than failing.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(destination.Bytes()), units + 1, nullptr,
                         reinterpret_cast<const char*>(source), static_cast<int32_t>(n), kReplacement,
                         nullptr, &status);
    if (U_FAILURE(status)) LV_THROW("MultiByteToWideChar failed during conversion", kConvert);
    return true;
  }
  // The converter is closed through the unique_ptr on every path, including the throws below.
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-1252", &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) LV_THROW("MultiBytetoWideChar failed to get string size", kConvert);
  units = ucnv_toUChars(converter.get(), nullptr, 0, reinterpret_cast<const char*>(source),
                        static_cast<int32_t>(n), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    LV_THROW("MultiBytetoWideChar failed to get string size", kConvert);
  destination.SetLength(static_cast<uint32_t>(units) * 2 + 2);
  status = U_ZERO_ERROR;
  ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(destination.Bytes()), units + 1,
                reinterpret_cast<const char*>(source), static_cast<int32_t>(n), &status);
  if (U_FAILURE(status)) LV_THROW("MultiByteToWideChar failed during conversion", kConvert);
  return true;
}

// UTF-16 units (native order) to UTF-8 or the ANSI code page, zero-terminated.
bool WideToMultiByte(const UChar* units, int32_t count, CLV_Encoding encoding, CLV_MemoryBlock& destination) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t bytes = 0;
  if (encoding == kLVEncodingUTF8) {
    u_strToUTF8WithSub(nullptr, 0, &bytes, units, count, kReplacement, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
      LV_THROW("WideCharToMultiByte failed to get string size", kConvert);
    // One extra byte for the terminator; callers strip it afterwards.
    destination.SetLength(static_cast<uint32_t>(bytes) + 1);
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(reinterpret_cast<char*>(destination.Bytes()), bytes + 1, nullptr, units, count,
                       kReplacement, nullptr, &status);
    if (U_FAILURE(status)) LV_THROW("WideCharToMultiByte failed during conversion", kConvert);
    return true;
  }
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("windows-1252", &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) LV_THROW("WideCharToMultiByte failed to get string size", kConvert);
  // Characters outside the code page become "?", as the system converter makes them.
  ucnv_setSubstChars(converter.get(), "?", 1, &status);
  bytes = ucnv_fromUChars(converter.get(), nullptr, 0, units, count, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    LV_THROW("WideCharToMultiByte failed to get string size", kConvert);
  destination.SetLength(static_cast<uint32_t>(bytes) + 1);
  status = U_ZERO_ERROR;
  ucnv_fromUChars(converter.get(), reinterpret_cast<char*>(destination.Bytes()), bytes + 1, units, count,
                  &status);
  if (U_FAILURE(status)) LV_THROW("WideCharToMultiByte failed during conversion", kConvert);
  return true;
}

// UTF-16LE bytes as native units in a wiping block (the odd trailing byte, if any, is dropped).
CLV_WideBlock UnitsFromLittleEndian(const uint8_t* source, uint32_t n) {
  CLV_WideBlock units;
  // Rounds n down to even: n = 5 keeps 4 bytes, or two units, and ignores the fifth byte.
  units.SetLength(n & ~1u);
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const uint16_t unit = static_cast<uint16_t>(source[i] | (source[i + 1] << 8));
    std::memcpy(units.Bytes() + i, &unit, 2);
  }
  return units;
}

// Finds needle in hay from position start, comparing folded units when asked.
uint32_t FindUnits(const uint16_t* hay, uint32_t hayCount, const uint16_t* needle, uint32_t needleCount,
                   uint32_t start, bool caseInsensitive) {
  // An empty needle is never found. When start is past the last possible match, the loop does not
  // run and the result is also not found.
  if (needleCount == 0 || needleCount > hayCount) return CLV_Range::kNotFound;
  // A plain scan that tries every start position; a match must end at or before hayCount.
  for (uint32_t i = start; i + needleCount <= hayCount; ++i) {
    uint32_t k = 0;
    if (caseInsensitive) {
      while (k < needleCount && FoldAZ(hay[i + k]) == FoldAZ(needle[k])) ++k;
    } else {
      while (k < needleCount && hay[i + k] == needle[k]) ++k;
    }
    if (k == needleCount) return i;
  }
  return CLV_Range::kNotFound;
}

}  // namespace

CLV_String::CLV_String(const void* text, CLV_Encoding encoding) {
  // A null pointer leaves the text empty.
  if (text == nullptr) return;
  uint32_t n = 0;
  if (encoding == kLVEncodingWideZ || encoding == kLVEncodingUTF16LE) {
    const auto* units = static_cast<const uint16_t*>(text);
    while (units[n] != 0) ++n;
    n *= 2;
  } else {
    n = static_cast<uint32_t>(std::strlen(static_cast<const char*>(text)));
  }
  if (encoding == kLVEncodingWideZ) {
    // Native units: convert directly without the little-endian reinterpretation.
    ConvertString(text, n, kLVEncodingUTF16LE, *this, kLVEncodingUTF8);
    return;
  }
  ConvertString(text, n, encoding, *this, kLVEncodingUTF8);
}

CLV_String::CLV_String(const CLV_MemoryBlock& block, CLV_Encoding encoding) {
  ConvertString(block.Bytes(), block.Length(), encoding, *this, kLVEncodingUTF8);
}

CLV_String::CLV_String(std::string_view utf8) {
  SetUtf8(utf8);
}

CLV_String::CLV_String(const CLV_String& other) : CLV_MemoryBlock(other) {}

CLV_String& CLV_String::operator=(const CLV_String& other) {
  if (this != &other) Assign(other);
  return *this;
}

CLV_String::~CLV_String() = default;

CLV_String CLV_String::FromUtf16(std::u16string_view text) {
  CLV_String result;
  result.SetFromUtf16(reinterpret_cast<const uint16_t*>(text.data()), static_cast<uint32_t>(text.size()));
  return result;
}

void CLV_String::SetUtf8(std::string_view utf8) {
  SetLength(0);
  AppendBytes(utf8.data(), static_cast<uint32_t>(utf8.size()));
}

std::unique_ptr<CLV_String> CLV_String::Description() const {
  return std::make_unique<CLV_String>(*this);
}

bool CLV_String::_ConvertString(const void* source, uint32_t sourceLength, CLV_Encoding sourceEncoding,
                                CLV_MemoryBlock& destination, CLV_Encoding destinationEncoding) {
  // Host-order UTF-16 is treated as UTF-16LE from here on.
  if (sourceEncoding == kLVEncodingWideZ) sourceEncoding = kLVEncodingUTF16LE;
  if (destinationEncoding == kLVEncodingWideZ) destinationEncoding = kLVEncodingUTF16LE;
  const auto* bytes = static_cast<const uint8_t*>(source);
  // Same encoding: the bytes are copied through a temporary block, so a source that points into
  // the destination's own bytes is read before the destination is cleared. False means nothing was
  // added that needs trimming.
  if (sourceEncoding == destinationEncoding) {
    if (static_cast<const void*>(&destination) == source) return false;
    CLV_MemoryBlock copy(bytes, sourceLength);
    destination.SetLength(0);
    destination.AppendBlock(copy);
    return false;
  }
  // Checked before the empty case, so even an empty Mac OS Roman text throws.
  if (sourceEncoding == kLVEncodingMacRoman || destinationEncoding == kLVEncodingMacRoman)
    LV_THROW("MAC OS Roman not supported", kConvert);
  // An empty source gives an empty destination with nothing to trim.
  if (sourceLength == 0) {
    destination.SetLength(0);
    return false;
  }
  // Work on a copy of the source: the destination may be the very block the bytes come from.
  CLV_MemoryBlock sourceCopy(bytes, sourceLength);
  bytes = sourceCopy.Bytes();
  if (destinationEncoding == kLVEncodingUTF16LE) {
    CLV_WideBlock wide;
    MultiByteToWide(bytes, sourceLength, sourceEncoding, wide);
    // Native units to little-endian bytes (the same on this platform's processors).
    destination.SetLength(wide.Length());
    // The loop runs over every unit, including the terminator, so the result keeps the two zero
    // bytes that ConvertString trims: "ab" gives 6 bytes, then 4.
    for (uint32_t i = 0; i < wide.ItemCount(); ++i) {
      const uint16_t unit = wide.Items()[i];
      destination.Bytes()[2 * i] = static_cast<uint8_t>(unit & 0xFF);
      destination.Bytes()[2 * i + 1] = static_cast<uint8_t>(unit >> 8);
    }
    return true;
  }
  CLV_WideBlock wide;
  if (sourceEncoding == kLVEncodingUTF16LE) {
    // Raw UTF-16LE input carries no terminator, so nothing is stripped from it.
    wide = UnitsFromLittleEndian(bytes, sourceLength);
  } else {
    MultiByteToWide(bytes, sourceLength, sourceEncoding, wide);
    wide.SetLength(wide.Length() - 2);  // strip the terminator
  }
  // True: the output ends in one zero byte, which ConvertString removes.
  return WideToMultiByte(reinterpret_cast<const UChar*>(wide.Bytes()), static_cast<int32_t>(wide.ItemCount()),
                         destinationEncoding, destination);
}

void CLV_String::ConvertString(const void* source, uint32_t sourceLength, CLV_Encoding sourceEncoding,
                               CLV_MemoryBlock& destination, CLV_Encoding destinationEncoding) {
  // The terminator is trimmed only when a conversion took place. That is 2 bytes for UTF-16 output
  // and 1 for multi-byte output, never cutting below empty.
  if (_ConvertString(source, sourceLength, sourceEncoding, destination, destinationEncoding)) {
    const uint32_t terminator =
        (destinationEncoding == kLVEncodingUTF16LE || destinationEncoding == kLVEncodingWideZ) ? 2 : 1;
    destination.SetLength(destination.Length() >= terminator ? destination.Length() - terminator : 0);
  }
}

CLV_WideBlock CLV_String::Utf16() const {
  CLV_WideBlock wide;
  // Returns early because the conversion path always expects a terminator to strip.
  if (IsEmpty()) return wide;
  MultiByteToWide(Bytes(), Length(), kLVEncodingUTF8, wide);
  wide.SetLength(wide.Length() - 2);
  return wide;
}

CLV_WideBlock CLV_String::WideCopy() const {
  CLV_WideBlock wide = Utf16();
  // Adds back the zero unit that Utf16 removed, for callers that need a terminated buffer.
  wide.AppendItem(0);
  return wide;
}

std::u16string CLV_String::ToU16String() const {
  const CLV_WideBlock wide = Utf16();
  return std::u16string(reinterpret_cast<const char16_t*>(wide.Bytes()), wide.ItemCount());
}

void CLV_String::SetFromUtf16(const uint16_t* units, uint32_t count) {
  if (count == 0) {
    SetLength(0);
    return;
  }
  CLV_MemoryBlock utf8;
  WideToMultiByte(reinterpret_cast<const UChar*>(units), static_cast<int32_t>(count), kLVEncodingUTF8, utf8);
  // Drops the terminator byte that WideToMultiByte wrote.
  utf8.SetLength(utf8.Length() - 1);
  SetLength(0);
  AppendBlock(utf8);
}

uint32_t CLV_String::Length16() const {
  const CLV_WideBlock wide = Utf16();
  uint32_t n = 0;
  while (n < wide.ItemCount() && wide.Items()[n] != 0) ++n;
  return n;
}

namespace {

// Orders two texts by their UTF-16 units (each folded) as long as the deciding units are ASCII:
// an ASCII byte of UTF-8 is its own UTF-16 unit, so sorting the common case (ASCII titles, user
// names, categories) needs no conversion. False when a non-ASCII byte is met before the order is
// known; the caller then compares the converted texts.
template <class Fold>
bool AsciiOrder(std::string_view a, std::string_view b, Fold fold, int32_t& result) {
  // The loop covers only the shared length; the tail of the longer text is handled after it.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca >= 0x80 || cb >= 0x80) return false;
    const int32_t fa = fold(ca);
    const int32_t fb = fold(cb);
    if (fa != fb) {
      result = fa - fb;
      return true;
    }
  }
  if (a.size() == b.size()) {
    result = 0;
    return true;
  }
  // The longer text's next byte decides: with "ab" and "abc", next is 'c', and the result is -99,
  // so the shorter text sorts first.
  const unsigned char next = static_cast<unsigned char>(a.size() < b.size() ? b[n] : a[n]);
  if (next >= 0x80) return false;
  result = a.size() < b.size() ? -fold(next) : fold(next);
  return true;
}

}  // namespace

int32_t CLV_String::Compare(const CLV_Object& other) const {
  // Assumes other is a CLV_String.
  const auto& text = static_cast<const CLV_String&>(other);
  // An empty text sorts after a non-empty one: empty against "a" gives 1 - 0 = 1. Two empty texts
  // give 0.
  if (IsEmpty() || text.IsEmpty()) return (IsEmpty() ? 1 : 0) - (text.IsEmpty() ? 1 : 0);
  // Over the common length: a difference decides; equal ASCII units leave it to the lengths.
  const std::string_view mine = AsStringView();
  const std::string_view theirs = text.AsStringView();
  const size_t common = std::min(mine.size(), theirs.size());
  int32_t order = 0;
  // Only the common prefix is compared, with an identity fold, so the lengths decide when it
  // matches. Here AsciiOrder never reaches its tail case, because both views have the same size.
  if (AsciiOrder(
          mine.substr(0, common), theirs.substr(0, common), [](unsigned char c) { return int32_t{c}; },
          order)) {
    // Unlike CompareCaseInsensitive, the result is normalised to -1, 0 or 1.
    if (order != 0) return order < 0 ? -1 : 1;
    return mine.size() == theirs.size() ? 0 : (mine.size() < theirs.size() ? -1 : 1);
  }
  // This runs when a non-ASCII byte is met before a difference. Texts are then ordered by raw
  // UTF-16 units, and a proper prefix sorts first.
  const CLV_WideBlock a = Utf16();
  const CLV_WideBlock b = text.Utf16();
  const uint32_t n = std::min(a.ItemCount(), b.ItemCount());
  for (uint32_t i = 0; i < n; ++i) {
    if (a.Items()[i] != b.Items()[i]) return a.Items()[i] < b.Items()[i] ? -1 : 1;
  }
  if (a.ItemCount() == b.ItemCount()) return 0;
  return a.ItemCount() < b.ItemCount() ? -1 : 1;
}

int32_t CLV_String::CompareCaseInsensitive(const CLV_String& other) const {
  if (IsEmpty() || other.IsEmpty()) return (IsEmpty() ? 1 : 0) - (other.IsEmpty() ? 1 : 0);
  int32_t order = 0;
  if (AsciiOrder(
          AsStringView(), other.AsStringView(),
          [](unsigned char c) { return static_cast<int32_t>(FoldAZ(c)); }, order)) {
    // Returns the raw folded difference, not just its sign: "a" against "AB" gives -98.
    return order;
  }
  const CLV_WideBlock a = Utf16();
  const CLV_WideBlock b = other.Utf16();
  const uint32_t n = std::min(a.ItemCount(), b.ItemCount());
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t fa = FoldAZ(a.Items()[i]);
    const int32_t fb = FoldAZ(b.Items()[i]);
    if (fa != fb) return fa - fb;
  }
  // A proper prefix orders first: the shorter text's end compares as a zero unit.
  if (a.ItemCount() == b.ItemCount()) return 0;
  // Example: "ab" against "ABC" gives -FoldAZ('C') = -99.
  return a.ItemCount() < b.ItemCount() ? -static_cast<int32_t>(FoldAZ(b.Items()[n]))
                                       : static_cast<int32_t>(FoldAZ(a.Items()[n]));
}

bool CLV_String::ContainsString(const CLV_String& other) const {
  // Case-insensitive, folding ASCII letters only.
  return RangeOfString(other, true).Found();
}

bool CLV_String::HasPrefix(const CLV_String& other) const {
  try {
    // Lengths are in UTF-16 units. An empty prefix is never matched, and any conversion or range
    // exception gives false.
    const uint32_t n = other.Length16();
    if (n == 0 || n > Length16()) return false;
    // Compare is exact here, so the prefix test is case-sensitive.
    return SubstringWithRange({0, n}).Compare(other) == 0;
  } catch (...) {
    return false;
  }
}

bool CLV_String::HasSuffix(const CLV_String& other) const {
  try {
    const uint32_t n = other.Length16();
    const uint32_t length = Length16();
    if (n == 0 || n > length) return false;
    // Example: "report.txt" (10 units) with ".txt" (4 units) compares the substring {6, 4}.
    return SubstringWithRange({length - n, n}).Compare(other) == 0;
  } catch (...) {
    return false;
  }
}

CLV_Range CLV_String::RangeOfString(const CLV_String& other, bool caseInsensitive) const {
  // Utf16 is called here only to size the window; RangeOfStringInRange converts the text again.
  const CLV_WideBlock hay = Utf16();
  return RangeOfStringInRange(other, {0, hay.ItemCount()}, caseInsensitive);
}

CLV_Range CLV_String::RangeOfStringInRange(const CLV_String& other, CLV_Range window,
                                           bool caseInsensitive) const {
  const CLV_WideBlock hay = Utf16();
  const CLV_WideBlock needle = other.Utf16();
  const uint32_t start = std::min(window.location, hay.ItemCount());
  // The sum is widened to 64 bits, so a length like 0xFFFFFFFF clamps to the text's end instead of
  // wrapping: with 10 units and window {4, 0xFFFFFFFF}, end is 10.
  const uint32_t end = static_cast<uint32_t>(
      std::min<uint64_t>(static_cast<uint64_t>(start) + window.length, hay.ItemCount()));
  // Passing end as the hay count means a match must lie wholly inside the window.
  const uint32_t found =
      FindUnits(hay.Items(), end, needle.Items(), needle.ItemCount(), start, caseInsensitive);
  // When nothing is found, the result is a default-constructed range.
  if (found == CLV_Range::kNotFound) return {};
  return {found, needle.ItemCount()};
}

uint32_t CLV_String::RangesOfString(const CLV_String& other, CLV_PodBlock<CLV_Range>& ranges) const {
  const CLV_WideBlock hay = Utf16();
  const CLV_WideBlock needle = other.Utf16();
  uint32_t count = 0;
  uint32_t position = 0;
  for (;;) {
    const uint32_t found =
        FindUnits(hay.Items(), hay.ItemCount(), needle.Items(), needle.ItemCount(), position, true);
    if (found == CLV_Range::kNotFound) break;
    // Appends to ranges without clearing it first.
    ranges.AppendItem({found, needle.ItemCount()});
    ++count;
    position = found + needle.ItemCount();
  }
  return count;
}

CLV_String CLV_String::SubstringWithRange(CLV_Range range) const {
  const CLV_WideBlock wide = Utf16();
  // Written as length > count - location, so a large length cannot overflow the sum: with 5 units,
  // {3, 3} throws and {3, 2} is accepted.
  if (range.location > wide.ItemCount() || range.length > wide.ItemCount() - range.location)
    LV_THROW("Out of range", "CLV_String::SubstringWithRange");
  CLV_String result;
  result.SetFromUtf16(wide.Items() + range.location, range.length);
  return result;
}

void CLV_String::ReplaceRange(CLV_Range range, const CLV_String& replacement) {
  const CLV_WideBlock wide = Utf16();
  if (range.location > wide.ItemCount() || range.length > wide.ItemCount() - range.location)
    LV_THROW("Out of range", "CLV_String::ReplaceRange");
  const CLV_WideBlock insert = replacement.Utf16();
  CLV_WideBlock result;
  // Unit counts are doubled because AppendBytes takes bytes.
  result.AppendBytes(wide.Items(), range.location * 2);
  result.AppendBlock(insert);
  result.AppendBytes(wide.Items() + range.location + range.length,
                     (wide.ItemCount() - range.location - range.length) * 2);
  SetFromUtf16(result.Items(), result.ItemCount());
}

uint32_t CLV_String::ReplaceAll(const CLV_String& target, const CLV_String& replacement) {
  CLV_PodBlock<CLV_Range> ranges;
  // The ranges come back in ascending order and do not overlap, so copied only moves forward.
  const uint32_t count = RangesOfString(target, ranges);
  if (count == 0) return 0;
  const CLV_WideBlock wide = Utf16();
  const CLV_WideBlock insert = replacement.Utf16();
  CLV_WideBlock result;
  uint32_t copied = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const CLV_Range r = ranges.Items()[i];
    // Copies the untouched units between the previous match and this one.
    result.AppendBytes(wide.Items() + copied, (r.location - copied) * 2);
    result.AppendBlock(insert);
    copied = r.location + r.length;
  }
  result.AppendBytes(wide.Items() + copied, (wide.ItemCount() - copied) * 2);
  SetFromUtf16(result.Items(), result.ItemCount());
  return count;
}

void CLV_String::ReplaceBetween(const CLV_String& startTag, const CLV_String& endTag,
                                const CLV_String& replacement) {
  // Only the first occurrence of each tag counts, and matching is case-insensitive. If either tag
  // is missing, the text is left unchanged.
  const CLV_Range start = RangeOfString(startTag, true);
  const CLV_Range end = RangeOfString(endTag, true);
  if (!start.Found() || !end.Found()) return;
  if (end.location < start.location) LV_THROW("tags out of order", "CLV_String::ReplaceBetween");
  // The max covers an end tag that lies inside the start tag. Example: in "x<a>y</a>z", the start
  // is at 1 with length 3 and the end at 5 with length 4, so stop is 9; {1, 8} is replaced and "x"
  // and "z" remain.
  const uint32_t stop = std::max(end.location + end.length, start.location + start.length);
  ReplaceRange({start.location, stop - start.location}, replacement);
}

CLV_String CLV_String::ExtractBetween(const CLV_String& startTag, const CLV_String& endTag) const {
  const CLV_Range start = RangeOfString(startTag, true);
  const CLV_Range end = RangeOfString(endTag, true);
  if (!start.Found() || !end.Found()) return {};
  if (end.location < start.location) LV_THROW("tags out of order", "CLV_String::ExtractBetween");
  // Everything after the start tag and before the end tag: "x<a>y</a>z" gives "y".
  const uint32_t from = start.location + start.length;
  // Overlapping tags leave nothing between them.
  if (end.location <= from) return {};
  return SubstringWithRange({from, end.location - from});
}

void CLV_String::LowercaseInPlace() {
  if (IsEmpty()) return;
  const CLV_WideBlock wide = Utf16();
  UErrorCode status = U_ZERO_ERROR;
  // The first pass only measures; its buffer-overflow status is reset before the real conversion.
  const int32_t needed = u_strToLower(nullptr, 0, reinterpret_cast<const UChar*>(wide.Items()),
                                      static_cast<int32_t>(wide.ItemCount()), "", &status);
  CLV_WideBlock lower(static_cast<uint32_t>(needed) * 2 + 2);
  status = U_ZERO_ERROR;
  u_strToLower(reinterpret_cast<UChar*>(lower.Bytes()), needed + 1,
               reinterpret_cast<const UChar*>(wide.Items()), static_cast<int32_t>(wide.ItemCount()), "",
               &status);
  // On failure the text is left as it was.
  if (U_FAILURE(status)) return;
  SetFromUtf16(lower.Items(), static_cast<uint32_t>(needed));
}

void CLV_String::StripSymbolCharacters() {
  static constexpr char16_t kSymbols[] = u"•¶§∞«";
  const CLV_WideBlock wide = Utf16();
  CLV_WideBlock kept;
  bool changed = false;
  for (uint32_t i = 0; i < wide.ItemCount(); ++i) {
    const uint16_t unit = wide.Items()[i];
    // Searches the five symbol units; the string's terminating zero is excluded.
    if (std::char_traits<char16_t>::find(kSymbols, 5, static_cast<char16_t>(unit)) != nullptr) {
      changed = true;
      continue;
    }
    kept.AppendItem(unit);
  }
  // The text is rebuilt only when a symbol was removed.
  if (changed) SetFromUtf16(kept.Items(), kept.ItemCount());
}

CStringSecure& CStringSecure::operator=(const CStringSecure& other) {
  if (this != &other) SetText(other.text_);
  return *this;
}

CStringSecure::~CStringSecure() {
  Wipe();
}

void CStringSecure::SetText(std::u16string_view text) {
  // The old contents are zeroed before the new text is assigned.
  Wipe();
  text_.assign(text);
}

void CStringSecure::Wipe() {
  // Zeroes the whole capacity, not just the current size, so characters left over from longer
  // earlier contents are cleared as well.
  LVSecureZero(text_.data(), text_.capacity() * sizeof(char16_t));
  text_.clear();
}
