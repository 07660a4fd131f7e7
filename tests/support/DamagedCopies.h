#pragma once
// Damaged and hostile copies of a sound wallet, as a server or another file may hold them: the
// records are written by the wallet's own writer and cipher, then damaged by byte surgery. Each
// copy holds one entry more than the wallet it was made from (the one a merge would bring in)
// unless its case says otherwise.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_BlowFish.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace lvdamage {

using Bytes = std::string;

// What the checks of an incoming copy find in it.
enum class Finding {
  kSound,              // nothing: it may be merged
  kDamaged,            // damage seen without the password
  kDamagedInside,      // damage seen only by decrypting with the master password
  kOtherPassword,      // a sound wallet under another master password
  kSoundWithOldEntry,  // sound, with a record of an older version the local wallet never takes
};

inline Bytes BigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

inline Bytes Sized(const Bytes& bytes) {
  return BigEndian(static_cast<uint32_t>(bytes.size())) + bytes;
}

inline Bytes ToBytes(const CLV_MemoryBlock& block) {
  return Bytes(block.AsStringView());
}

inline Bytes Encrypted(const Bytes& plain, const std::string& password) {
  CLV_BlowFish cipher;
  cipher.SetPassword(CLV_String(password));
  CLV_MemoryBlock block(plain.data(), static_cast<uint32_t>(plain.size()));
  cipher.EncryptMemoryBlock(block);
  return ToBytes(block);
}

// The stored record of a new entry with that title, written by the entry's own writer.
inline Bytes SoundRecord(const std::string& title, const std::string& password) {
  CLV_Document document;
  document.SetPassword(CLV_String(password));
  auto entry = std::make_unique<CLV_PasswordData>();
  entry->SetField(kLVFieldTitle, CLV_String(title));
  entry->SetField(kLVFieldPassword, CLV_String("secret of " + title));
  CLV_PasswordData* added = entry.get();
  document.AddEntry(std::move(entry));
  CLV_MemoryBlock record;
  added->WriteDataWithFish(record, document.Cipher());
  return ToBytes(record);
}

// A version-4 record whose plain part is sound, around the given encrypted part.
inline Bytes RecordAround(const Bytes& encryptedPart,
                          const std::string& uuid = "0D0D0D0D-0000-4000-8000-00000000DA7A",
                          const Bytes& category = Sized("General")) {
  return BigEndian(4) + Sized(uuid) + Bytes(1, '\0') + Bytes(1, '\1') + category + Sized("") + BigEndian(0) +
         Sized(encryptedPart);
}

// Where the plain part of a record written by SoundRecord ends and its encrypted part (length
// first) begins.
inline size_t EncryptedPartOffset(const Bytes& record) {
  size_t at = 4;
  auto skipSized = [&] {
    const auto* b = reinterpret_cast<const uint8_t*>(record.data() + at);
    at += 4 + ((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
  };
  skipSized();  // UUID
  at += 2;      // flag byte, changed since sync
  skipSized();  // category
  skipSized();  // carried block
  at += 4;      // carried integer
  return at;
}

inline Bytes Pdat(const Bytes& record) {
  return "Pdat" + Sized(record);
}

// A version-2 record: no UUID string and no category, an encrypted part of the old layout.
inline Bytes VersionTwoRecord(const std::string& password) {
  const Bytes secret = Bytes(1, '\3') + "Old" + Bytes(1, '\0') + Bytes(1, '\0') + Bytes(1, '\0') +
                       Bytes(1, '\0') + BigEndian(0);
  return BigEndian(2) + Bytes(1, '\7') + BigEndian(0x01020304) + Bytes(1, '\0') + Bytes(1, '\0') +
         Sized(Encrypted(secret, password));
}

struct DamageCase {
  const char* name;
  Finding finding;
  // The copy made from a sound wallet's bytes (whose last record is a whole record) under the
  // master password.
  Bytes (*make)(const Bytes& sound, const std::string& password);
};

inline std::vector<DamageCase> DamageCases() {
  return {
      {"CutInsideARecord", Finding::kDamaged,
       [](const Bytes& sound, const std::string& password) {
         const Bytes copy = sound + Pdat(SoundRecord("Cut", password));
         return copy.substr(0, copy.size() - 5);
       }},
      {"CutBetweenRecords", Finding::kSound,
       [](const Bytes& sound, const std::string&) { return sound.substr(0, sound.rfind("Pdat")); }},
      {"EncryptedPartNotWholeBlocks", Finding::kDamaged,
       [](const Bytes& sound, const std::string&) { return sound + Pdat(RecordAround(Bytes(13, 'x'))); }},
      {"EmptyEncryptedPart", Finding::kDamaged,
       [](const Bytes& sound, const std::string&) { return sound + Pdat(RecordAround(Bytes())); }},
      {"BytesAfterTheEncryptedPart", Finding::kDamaged,
       [](const Bytes& sound, const std::string& password) {
         return sound + Pdat(SoundRecord("Trailing", password) + "xyz");
       }},
      {"HugeLengthInThePlainPart", Finding::kDamaged,
       [](const Bytes& sound, const std::string& password) {
         return sound +
                Pdat(RecordAround(Encrypted(Bytes(16, '\0'), password),
                                  "0D0D0D0D-0000-4000-8000-00000000DA7B", BigEndian(0x7FFFFFF0) + "General"));
       }},
      {"HugeLengthInTheSecretBlock", Finding::kDamagedInside,
       [](const Bytes& sound, const std::string& password) {
         return sound + Pdat(RecordAround(Encrypted(BigEndian(0x7FFFFFF0) + "Title and more", password)));
       }},
      {"CutInsideTheTitleInTheEncryptedPart", Finding::kDamagedInside,
       [](const Bytes& sound, const std::string& password) {
         return sound + Pdat(RecordAround(Encrypted(BigEndian(20) + "Tit", password)));
       }},
      {"FlippedByteInTheEncryptedPart", Finding::kDamagedInside,
       [](const Bytes& sound, const std::string& password) {
         Bytes record = SoundRecord("Flipped", password);
         record[EncryptedPartOffset(record) + 4] ^= 0x5A;
         return sound + Pdat(record);
       }},
      {"FlippedByteInARecordTag", Finding::kDamaged,
       [](const Bytes& sound, const std::string& password) {
         Bytes copy = sound + Pdat(SoundRecord("Hidden", password));
         copy[sound.size() + 1] ^= 0x01;
         return copy;
       }},
      {"GarbageBetweenRecords", Finding::kDamaged,
       [](const Bytes& sound, const std::string& password) {
         return sound + "garbage here!" + Pdat(SoundRecord("After garbage", password));
       }},
      {"AnotherMasterPassword", Finding::kOtherPassword,
       [](const Bytes&, const std::string& password) {
         const std::string other = password + " but another";
         CLV_Document document;
         document.SetPassword(CLV_String(other));
         auto entry = std::make_unique<CLV_PasswordData>();
         entry->SetField(kLVFieldTitle, CLV_String("Foreign"));
         document.AddEntry(std::move(entry));
         CLV_MemoryBlock block;
         document.WriteToBlock(block);
         return ToBytes(block);
       }},
      {"VersionTwoRecord", Finding::kSoundWithOldEntry,
       [](const Bytes& sound, const std::string& password) {
         return sound + Pdat(VersionTwoRecord(password));
       }},
  };
}

}  // namespace lvdamage
