// Arbitrary templates through the password expander: every input ends, within the output and step
// limits, without a crash. Syllables and words come from small data files made at start-up, so
// every code is exercised without the program's own files.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "password/CLV_PasswordTemplate.h"
#include "runtime/CLV_System.h"

namespace {

class FuzzDataFolder {
 public:
  FuzzDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lockvale-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    Write("Phonemes.txt", "ab cdefcd\ncd abef\nef cdab\nkl ab\n");
    Write("RandomWordsDictionaryShort.txt", "one two three four\nfive six seven eight\n");
    Write("RandomWordsDictionary.txt", "alpha beta gamma delta\nepsilon zeta eta theta\n");
    CLV_System::SetDataFolderOverride(path_);
  }
  ~FuzzDataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  void Write(const char* name, const char* text) { std::ofstream(path_ / name, std::ios::binary) << text; }

  std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static FuzzDataFolder folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CLV_String templateText;
  templateText.AppendBytes(data, static_cast<uint32_t>(size));
  CLV_String output;
  // With readable data files no code may fail: an exception escaping here is a finding.
  CLV_PasswordTemplate::Generate(templateText, output);
  // The last piece may pass the limit by at most one word.
  if (output.Length() > CLV_PasswordTemplate::kMaxOutputBytes + 256) std::abort();
  return 0;
}
