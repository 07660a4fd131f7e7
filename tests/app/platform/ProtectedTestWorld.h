/*
 * Gives each protected-storage test a temporary folder that is removed with its contents when the
 * test ends, helpers that move bytes between files, vectors and CLV_MemoryBlock, and an
 * AES-256-GCM seal and open written directly on OpenSSL. Tests seal with the code under test and
 * open with ReferenceOpen, or seal with ReferenceSeal and open with the code under test. That way
 * each direction of the stored layout is checked on its own terms: version byte 1, a 12-byte
 * nonce, the ciphertext, then a 16-byte tag, with the entropy block as additional data.
 */
#pragma once
// A private world for one test of protected storage: a temporary data folder with its own
// preference file, and an independent AES-256-GCM so that tests check the stored layout
// without going through the code under test.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"

using Bytes = std::vector<uint8_t>;

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the trailing XXXXXX inside this buffer, so after the call pattern holds the
    // name of the folder it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "lvprot-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Bytes ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ToBytes(const CLV_MemoryBlock& block) {
  return Bytes(block.Bytes(), block.Bytes() + block.Length());
}
inline CLV_MemoryBlock ToBlock(const Bytes& bytes) {
  return CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

inline bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The UTF-16 little-endian bytes of an ASCII text.
inline Bytes Utf16Bytes(const std::string& ascii) {
  // Each character becomes two bytes, the character and then a zero, so "ab" gives 61 00 62 00.
  Bytes out;
  for (char c : ascii) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

// These 17 bytes, the last one zero, are what the tests expect to follow the text's terminating
// zero unit in every decrypted record.
inline const Bytes& Marker() {
  static const Bytes marker = {'*', '*', 'C', 'L', 'V', 'K', 'C', 'E', 'H',
                               'C', 'G', 'I', 'S', '*', '*', '*', 0};
  return marker;
}

// Seals plaintext the way the stored layout says: version, nonce, ciphertext, tag.
inline Bytes ReferenceSeal(const Bytes& key, const Bytes& plain, const Bytes& aad, uint8_t version = 1) {
  // The output is 1 + 12 + plaintext + 16 bytes, so 25 bytes of plaintext give 54. The nonce is
  // fixed at 0xA0 to 0xAB, so the result depends only on the key, the plaintext and aad.
  Bytes out(1 + 12 + plain.size() + 16);
  out[0] = version;
  for (int i = 0; i < 12; ++i) out[1 + i] = static_cast<uint8_t>(0xA0 + i);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), out.data() + 1), 1);
  // A null output buffer makes this update take the additional data only. It has to come before
  // the plaintext.
  EXPECT_EQ(EVP_EncryptUpdate(context, nullptr, &length, aad.data(), static_cast<int>(aad.size())), 1);
  EXPECT_EQ(
      EVP_EncryptUpdate(context, out.data() + 13, &length, plain.data(), static_cast<int>(plain.size())), 1);
  // In GCM this writes no bytes (length becomes 0), but the tag can only be read after this call.
  EXPECT_EQ(EVP_EncryptFinal_ex(context, out.data() + 13 + length, &length), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 13 + plain.size()), 1);
  EVP_CIPHER_CTX_free(context);
  return out;
}

// Opens a stored blob independently; false when it does not authenticate.
inline bool ReferenceOpen(const Bytes& key, const Bytes& sealed, const Bytes& aad, Bytes& plain) {
  // 29 is the 1 + 12 + 16 bytes of overhead, so the shortest accepted blob has an empty
  // ciphertext. A 54-byte blob gives n = 25.
  if (sealed.size() < 29 || sealed[0] != 1) return false;
  const size_t n = sealed.size() - 29;
  plain.assign(n, 0);
  Bytes tag(sealed.end() - 16, sealed.end());
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0;
  bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key.data(), sealed.data() + 1) == 1 &&
            EVP_DecryptUpdate(context, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(context, plain.data(), &length, sealed.data() + 13, static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(context, plain.data() + length, &length) == 1;
  EVP_CIPHER_CTX_free(context);
  return ok;
}

inline Bytes Entropy() {
  // Takes the first 17 bytes of CProtectedData::kEntropy, the additional data these tests pass to
  // ReferenceSeal and ReferenceOpen.
  return Bytes(CProtectedData::kEntropy, CProtectedData::kEntropy + 17);
}
