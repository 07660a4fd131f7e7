#pragma once
// Protected storage of the secrets that synchronization keeps between runs: the passwords of
// sources whose savePassword is set and the access token pair of a Dropbox account. Each secret
// is kept as a data record of the preference store whose contents only the current user can
// open.
//
// A secret is first made into the protected record (its text in UTF-16 with the terminating
// zero, then the 17-byte marker; see sync/CLV_ProtectedRecord.h), which is then sealed with
// AES-256-GCM under the user's key (CLVUserKey). The fixed 17-byte block kEntropy is the GCM
// additional data, so a record only opens in a build with the same block.
//
// Stored bytes, format version 1:
//   offset 0        1 byte    format version, 0x01
//   offset 1        12 bytes  nonce, fresh random bytes for every record
//   offset 13       n bytes   the protected record, encrypted
//   offset 13 + n   16 bytes  the GCM tag
// A record whose version is unknown, that is shorter than 29 bytes, that does not authenticate
// under any key of the user, or whose plaintext lacks the marker gives the empty text.
//
// Record names in the preference store:
//   the source's store key ("KeychainStore:" + its name, see CLV_SyncOneSourceInfo::DisplayName)
//     holds the source's password;
//   the Dropbox token name (the source's pairingID + "trxdeee") holds the access token, and the
//     token name + "x" the token secret.
//
// Nothing here ever prompts the user: the key is reached without any dialog or it is not used.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "net/CLVProtectedStore.h"
#include "platform/CLVUserKey.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"

class CLV_SyncOneSourceInfo;

class CProtectedData : public CLVProtectedStore {
 public:
  static constexpr uint8_t kFormatVersion = 1;
  static constexpr uint32_t kNonceLength = 12;
  static constexpr uint32_t kTagLength = 16;
  static constexpr uint32_t kEntropyLength = 17;
  static const uint8_t kEntropy[kEntropyLength];

  // dataFolder holds the key file when the Secret Service is not used.
  explicit CProtectedData(const std::filesystem::path& dataFolder,
                          CLVUserKey::Store store = CLVUserKey::Store::kAutomatic,
                          std::chrono::milliseconds secretServiceTimeout = CLVUserKey::kSecretServiceTimeout);

  // The sealed bytes of text; empty when no key could be had or sealing failed.
  CLV_MemoryBlock ProtectText(const CLV_String& text);
  // The text of sealed bytes; empty on any failure. Never throws.
  CLV_String UnprotectText(const CLV_MemoryBlock& bytes);

  // A protected text as a record of the preference store, and back (a missing or unreadable
  // record gives the empty text).
  void StoreText(std::u16string_view recordName, const CLV_String& text) override;
  CLV_String LoadText(std::u16string_view recordName) override;

  // The source's password under its store key.
  void StoreSourcePassword(const CLV_SyncOneSourceInfo& source);
  void LoadStoredPassword(CLV_SyncOneSourceInfo& source);

  // The Dropbox token name of an account: its pairingID + "trxdeee".
  static CLV_String TokenName(const CLV_String& pairingID);
  void StoreTokens(const CLV_String& tokenName, const CLV_String& token, const CLV_String& tokenSecret);
  void LoadTokens(const CLV_String& tokenName, CLV_String& token, CLV_String& tokenSecret);

  CLVUserKey& UserKey() { return key_; }

 private:
  CLVUserKey key_;
};
