#pragma once
// The template expander behind every generated password. A template is text in which some
// characters are codes:
//   "#" digit, "x"/"X" letter, "p"/"P" punctuation, "s"/"S" two-letter syllable,
//   "a"/"A" word of the short list, "w"/"W" word of the full list,
//   "[" members "]" one member chosen at random, "{" body ":" min ":" max "}" the body repeated
//   between min and max times.
// A code written in upper case turns the letters it produced into upper case. Every other byte is
// copied as it is; a set chooses among whole UTF-8 characters, never among the bytes of one. Malformed
// templates never fail: an unclosed or broken set or group ends the expansion, and what was made before it is
// the result.

#include <cstdint>
#include <string_view>

#include "runtime/CLV_String.h"

// The setting that chooses the template (pwGenType).
enum CLV_PasswordGeneratorType : int32_t {
  kLVGeneratorTemplate = 1,       // the user's template (pwGenTemplates)
  kLVGeneratorPronounceable = 2,  // kPronounceableTemplate
  kLVGeneratorRandom = 3,         // kRandomTemplate
};

class CLV_PasswordTemplate {
 public:
  static constexpr std::string_view kDefaultUserTemplate = "##xX#xX#xX#";
  static constexpr std::string_view kPronounceableTemplate = "{s:2:3}{#:1:2}{_:0:1}Xx{s:2:3}";
  static constexpr std::string_view kRandomTemplate = "{[xX#]:8:12}";
  // The punctuation of "p"/"P", in the order its random index counts.
  static constexpr std::string_view kPunctuation = "~!@#$%^&*/.,;:'\"?";

  // Expansion stops once the output holds this many bytes, or once the template has cost this
  // many steps (bytes looked at and repetitions made), so that no template can exhaust memory or
  // hang the program; the output then holds what was made so far.
  static constexpr uint32_t kMaxOutputBytes = 32768;
  static constexpr uint32_t kMaxSteps = 1u << 22;

  // Expands the template once, appending to output (which the caller passes empty; syllables
  // continue whatever it holds). Errors of the syllable and word sources pass through as
  // CLV_Exception; the output then holds what was made before the failing code.
  static void Generate(const CLV_String& templateText, CLV_String& output);

  // The template of a generator type: 1 the user's template, 2 pronounceable, 3 random, any
  // other value the empty template.
  static CLV_String TemplateForType(int32_t generatorType, const CLV_String& userTemplate);

 private:
  explicit CLV_PasswordTemplate(CLV_String& output) : output_(output) {}

  // Each returns false when the expansion of the enclosing range ends at once.
  bool ExpandRange(const uint8_t* begin, const uint8_t* end);
  bool ExpandSet(const uint8_t* open, const uint8_t* end, const uint8_t*& close);
  bool ExpandGroup(const uint8_t* open, const uint8_t* end, const uint8_t*& close);

  bool Exhausted() const { return steps_ >= kMaxSteps || output_.Length() >= kMaxOutputBytes; }
  bool Step() {
    ++steps_;
    return !Exhausted();
  }

  CLV_String& output_;
  uint32_t steps_ = 0;
};
