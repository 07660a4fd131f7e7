#pragma once
// Pronounceable material for the template generator: two-letter syllables from a letter-pair
// model (codes "s"/"S") and words from the two dictionaries (codes "a"/"A", "w"/"W"). Both read
// plain text files from the program's data folder (CLV_System::StdioPathToFile).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

// The letter-pair model: for each pair of letters, the pairs that may follow it, a pair listed
// more often being more likely. The file has one entry a line: the key pair, one separator byte,
// then the continuation pairs written together.
class CLV_PhoneticPassword : public CLV_Object {
 public:
  // Reads the phoneme file of the data folder. The file layer's code (11: cannot be read) is
  // raised as a code error; a file that holds no usable entry, or an entry whose continuations are
  // not whole pairs, is raised as a message error.
  CLV_PhoneticPassword();
  // Builds the model from the bytes of a phoneme file.
  explicit CLV_PhoneticPassword(const CLV_MemoryBlock& fileBytes);

  // The process's model, built on first use; a failed build is attempted again on the next call.
  static CLV_PhoneticPassword& Shared();
  // Drops the process's model so that the next syllable reads the data folder again.
  static void ReleaseShared();

  size_t KeyCount() const { return model_.size(); }
  // The continuations listed for a key, or null.
  const std::string* ContinuationsOf(std::string_view key) const;

  // The pair that follows a two-byte context for a draw R (read as signed): the continuations V
  // of the context at offset (|R| mod length of V) with its lowest bit cleared. False when the
  // context is not a key.
  bool ContinuationForDraw(std::string_view context, int32_t draw, CLV_String& pair) const;
  // The key at position |R| mod (number of keys) in byte order.
  void KeyForDraw(int32_t draw, CLV_String& pair) const;

 private:
  void Parse(const CLV_MemoryBlock& fileBytes);

  std::map<std::string, std::string, std::less<>> model_;
};

// The next two-letter syllable after the output made so far: a continuation of its last two bytes
// (lower-cased) when the model knows them, otherwise a random key. Always reports success; raises
// CLV_Exception when the model cannot be built.
bool NextSyllable(const CLV_String& soFar, CLV_String& syllable);

class CLV_RandomWord {
 public:
  // A random word of the short (codes "a"/"A") or the full word list ("w"/"W"). A draw that lands
  // where no word can be taken is drawn again, so the word is never empty; a list that yields no
  // word in many draws raises a message error. Missing file: code 11; read failure: code 5; a list
  // whose size is zero (empty, or missing when its size was first measured): a message error.
  static bool RandomWordFromDictionary(CLV_String& word, bool shortList);

  // One draw from the dictionary at path with the random value R (read as signed): position
  // |R| mod size, pulled back to size - 255 when beyond it; from there one line of at most 254
  // bytes is read, the word the position fell into is skipped with the white space after it, and
  // the next run of non-white-space bytes is the word (empty when the bytes read hold none).
  static void WordForDraw(const CLV_String& path, int32_t draw, CLV_String& word);

  // The size of a dictionary file as first measured in this process (0 when it was missing).
  static uint64_t DictionarySize(const CLV_String& path);
};
