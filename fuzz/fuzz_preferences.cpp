// Arbitrary bytes as a preference file: lookups and an update must raise the store's errors or
// succeed, never crash or read outside the file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"

namespace {
std::filesystem::path FuzzFile() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("lockvale-fuzz-pdata-" + std::to_string(::getpid()));
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(FuzzFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CLV_System::SetPreferenceFile(FuzzFile());
  try {
    CLV_System::GetPreferenceInt(u"PWGT", 0);
    CLV_System::GetPreferenceString(u"UUID", u"", 64);
    CLV_MemoryBlock block;
    CLV_System::GetPreferenceData(u"SyncPrefs", block);
  } catch (const CLV_Exception&) {
  }
  try {
    CLV_PreferenceBatch batch;
    CLV_System::SetPreferenceInt(u"PWGT", 3);
    CLV_System::SetPreferenceString(u"A", u"text");
    if (CLV_System::GetPreferenceInt(u"PWGT", 0) != 3) __builtin_trap();
  } catch (const CLV_Exception&) {
  }
  return 0;
}
