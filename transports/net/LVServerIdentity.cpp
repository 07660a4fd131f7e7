#include "LVServerIdentity.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <string_view>

namespace {
// Keeps the derived identity apart from any other digest of the same identifier.
constexpr std::string_view kPurpose = "Lockvale sync server identity\n";
}  // namespace

std::string LVServerIdentity(const std::string& installationIdentifier) {
  if (installationIdentifier.empty()) return {};
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const std::string input = std::string(kPurpose) + installationIdentifier;
  if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length < 16)
    return {};
  // Shaped as a random UUID: version 4, variant 10.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x40);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
  std::string text;
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", digest[i]);
    text += hex;
  }
  return text;
}
