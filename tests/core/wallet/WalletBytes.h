/*
 * Assembles wallet bytes in layers: ByteWriter appends big-endian integers, four-letter tags and
 * length-prefixed items. RecordFields turns into a record through SecretBlock, which is encrypted,
 * and then PlainPart, which wraps the encrypted part. PreferenceFields becomes the preferences
 * block. WalletFields holds the finished blocks and records: WalletFile writes the header sections
 * first and then one "Pdat" section per record. Records made by Record are meant to be placed in
 * WalletFields::records.
 */
#pragma once
// Builds wallet bytes by hand, item by item from the stored layouts, so that the tests check the
// program's reader and writer against an independent picture of the format. Encryption here uses
// OpenSSL's Blowfish, not the program's.

#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"

namespace lvtest {

// Every method returns *this, so calls chain. Multi-byte integers are written high byte first.
struct ByteWriter {
  std::vector<uint8_t> bytes;

  ByteWriter& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  ByteWriter& U16(uint16_t v) {
    // U16(0x1234) appends 12 34.
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  ByteWriter& U32(uint32_t v) {
    // U32(4) appends 00 00 00 04.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  // The literal's five chars are four letters plus the terminator; only the four letters are
  // written, with no length prefix.
  ByteWriter& Tag(const char (&tag)[5]) {
    bytes.insert(bytes.end(), tag, tag + 4);
    return *this;
  }
  ByteWriter& Raw(const std::vector<uint8_t>& raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
  }
  ByteWriter& Data(const std::vector<uint8_t>& raw) {
    // A 32-bit length comes before the bytes, so an empty item is 00 00 00 00. Str uses this form
    // for the text's bytes, with no terminator.
    U32(static_cast<uint32_t>(raw.size()));
    return Raw(raw);
  }
  ByteWriter& Str(const std::string& text) { return Data(std::vector<uint8_t>(text.begin(), text.end())); }
  ByteWriter& Colour(uint16_t r, uint16_t g, uint16_t b) { return U16(r).U16(g).U16(b); }
};

inline CLV_MemoryBlock ToBlock(const std::vector<uint8_t>& bytes) {
  return CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Blowfish ECB with zero padding under the password's bytes (empty password = key 00).
inline std::vector<uint8_t> OpenSslEncrypt(const std::string& password, std::vector<uint8_t> plain) {
  std::vector<uint8_t> key(password.begin(), password.end());
  if (key.empty()) key.push_back(0);
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
  // Rounds the length up to a multiple of 8: 13 bytes become 16, 16 stay 16, and 0 stays 0, which
  // gives no block at all.
  plain.resize((plain.size() + 7) / 8 * 8, 0);
  std::vector<uint8_t> out(plain.size());
  for (size_t i = 0; i < plain.size(); i += 8)
    BF_ecb_encrypt(plain.data() + i, out.data() + i, &schedule, BF_ENCRYPT);
  return out;
}

inline std::vector<uint8_t> OpenSslDecrypt(const std::string& password, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> key(password.begin(), password.end());
  if (key.empty()) key.push_back(0);
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
  std::vector<uint8_t> out(data.size());
  // Only whole 8-byte blocks are decrypted; the bytes of a trailing partial block stay zero in
  // out, which keeps the input's length.
  for (size_t i = 0; i + 8 <= data.size(); i += 8)
    BF_ecb_encrypt(data.data() + i, out.data() + i, &schedule, BF_DECRYPT);
  return out;
}

// The reference buffer of a password: bytes 0 ... 255 encrypted.
inline std::vector<uint8_t> ReferenceFor(const std::string& password) {
  std::vector<uint8_t> plain(256);
  for (int i = 0; i < 256; ++i) plain[i] = static_cast<uint8_t>(i);
  // 256 is a multiple of 8, so no padding is added and the result is 256 bytes.
  return OpenSslEncrypt(password, plain);
}

// The fields of one stored entry record, version 4.
struct RecordFields {
  std::string uuid = "0A1B2C3D-0000-4000-8000-00000000ABCD";
  uint8_t flagByte = 0;
  uint8_t changedSinceSync = 0;
  std::string category;
  std::vector<uint8_t> carriedBlock;
  uint32_t carriedInteger = 0;
  std::string title, url, userName, password, userNameLabel, passwordLabel, notes;
  uint32_t storedModified = 0;  // as stored: seconds since 1970, or 0
  uint32_t storedAccessed = 0;
  uint32_t carriedSecretInteger = 0;
  uint16_t colour[3] = {0, 0, 0};
  // The extension list's items, each already in its stored form (item 0 = browser).
  std::vector<std::vector<uint8_t>> extensionItems;
};

// Item 0 holding the browser as a string.
inline std::vector<uint8_t> BrowserItem(const std::string& browser) {
  return ByteWriter().Str(browser).bytes;
}

// Each extension item gets its own length prefix inside the list, and the finished list is then
// length-prefixed again as the secret's last item.
inline std::vector<uint8_t> SecretBlock(const RecordFields& f) {
  ByteWriter list;
  for (const auto& item : f.extensionItems) list.Data(item);
  ByteWriter secret;
  secret.Str(f.title).Str(f.url).Str(f.userName).Str(f.password).Str(f.userNameLabel).Str(f.passwordLabel);
  secret.Str(f.notes).U32(f.storedModified).U32(f.storedAccessed).U32(f.carriedSecretInteger);
  secret.Colour(f.colour[0], f.colour[1], f.colour[2]).Data(list.bytes);
  return secret.bytes;
}

inline std::vector<uint8_t> PlainPart(const RecordFields& f, const std::vector<uint8_t>& encrypted) {
  ByteWriter plain;
  // The record starts with the version as a 32-bit 4. The encrypted secret comes last, and its
  // length prefix counts the padded size.
  plain.U32(4).Str(f.uuid).U8(f.flagByte).U8(f.changedSinceSync).Str(f.category).Data(f.carriedBlock);
  plain.U32(f.carriedInteger).Data(encrypted);
  return plain.bytes;
}

// A whole record, encrypted with OpenSSL under the password.
inline std::vector<uint8_t> Record(const RecordFields& f, const std::string& masterPassword) {
  return PlainPart(f, OpenSslEncrypt(masterPassword, SecretBlock(f)));
}

// The preferences block, item by item.
struct PreferenceFields {
  uint32_t version = 4;
  uint32_t openingTime = 0;
  uint32_t carriedValue = 1337014875;
  uint8_t carriedFlag1 = 0;
  uint32_t sortSetting = 1;
  uint16_t rectangle[4] = {0, 0, 0, 0};
  uint8_t saveAfterEveryChange = 0;
  uint16_t colour[3] = {0xEF60, 0xF3DB, 0xFE47};
  // When false, the last two bytes (maskPasswords, carriedFlag2) are left out, giving the shorter
  // block.
  bool withItems9And10 = true;
  uint8_t maskPasswords = 1;
  uint8_t carriedFlag2 = 0;
};

// With the last two items the block is 34 bytes: 4+4+4+1+4, then 8 for the rectangle, 1, 6 for the
// colour, and 2. Without them it is 32.
inline std::vector<uint8_t> PreferencesBlock(const PreferenceFields& p) {
  ByteWriter w;
  w.U32(p.version).U32(p.openingTime).U32(p.carriedValue).U8(p.carriedFlag1).U32(p.sortSetting);
  for (uint16_t v : p.rectangle) w.U16(v);
  w.U8(p.saveAfterEveryChange).Colour(p.colour[0], p.colour[1], p.colour[2]);
  if (p.withItems9And10) w.U8(p.maskPasswords).U8(p.carriedFlag2);
  return w.bytes;
}

// A whole wallet file, section by section.
struct WalletFields {
  bool fileTag = true;
  std::vector<uint8_t> reference;  // the "Fish" data
  std::vector<uint8_t> preferences = PreferencesBlock(PreferenceFields());
  std::vector<std::pair<std::string, uint16_t>> deletions;
  std::string documentUUID = "D0C0D0C0-1111-4222-8333-444444444444";
  std::string partnerUUID;
  std::vector<std::vector<uint8_t>> records;
};

inline std::vector<uint8_t> WalletHeader(const WalletFields& w) {
  ByteWriter out;
  // With fileTag false the file begins directly with "Fish".
  if (w.fileTag) out.Tag("LV_4");
  out.Tag("Fish").Data(w.reference);
  out.Tag("Pref").Data(w.preferences);
  ByteWriter deletions;
  // Each deletion is a length-prefixed UUID followed by a 16-bit checksum; the whole list becomes
  // one Data item under "Dele".
  for (const auto& [uuid, checksum] : w.deletions) deletions.Str(uuid).U16(checksum);
  out.Tag("Dele").Data(deletions.bytes);
  // Unlike the other sections, SyIn has no overall length: two Str items follow the tag directly,
  // and an empty partnerUUID writes length 0.
  out.Tag("SyIn").Str(w.documentUUID).Str(w.partnerUUID);
  return out.bytes;
}

inline std::vector<uint8_t> WalletFile(const WalletFields& w) {
  ByteWriter out;
  out.Raw(WalletHeader(w));
  // Each record sits under its own "Pdat" tag with a length prefix, after the whole header.
  for (const auto& record : w.records) out.Tag("Pdat").Data(record);
  return out.bytes;
}

}  // namespace lvtest
