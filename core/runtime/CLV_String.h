#pragma once
// The core's text: UTF-8 bytes in a memory block, without a terminating zero. Searches, ranges
// and replacements count in UTF-16 code units. Wide (UTF-16) forms are produced on demand in
// wiping blocks, so no copy of a secret outlives the call that needed it.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/CLV_MemoryBlock.h"

enum CLV_Encoding : int32_t {
  kLVEncodingUTF8 = 1,
  kLVEncodingUTF16LE = 2,
  kLVEncodingANSI = 3,      // the system code page: Windows-1252
  kLVEncodingMacRoman = 4,  // never supported
  kLVEncodingWideZ = 5,     // zero-terminated UTF-16 source, converted like 2
};

class CLV_String : public CLV_MemoryBlock {
 public:
  CLV_String() = default;
  // Zero-terminated source in the given encoding (char16_t units for 2 and 5); null = empty.
  CLV_String(const void* text, CLV_Encoding encoding);
  CLV_String(const CLV_MemoryBlock& block, CLV_Encoding encoding);
  // UTF-8 bytes taken as they are.
  explicit CLV_String(std::string_view utf8);
  explicit CLV_String(const char* utf8) : CLV_String(std::string_view(utf8 ? utf8 : "")) {}
  CLV_String(const CLV_String& other);
  CLV_String& operator=(const CLV_String& other);
  CLV_String(CLV_String&& other) noexcept = default;
  CLV_String& operator=(CLV_String&& other) noexcept = default;
  ~CLV_String() override;

  static CLV_String FromUtf16(std::u16string_view text);

  std::unique_ptr<CLV_String> Description() const override;
  int32_t Compare(const CLV_Object& other) const override;

  // Conversion between encodings. Returns whether the converter wrote a terminating zero;
  // the public form strips it again.
  static bool _ConvertString(const void* source, uint32_t sourceLength, CLV_Encoding sourceEncoding,
                             CLV_MemoryBlock& destination, CLV_Encoding destinationEncoding);
  static void ConvertString(const void* source, uint32_t sourceLength, CLV_Encoding sourceEncoding,
                            CLV_MemoryBlock& destination, CLV_Encoding destinationEncoding);

  // A zero-terminated UTF-16 copy in a block that wipes itself.
  CLV_WideBlock WideCopy() const;
  // The UTF-16 units without terminator, in a wiping block.
  CLV_WideBlock Utf16() const;
  std::u16string ToU16String() const;  // only for texts that are not secret
  std::string ToStdString() const { return std::string(AsStringView()); }
  uint32_t Length16() const;

  int32_t CompareCaseInsensitive(const CLV_String& other) const;
  bool IsEqualCaseInsensitive(const CLV_String& other) const { return CompareCaseInsensitive(other) == 0; }
  bool IsEqualBytes(const CLV_String& other) const { return AsStringView() == other.AsStringView(); }
  bool ContainsString(const CLV_String& other) const;
  bool HasPrefix(const CLV_String& other) const;
  bool HasSuffix(const CLV_String& other) const;

  CLV_Range RangeOfString(const CLV_String& other, bool caseInsensitive = false) const;
  CLV_Range RangeOfStringInRange(const CLV_String& other, CLV_Range window,
                                 bool caseInsensitive = false) const;
  // Every non-overlapping case-insensitive occurrence, appended to ranges; returns their number.
  uint32_t RangesOfString(const CLV_String& other, CLV_PodBlock<CLV_Range>& ranges) const;
  CLV_String SubstringWithRange(CLV_Range range) const;
  void ReplaceRange(CLV_Range range, const CLV_String& replacement);
  uint32_t ReplaceAll(const CLV_String& target, const CLV_String& replacement);
  void ReplaceBetween(const CLV_String& startTag, const CLV_String& endTag, const CLV_String& replacement);
  CLV_String ExtractBetween(const CLV_String& startTag, const CLV_String& endTag) const;
  void LowercaseInPlace();
  void StripSymbolCharacters();

  void SetUtf8(std::string_view utf8);
  void AppendUtf8(std::string_view utf8) { AppendBytes(utf8.data(), static_cast<uint32_t>(utf8.size())); }
  void AppendString(const CLV_String& other) { AppendBlock(other); }

  friend bool operator==(const CLV_String& a, const CLV_String& b) { return a.IsEqualBytes(b); }

 private:
  void SetFromUtf16(const uint16_t* units, uint32_t count);
};

// The wide-character string of the application layer for secrets: wipes its characters when
// destroyed or reassigned.
class CStringSecure {
 public:
  CStringSecure() = default;
  explicit CStringSecure(std::u16string_view text) : text_(text) {}
  CStringSecure(const CStringSecure& other) = default;
  CStringSecure& operator=(const CStringSecure& other);
  ~CStringSecure();

  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string_view text);
  void Wipe();
  bool IsEmpty() const { return text_.empty(); }

 private:
  std::u16string text_;
};
