#include "password/CLV_RandomPasswordParts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"

namespace {

// Errors of this unit carry its name and fixed line numbers, so that a report from any build of
// the program points at the same step.
constexpr const char* kUnit = "CLV_RandomPasswordParts";
constexpr const char* kPhoneticConstructor = "CLV_PhoneticPassword::CLV_PhoneticPassword";
constexpr const char* kRandomWord = "CLV_RandomWord::RandomWordFromDictionary";
constexpr int32_t kLinePhonemeRead = 117;
constexpr int32_t kLineDictionaryOpen = 47;
constexpr int32_t kLineDictionaryRead = 61;
// Code of a dictionary read that brought no bytes.
constexpr int32_t kCodeNothingRead = 5;

// The reader looks at no more than one line of this many bytes after its random position, and
// positions closer than this (plus one) to the end are pulled back.
constexpr int kLineBytes = 254;
constexpr uint64_t kPullBack = 255;
// Draws after which a word list that only ever gives empty draws is reported.
constexpr int kMaxWordDraws = 100;

// |R| of a 32-bit draw read as signed, without overflow for the most negative value.
uint32_t Magnitude(int32_t draw) {
  return draw < 0 ? 0u - static_cast<uint32_t>(draw) : static_cast<uint32_t>(draw);
}

// The C library's white space in the "C" locale.
bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes of a data file shown in a message: printable ASCII, anything else as "?".
std::string Printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return out;
}

std::mutex& SharedModelMutex() {
  static std::mutex mutex;
  return mutex;
}

CLV_Ref<CLV_PhoneticPassword>& SharedModel() {
  static CLV_Ref<CLV_PhoneticPassword> model;
  return model;
}

struct SizeCache {
  std::mutex mutex;
  std::map<std::string, uint64_t, std::less<>> sizes;
};

SizeCache& DictionarySizes() {
  static SizeCache cache;
  return cache;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Letter-pair model

CLV_PhoneticPassword::CLV_PhoneticPassword() {
  CLV_OSFile file(CLV_System::StdioPathToFile(2));
  if (const int32_t result = file.ReadContents(); result != 0)
    throw CLV_Exception(result, kUnit, kPhoneticConstructor, kLinePhonemeRead);
  Parse(file.Data());
}

CLV_PhoneticPassword::CLV_PhoneticPassword(const CLV_MemoryBlock& fileBytes) {
  Parse(fileBytes);
}

void CLV_PhoneticPassword::Parse(const CLV_MemoryBlock& fileBytes) {
  const std::string_view text = fileBytes.AsStringView();
  size_t lineNumber = 1;
  size_t i = 0;
  for (;;) {
    const size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    const std::string_view line = text.substr(start, i - start);
    // Key: the first two bytes; one separator byte; the value: the rest. A line whose key or
    // value would be empty carries no entry.
    if (line.size() >= 4) {
      const std::string_view key = line.substr(0, 2);
      const std::string_view value = line.substr(3);
      // A lone last byte would hand out half a pair (or read past the value).
      if (value.size() % 2 != 0) {
        const std::string message = "Phonemes.txt line " + std::to_string(lineNumber) +
                                    ": the pairs after \"" + Printable(key) + "\" are not whole letter pairs";
        throw CLV_Exception(message.c_str(), kUnit, kPhoneticConstructor, __LINE__);
      }
      model_.insert_or_assign(std::string(key), std::string(value));
    }
    if (i >= text.size()) break;
    i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    ++lineNumber;
  }
  // Without a single key there is nothing to choose a syllable from.
  if (model_.empty())
    throw CLV_Exception("Phonemes.txt holds no letter pairs", kUnit, kPhoneticConstructor, __LINE__);
}

CLV_PhoneticPassword& CLV_PhoneticPassword::Shared() {
  std::lock_guard lock(SharedModelMutex());
  // A build that raises leaves the slot empty, so the next syllable tries again.
  if (!SharedModel()) SharedModel() = LVMakeRef<CLV_PhoneticPassword>();
  return *SharedModel();
}

void CLV_PhoneticPassword::ReleaseShared() {
  std::lock_guard lock(SharedModelMutex());
  SharedModel().Reset();
}

const std::string* CLV_PhoneticPassword::ContinuationsOf(std::string_view key) const {
  const auto found = model_.find(key);
  return found == model_.end() ? nullptr : &found->second;
}

bool CLV_PhoneticPassword::ContinuationForDraw(std::string_view context, int32_t draw,
                                               CLV_String& pair) const {
  const std::string* value = ContinuationsOf(context);
  if (value == nullptr) return false;
  const size_t offset = (Magnitude(draw) % value->size()) & ~size_t{1};
  pair.SetUtf8(std::string_view(*value).substr(offset, 2));
  return true;
}

void CLV_PhoneticPassword::KeyForDraw(int32_t draw, CLV_String& pair) const {
  auto key = model_.begin();
  std::advance(key, Magnitude(draw) % model_.size());
  pair.SetUtf8(key->first);
}

bool NextSyllable(const CLV_String& soFar, CLV_String& syllable) {
  const std::string_view output = soFar.AsStringView();
  char context[2] = {0, 0};
  const bool hasContext = output.size() >= 2;
  if (hasContext) {
    context[0] = LowerAscii(output[output.size() - 2]);
    context[1] = LowerAscii(output[output.size() - 1]);
  }
  const CLV_PhoneticPassword& model = CLV_PhoneticPassword::Shared();
  if (hasContext && model.ContinuationsOf(std::string_view(context, 2)) != nullptr) {
    model.ContinuationForDraw(std::string_view(context, 2), static_cast<int32_t>(CLV_System::Random32()),
                              syllable);
  } else {
    model.KeyForDraw(static_cast<int32_t>(CLV_System::Random32()), syllable);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Dictionary words

uint64_t CLV_RandomWord::DictionarySize(const CLV_String& path) {
  SizeCache& cache = DictionarySizes();
  std::lock_guard lock(cache.mutex);
  const std::string key = path.ToStdString();
  if (const auto found = cache.sizes.find(key); found != cache.sizes.end()) return found->second;
  std::error_code error;
  uint64_t size = std::filesystem::file_size(std::filesystem::path(key), error);
  if (error) size = 0;
  cache.sizes.emplace(key, size);
  return size;
}

void CLV_RandomWord::WordForDraw(const CLV_String& path, int32_t draw, CLV_String& word) {
  const uint64_t size = DictionarySize(path);
  const std::string fileName = path.ToStdString();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "r"));
  if (!file) throw CLV_Exception(kLVErrorFileAccess, kUnit, kRandomWord, kLineDictionaryOpen);

  // A list that was empty, or missing when its size was first measured, has no position to draw.
  if (size == 0) {
    const std::string message = "The word list is empty or was missing when first used: " + fileName;
    throw CLV_Exception(message.c_str(), kUnit, kRandomWord, __LINE__);
  }
  uint64_t position = Magnitude(draw) % size;
  // Unsigned on purpose: a file shorter than the pull-back distance is never pulled back.
  if (position > size - kPullBack) position = size - kPullBack;

  char line[kLineBytes + 2] = {};
  const bool read = std::fseek(file.get(), static_cast<long>(position), SEEK_SET) == 0 &&
                    std::fgets(line, kLineBytes + 1, file.get()) != nullptr;
  file.reset();
  if (!read) throw CLV_Exception(kCodeNothingRead, kUnit, kRandomWord, kLineDictionaryRead);

  const size_t length = std::strlen(line);
  size_t i = 0;
  // The word the position fell into is never taken, not even from its first byte.
  while (i < length && !IsWhiteSpace(line[i])) ++i;
  while (i < length && IsWhiteSpace(line[i])) ++i;
  const size_t start = i;
  while (i < length && !IsWhiteSpace(line[i])) ++i;
  word.SetUtf8(std::string_view(line + start, i - start));
  LVSecureZero(line, sizeof line);
}

bool CLV_RandomWord::RandomWordFromDictionary(CLV_String& word, bool shortList) {
  const CLV_String path = CLV_System::StdioPathToFile(shortList ? 0 : 1);
  // A draw that lands on the last word of a line finds no word after it; an empty piece would
  // silently shorten the password, so such a draw is made again.
  for (int attempt = 0; attempt < kMaxWordDraws; ++attempt) {
    WordForDraw(path, static_cast<int32_t>(CLV_System::Random32()), word);
    if (!word.IsEmpty()) return true;
  }
  const std::string message = "The word list yields no words (one word a line?): " + path.ToStdString();
  throw CLV_Exception(message.c_str(), kUnit, kRandomWord, __LINE__);
}
