/*
 * A uniquely named folder under the system temporary directory, made when the object is built and
 * deleted with all its contents when it is destroyed. Because it cannot be copied, only one object
 * ever removes the folder.
 */
#pragma once
// A temporary folder for one test, removed with everything in it afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class SyncTestFolder {
 public:
  SyncTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lvsync-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so path_ takes the name that was
    // actually created. On failure the test is marked failed but keeps running.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~SyncTestFolder() {
    std::error_code ignored;
    // The error_code overload stops the destructor from throwing if the folder is already gone or
    // cannot be removed.
    std::filesystem::remove_all(path_, ignored);
  }
  SyncTestFolder(const SyncTestFolder&) = delete;
  SyncTestFolder& operator=(const SyncTestFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  static std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};
