#include "password/CLV_PasswordTemplate.h"

#include <algorithm>

#include "password/CLV_RandomPasswordParts.h"
#include "runtime/CLV_System.h"

namespace {

// A repetition count larger than this is taken as this; the step limit ends such groups long
// before, and the count stays within what a random bound can express.
constexpr uint32_t kMaxRepeatCount = 1u << 30;

bool IsUpperAscii(uint8_t c) {
  return c >= 'A' && c <= 'Z';
}

void UppercaseAsciiLetters(CLV_String& piece) {
  uint8_t* bytes = piece.Bytes();
  for (uint32_t i = 0; i < piece.Length(); ++i) {
    if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<uint8_t>(bytes[i] - 'a' + 'A');
  }
}

// Length of the character that starts at p: a whole UTF-8 sequence, or one byte when the bytes
// there are not one. A set chooses among characters, never among the bytes of one.
size_t CharacterLength(const uint8_t* p, const uint8_t* end) {
  size_t length = 1;
  if (*p >= 0xC2 && *p <= 0xDF) {
    length = 2;
  } else if (*p >= 0xE0 && *p <= 0xEF) {
    length = 3;
  } else if (*p >= 0xF0 && *p <= 0xF4) {
    length = 4;
  }
  if (static_cast<size_t>(end - p) < length) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;
  }
  return length;
}

// A repetition count: the decimal digits of the field in order, everything else ignored. The
// sign a field may carry does not matter, since only the magnitude is used.
uint32_t RepeatCount(const uint8_t* begin, const uint8_t* end) {
  uint64_t value = 0;
  for (const uint8_t* p = begin; p < end; ++p) {
    if (*p >= '0' && *p <= '9') value = std::min<uint64_t>(value * 10 + (*p - '0'), kMaxRepeatCount);
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

void CLV_PasswordTemplate::Generate(const CLV_String& templateText, CLV_String& output) {
  CLV_PasswordTemplate expander(output);
  expander.ExpandRange(templateText.Bytes(), templateText.Bytes() + templateText.Length());
}

CLV_String CLV_PasswordTemplate::TemplateForType(int32_t generatorType, const CLV_String& userTemplate) {
  switch (generatorType) {
    case kLVGeneratorTemplate:
      return userTemplate;
    case kLVGeneratorPronounceable:
      return CLV_String(kPronounceableTemplate);
    case kLVGeneratorRandom:
      return CLV_String(kRandomTemplate);
    default:
      return CLV_String();
  }
}

bool CLV_PasswordTemplate::ExpandRange(const uint8_t* begin, const uint8_t* end) {
  CLV_String piece;
  for (const uint8_t* cursor = begin; cursor < end; ++cursor) {
    if (!Step()) return false;
    piece.SetLength(0);
    const uint8_t code = *cursor;
    switch (code) {
      case '#':
        piece.AppendByte(static_cast<uint8_t>('0' + CLV_System::RandomNumber(10)));
        break;
      case 'x':
      case 'X':
        piece.AppendByte(static_cast<uint8_t>('a' + CLV_System::RandomNumber(26)));
        break;
      case 'p':
      case 'P':
        piece.AppendByte(static_cast<uint8_t>(
            kPunctuation[CLV_System::RandomNumber(static_cast<uint32_t>(kPunctuation.size()))]));
        break;
      case 's':
      case 'S':
        if (!NextSyllable(output_, piece))
          piece.SetUtf8(std::string_view(reinterpret_cast<const char*>(cursor), 1));
        break;
      case 'a':
      case 'A':
      case 'w':
      case 'W':
        if (!CLV_RandomWord::RandomWordFromDictionary(piece, code == 'a' || code == 'A'))
          piece.SetUtf8(std::string_view(reinterpret_cast<const char*>(cursor), 1));
        break;
      case '[':
        // The chosen member goes straight into the output; the cursor moves onto the "]".
        if (!ExpandSet(cursor, end, cursor)) return false;
        break;
      case '{':
        // The repetitions go straight into the output; the cursor moves onto the "}".
        if (!ExpandGroup(cursor, end, cursor)) return false;
        break;
      default:
        piece.AppendByte(code);
        break;
    }
    // After a set or a group the cursor stands on its closing bracket, so this never touches what
    // they produced.
    if (IsUpperAscii(*cursor)) UppercaseAsciiLetters(piece);
    output_.AppendBlock(piece);
  }
  return true;
}

bool CLV_PasswordTemplate::ExpandSet(const uint8_t* open, const uint8_t* end, const uint8_t*& close) {
  const uint8_t* p = open + 1;
  // A "]" before the first member is neither a member nor the close.
  while (p < end && *p == ']') {
    if (!Step()) return false;
    ++p;
  }
  const uint8_t* members = p;
  for (;;) {
    if (p >= end || !Step()) return false;
    if (*p == '[' || *p == '{' || *p == '}') return false;
    if (*p == ']') break;
    ++p;
  }
  uint32_t count = 0;
  for (const uint8_t* m = members; m < p; m += CharacterLength(m, p)) ++count;
  uint32_t chosen = CLV_System::RandomNumber(count);
  const uint8_t* member = members;
  while (chosen-- > 0) member += CharacterLength(member, p);
  close = p;
  // A member is expanded as a template of its own: a code or a literal character.
  ExpandRange(member, member + CharacterLength(member, p));
  return !Exhausted();
}

bool CLV_PasswordTemplate::ExpandGroup(const uint8_t* open, const uint8_t* end, const uint8_t*& close) {
  struct Field {
    const uint8_t* begin;
    const uint8_t* end;
  };
  Field fields[3] = {};
  size_t fieldCount = 0;
  const auto endField = [&](const uint8_t* fieldBegin, const uint8_t* fieldEnd) {
    if (fieldCount < 3) fields[fieldCount] = {fieldBegin, fieldEnd};
    ++fieldCount;
  };

  // Fields are split on ":" at the group's own depth; nested groups, and everything else, stay
  // inside the current field. Sets are not recognised here, so a ":" in a set of the body splits.
  int depth = 0;
  const uint8_t* fieldBegin = open + 1;
  const uint8_t* p = open;
  for (;; ++p) {
    if (p >= end || !Step()) return false;
    if (*p == '{') {
      ++depth;
    } else if (*p == '}') {
      if (--depth == 0) break;
    } else if (*p == ':' && depth == 1) {
      endField(fieldBegin, p);
      fieldBegin = p + 1;
    }
  }
  endField(fieldBegin, p);
  close = p;
  if (fieldCount != 3) return true;

  const uint32_t low = RepeatCount(fields[1].begin, fields[1].end);
  const uint32_t high = RepeatCount(fields[2].begin, fields[2].end);
  const uint32_t repeats =
      std::min(low, high) + CLV_System::RandomNumber((low > high ? low - high : high - low) + 1);
  for (uint32_t i = 0; i < repeats; ++i) {
    if (!Step()) return false;
    // A set or group that ends the body early ends only this repetition.
    ExpandRange(fields[0].begin, fields[0].end);
  }
  return !Exhausted();
}
