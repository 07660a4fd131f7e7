#pragma once
// Shared pieces of the password generator's tests: the data folders they point the generator at
// and the text forms of generated output.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// GCC 12 warns falsely inside <regex> in optimised builds with the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif

#include "password/CLV_RandomPasswordParts.h"
#include "runtime/CLV_String.h"
#include "runtime/CLV_System.h"
#include "support/TempDir.h"

inline const std::filesystem::path kDataFolder = std::filesystem::path(LV_SOURCE_DIR) / "data";
inline const std::filesystem::path kFixtureFolder =
    std::filesystem::path(LV_SOURCE_DIR) / "tests/fixtures/password";

// Points the generator at a data folder and starts the syllable model afresh, so that a model read
// by an earlier test from another folder is not used.
inline void UseDataFolder(const std::filesystem::path& folder) {
  CLV_System::SetDataFolderOverride(folder);
  CLV_PhoneticPassword::ReleaseShared();
}

// Tests that read the program's own data files.
class WithProgramData : public ::testing::Test {
 protected:
  void SetUp() override { UseDataFolder(kDataFolder); }
  void TearDown() override { UseDataFolder(kDataFolder); }
};

inline std::string Text(const CLV_String& text) {
  return text.ToStdString();
}

inline void CopyFixture(const std::string& fixture, const std::filesystem::path& target) {
  std::filesystem::copy_file(kFixtureFolder / fixture, target,
                             std::filesystem::copy_options::overwrite_existing);
}
