/*
 * Seals texts with AES-256-GCM under the user's key, opens them again, and maps source passwords
 * and token pairs onto named records of the preference store. ProtectText builds the protected
 * record, takes CLVUserKey's protecting key and hands both to Seal. UnprotectText checks the
 * length and version byte, then tries Open under each opening key until one authenticates.
 * StoreText and LoadText put these around the preference store. The token methods pass this object
 * to LVStoreTokenPair and LVLoadTokenPair.
 */
#include "platform/CProtectedData.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>

#include "net/CLVTokenPair.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_ProtectedRecord.h"
#include "sync/CLV_SyncPreferences.h"

// Fixed for every build that must read the records of another: changing it makes all stored
// secrets unreadable.
const uint8_t CProtectedData::kEntropy[CProtectedData::kEntropyLength] = {
    0x4C, 0x56, 0x2D, 0x50, 0x53, 0x1F, 0x8B, 0xE2, 0x6D, 0x03, 0xA9, 0x57, 0xC4, 0x3E, 0x90, 0x11, 0x7A};

namespace {

// The header is the version byte plus the 12-byte nonce, 13 bytes. Adding the 16-byte tag gives an
// overhead of 29, the size of a sealed empty record and the shortest input Open accepts.
constexpr uint32_t kHeaderLength = 1 + CProtectedData::kNonceLength;
constexpr uint32_t kOverhead = kHeaderLength + CProtectedData::kTagLength;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A 40-byte record gives 69 sealed bytes: byte 0 version, 1–12 nonce, 13–52 ciphertext, 53–68 tag.
// On any failed step it returns false with sealed partly written, and ProtectText then discards
// it.
bool Seal(const CLV_MemoryBlock& key, const CLV_MemoryBlock& plain, CLV_MemoryBlock& sealed) {
  sealed = CLV_MemoryBlock(kOverhead + plain.Length());
  uint8_t* out = sealed.Bytes();
  out[0] = CProtectedData::kFormatVersion;
  // A fresh nonce for every record keeps a nonce from repeating under one key, which GCM depends
  // on.
  CLV_System::RandomBytes(out + 1, CProtectedData::kNonceLength);
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int finalLength = 0;
  // The && chain stops at the first failing step. The nonce length is set before the second init
  // supplies key and nonce. The update with a null output feeds kEntropy as additional data. GCM
  // writes exactly the plaintext's length in update and nothing in final, and both are checked.
  return context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, CProtectedData::kNonceLength, nullptr) ==
             1 &&
         EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.Bytes(), out + 1) == 1 &&
         EVP_EncryptUpdate(context.get(), nullptr, &length, CProtectedData::kEntropy,
                           CProtectedData::kEntropyLength) == 1 &&
         EVP_EncryptUpdate(context.get(), out + kHeaderLength, &length, plain.Bytes(),
                           static_cast<int>(plain.Length())) == 1 &&
         static_cast<uint32_t>(length) == plain.Length() &&
         EVP_EncryptFinal_ex(context.get(), out + kHeaderLength + length, &finalLength) == 1 &&
         finalLength == 0 &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, CProtectedData::kTagLength,
                             out + kHeaderLength + plain.Length()) == 1;
}

// Opens sealed bytes under one key; plain holds the record only when they authenticate.
bool Open(const CLV_MemoryBlock& key, const CLV_MemoryBlock& sealed, CLV_MemoryBlock& plain) {
  // Needs sealed.Length() >= kOverhead, which UnprotectText checks before calling. For 69 bytes, n
  // is 40.
  const uint32_t n = sealed.Length() - kOverhead;
  const uint8_t* in = sealed.Bytes();
  plain = CLV_MemoryBlock(n);
  // The tag is handed over through a non-const pointer by OpenSSL's interface; use a copy.
  uint8_t tag[CProtectedData::kTagLength];
  std::memcpy(tag, in + kHeaderLength + n, sizeof tag);
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int finalLength = 0;
  // The tag must be set before DecryptFinal, which is where authentication happens. A wrong key or
  // any changed nonce, ciphertext, tag or kEntropy byte fails there after plain has already been
  // written.
  const bool opened =
      context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, CProtectedData::kNonceLength, nullptr) ==
          1 &&
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.Bytes(), in + 1) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, CProtectedData::kEntropy,
                        CProtectedData::kEntropyLength) == 1 &&
      EVP_DecryptUpdate(context.get(), plain.Bytes(), &length, in + kHeaderLength, static_cast<int>(n)) ==
          1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, CProtectedData::kTagLength, tag) == 1 &&
      EVP_DecryptFinal_ex(context.get(), plain.Bytes() + length, &finalLength) == 1;
  if (!opened) plain = CLV_MemoryBlock();  // what did not authenticate is wiped, never used
  return opened;
}

std::u16string RecordName(const CLV_String& name) {
  return name.ToU16String();
}

}  // namespace

CProtectedData::CProtectedData(const std::filesystem::path& dataFolder, CLVUserKey::Store store,
                               std::chrono::milliseconds secretServiceTimeout)
    : key_(dataFolder, store, secretServiceTimeout) {}

CLV_MemoryBlock CProtectedData::ProtectText(const CLV_String& text) {
  const CLV_MemoryBlock* key = key_.ProtectingKey();
  // With no key, nothing is sealed and the empty block is returned, so an empty record is stored
  // rather than the text in the clear.
  if (key == nullptr) {
    CLV_System::LogWriteNarrow("Protected storage:", "no user key; the secret is not stored");
    return CLV_MemoryBlock();
  }
  CLV_MemoryBlock plain;
  LVBuildProtectedRecord(text, plain);
  CLV_MemoryBlock sealed;
  if (!Seal(*key, plain, sealed)) {
    CLV_System::LogWriteNarrow("Protected storage:", "encryption failed; the secret is not stored");
    return CLV_MemoryBlock();
  }
  return sealed;
}

CLV_String CProtectedData::UnprotectText(const CLV_MemoryBlock& bytes) {
  // This check keeps Open's subtraction from underflowing. An unknown version is refused without
  // trying any key.
  if (bytes.Length() < kOverhead || bytes.ByteAtIndex(0) != kFormatVersion) return CLV_String();
  try {
    // Keys are tried in order. A record sealed under the key file before the keyring held a key
    // still opens with the second key.
    for (const CLV_MemoryBlock* key : key_.OpeningKeys()) {
      CLV_MemoryBlock plain;
      // Returns on the first key that authenticates, whatever the parse gives, without trying the
      // other keys.
      if (Open(*key, bytes, plain)) return LVParseProtectedRecord(plain);
    }
  } catch (...) {
    // Reading a secret never fails loudly: the caller asks the user instead.
  }
  return CLV_String();
}

void CProtectedData::StoreText(std::u16string_view recordName, const CLV_String& text) {
  // A text that could not be protected is stored empty, so that no older secret stays behind
  // under the name and the next load asks the user.
  CLV_System::SetPreferenceData(recordName, ProtectText(text));
}

CLV_String CProtectedData::LoadText(std::u16string_view recordName) {
  try {
    CLV_MemoryBlock bytes;
    // A missing record gives the empty text without reaching for any key.
    if (!CLV_System::GetPreferenceData(recordName, bytes)) return CLV_String();
    return UnprotectText(bytes);
  } catch (...) {
    return CLV_String();
  }
}

void CProtectedData::StoreSourcePassword(const CLV_SyncOneSourceInfo& source) {
  // Load uses the same DisplayName(true) name, so a password is found only under the name it was
  // stored with.
  StoreText(RecordName(source.DisplayName(true)), source.serverInfo.password);
}

void CProtectedData::LoadStoredPassword(CLV_SyncOneSourceInfo& source) {
  source.serverInfo.password = LoadText(RecordName(source.DisplayName(true)));
}

CLV_String CProtectedData::TokenName(const CLV_String& pairingID) {
  return LVTokenName(pairingID);
}

void CProtectedData::StoreTokens(const CLV_String& tokenName, const CLV_String& token,
                                 const CLV_String& tokenSecret) {
  // Both texts are converted to std::string before they are handed over.
  LVStoreTokenPair(*this, tokenName, token.ToStdString(), tokenSecret.ToStdString());
}

void CProtectedData::LoadTokens(const CLV_String& tokenName, CLV_String& token, CLV_String& tokenSecret) {
  std::string tokenText;
  std::string secretText;
  LVLoadTokenPair(*this, tokenName, tokenText, secretText);
  token = CLV_String(tokenText);
  tokenSecret = CLV_String(secretText);
}
