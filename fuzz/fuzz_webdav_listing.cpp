// Arbitrary bytes as a WebDAV server's answer to PROPFIND: the listing parse never crashes, and
// every name it gives is one the sync driver can use: no name starts with ".", only a folder
// name holds "/" (as its last character, or the root's lone "/"), and no name is longer than 259
// characters and its "/".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/CLVWebDavListing.h"

namespace {

size_t Characters(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  for (const std::string& name : LVParseWebDavListing(answer)) {
    if (name.starts_with('.')) std::abort();
    const size_t slash = name.find('/');
    if (slash != std::string::npos && slash != name.size() - 1) std::abort();
    if (Characters(name) > 260) std::abort();
  }
  // Decoding never grows a text.
  if (LVDecodeHref(answer).size() > size) std::abort();
  return 0;
}
