// Arbitrary bytes as the path of a device's request to the sync server: the choice of the offered
// wallet never crashes, and whatever it picks is an offered wallet named by the request exactly,
// by its full path or by "/" and its file name; a path with "." or ".." segments, an empty
// segment or a control character picks nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "net/LVOfferedWallet.h"

namespace {

std::vector<std::string> offered;
std::string folderMade;

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folderMade, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Two offered wallets that exist, in a folder of their own, and one that does not.
  std::string folder = (std::filesystem::temp_directory_path() / "lvfuzz-request-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) std::abort();
  folderMade = folder;
  std::atexit(RemoveFolder);
  for (const char* name : {"/Home.lockvale4", "/Work Wallet.lockvale4"}) {
    offered.push_back(folder + name);
    std::ofstream(offered.back()) << "LV_4";
  }
  offered.push_back(folder + "/Gone.lockvale4");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto picked = LVOfferedWalletFor(path, offered);
  if (!picked) return 0;
  if (LVIsSuspiciousPath(path)) std::abort();
  if (*picked == offered.back()) std::abort();
  bool offeredOne = false;
  for (const std::string& wallet : offered) offeredOne = offeredOne || wallet == *picked;
  if (!offeredOne) std::abort();
  const std::string name = picked->substr(picked->rfind('/'));
  if (path != *picked && path != name) std::abort();
  return 0;
}
