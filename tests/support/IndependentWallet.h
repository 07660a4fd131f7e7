#pragma once
// An independent reader and writer of wallet files, written for the tests from the documented
// layout. It shares no code with the program's wallet reader, writer or cipher (Blowfish is
// OpenSSL's here), so that the tests check the program against a picture of the format of their
// own. Two ways in:
//  - builders (ByteWriter, RecordFields, PreferenceFields, WalletFields) lay a file out item by
//    item, including the damaged or unusual files a test wants;
//  - a model (Wallet, Entry, Preferences) that ReadWallet fills from a whole file, checking every
//    item, and that WriteWallet writes with the builders.
// The layout (big-endian integers; "data" = 32-bit length + bytes; "string" = data holding UTF-8):
//   "LV_4", "Fish" data(256-byte reference buffer), "Pref" data(preferences), "Dele" data(UUID
//   string + 16-bit checksum, repeated), "SyIn" string(document UUID) string(partner UUID),
//   then "Pdat" data(entry record) repeated.
// Entry record: version 4, UUID, flag byte, changed-since-sync byte, category, carried block
// (data), carried integer, encrypted part (data). The encrypted part is Blowfish ECB under the
// master password's UTF-8 bytes, zero-padded to 8 bytes, of: title, URL, user name, password,
// user-name label, password label, notes, modified, accessed (seconds since 1970, 0 = never),
// carried secret integer, colour (3 x 16-bit), extension list (data holding data items; item 0 =
// the browser as a string). The reference buffer is the bytes 0 ... 255 encrypted; the right
// password decrypts its first 248 bytes to their own indices.

#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lvtest {

// --- Bytes in the layout's encoding ----------------------------------------------------------------

struct ByteWriter {
  std::vector<uint8_t> bytes;

  ByteWriter& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  ByteWriter& U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  ByteWriter& U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  ByteWriter& Tag(const char (&tag)[5]) {
    bytes.insert(bytes.end(), tag, tag + 4);
    return *this;
  }
  ByteWriter& Raw(const std::vector<uint8_t>& raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
  }
  ByteWriter& Data(const std::vector<uint8_t>& raw) {
    U32(static_cast<uint32_t>(raw.size()));
    return Raw(raw);
  }
  ByteWriter& Str(const std::string& text) { return Data(std::vector<uint8_t>(text.begin(), text.end())); }
  ByteWriter& Colour(uint16_t r, uint16_t g, uint16_t b) { return U16(r).U16(g).U16(b); }
};

// Reads the items of the layout in order; raises std::runtime_error where the bytes end early.
class ByteReader {
 public:
  explicit ByteReader(const std::vector<uint8_t>& bytes, size_t position = 0)
      : bytes_(bytes), position_(position) {}
  uint8_t U8() {
    Need(1);
    return bytes_[position_++];
  }
  uint16_t U16() {
    Need(2);
    const uint16_t v = static_cast<uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | bytes_[position_++];
    return v;
  }
  std::string Tag() {
    Need(4);
    std::string tag(bytes_.begin() + static_cast<long>(position_),
                    bytes_.begin() + static_cast<long>(position_) + 4);
    position_ += 4;
    return tag;
  }
  void ExpectTag(const char* tag) {
    if (Tag() != tag) throw std::runtime_error(std::string("expected tag ") + tag);
  }
  std::vector<uint8_t> Data() {
    const uint32_t n = U32();
    Need(n);
    std::vector<uint8_t> data(bytes_.begin() + static_cast<long>(position_),
                              bytes_.begin() + static_cast<long>(position_ + n));
    position_ += n;
    return data;
  }
  std::string Str() {
    const std::vector<uint8_t> data = Data();
    return std::string(data.begin(), data.end());
  }
  bool AtEnd() const { return position_ == bytes_.size(); }
  size_t Position() const { return position_; }
  size_t Remaining() const { return bytes_.size() - position_; }

 private:
  void Need(size_t n) const {
    if (bytes_.size() - position_ < n) throw std::runtime_error("file ends early");
  }
  const std::vector<uint8_t>& bytes_;
  size_t position_;
};

// --- The cipher (OpenSSL's Blowfish) ---------------------------------------------------------------

namespace detail {

// OpenSSL 3 marks its low-level Blowfish calls deprecated (and the mark stays on when another
// header brought OpenSSL in first), but the file format is exactly this cipher.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

inline BF_KEY KeyFor(const std::string& password) {
  // The empty password keys the cipher with one zero byte; only the first 72 bytes take part.
  const std::string key = password.empty() ? std::string(1, '\0') : password.substr(0, 72);
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
  return schedule;
}

inline std::vector<uint8_t> ZeroPadded(std::vector<uint8_t> data) {
  data.resize((data.size() + 7) / 8 * 8, 0);
  return data;
}

// Blowfish ECB over data of whole 8-byte blocks.
inline std::vector<uint8_t> CryptBlocks(const std::string& password, const std::vector<uint8_t>& data,
                                        int direction) {
  const BF_KEY schedule = KeyFor(password);
  std::vector<uint8_t> out(data.size());
  for (size_t i = 0; i + 8 <= data.size(); i += 8)
    BF_ecb_encrypt(data.data() + i, out.data() + i, &schedule, direction);
  return out;
}

#pragma GCC diagnostic pop

}  // namespace detail

// Blowfish ECB with zero padding under the password's bytes (empty password = key 00).
inline std::vector<uint8_t> OpenSslEncrypt(const std::string& password, std::vector<uint8_t> plain) {
  return detail::CryptBlocks(password, detail::ZeroPadded(std::move(plain)), BF_ENCRYPT);
}

// Decrypts as if the data were zero-padded to whole blocks.
inline std::vector<uint8_t> OpenSslDecrypt(const std::string& password, std::vector<uint8_t> data) {
  return detail::CryptBlocks(password, detail::ZeroPadded(std::move(data)), BF_DECRYPT);
}

// The reference buffer of a password: bytes 0 ... 255 encrypted.
inline std::vector<uint8_t> ReferenceFor(const std::string& password) {
  std::vector<uint8_t> plain(256);
  for (int i = 0; i < 256; ++i) plain[i] = static_cast<uint8_t>(i);
  return OpenSslEncrypt(password, plain);
}

// --- Builders: a file item by item -----------------------------------------------------------------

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
  bool withItems9And10 = true;
  uint8_t maskPasswords = 1;
  uint8_t carriedFlag2 = 0;
};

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
  if (w.fileTag) out.Tag("LV_4");
  out.Tag("Fish").Data(w.reference);
  out.Tag("Pref").Data(w.preferences);
  ByteWriter deletions;
  for (const auto& [uuid, checksum] : w.deletions) deletions.Str(uuid).U16(checksum);
  out.Tag("Dele").Data(deletions.bytes);
  out.Tag("SyIn").Str(w.documentUUID).Str(w.partnerUUID);
  return out.bytes;
}

inline std::vector<uint8_t> WalletFile(const WalletFields& w) {
  ByteWriter out;
  out.Raw(WalletHeader(w));
  for (const auto& record : w.records) out.Tag("Pdat").Data(record);
  return out.bytes;
}

// --- The model: a whole wallet read or written ---------------------------------------------------

struct Entry {
  std::string uuid;
  uint8_t flagByte = 0;
  uint8_t changedSinceSync = 0;
  std::string category;
  std::vector<uint8_t> carriedBlock;
  uint32_t carriedInteger = 0;
  std::string title, url, userName, password, userNameLabel, passwordLabel, notes;
  uint32_t modified = 0;  // as stored: seconds since 1970
  uint32_t accessed = 0;
  uint32_t carriedSecretInteger = 0;
  std::array<uint16_t, 3> colour{0, 0, 0};
  std::vector<std::vector<uint8_t>> extensionItems;  // item 0 = browser, as stored

  std::string Browser() const;
  void SetBrowser(const std::string& browser);
};

struct Preferences {
  uint32_t version = 4;
  uint32_t openingTime = 0;
  uint32_t carriedValue = 1337014875;
  uint8_t carriedFlag1 = 0;
  uint32_t sortSetting = 1;
  std::array<uint16_t, 4> rectangle{0, 0, 0, 0};
  uint8_t saveAfterEveryChange = 0;
  std::array<uint16_t, 3> listColour{0xEF60, 0xF3DB, 0xFE47};
  uint8_t maskPasswords = 1;
  uint8_t carriedFlag2 = 0;
};

struct Wallet {
  Preferences preferences;
  std::vector<std::pair<std::string, uint16_t>> deletions;
  std::string documentUUID;
  std::string partnerUUID;
  std::vector<Entry> entries;
};

// Raises std::runtime_error for anything that does not follow the layout, and "wrong password"
// when the reference buffer does not decrypt.
Wallet ReadWallet(const std::vector<uint8_t>& file, const std::string& password);
std::vector<uint8_t> WriteWallet(const Wallet& wallet, const std::string& password);
// Where each entry's encrypted part starts in the file (for damaging it on purpose).
std::vector<size_t> EncryptedPartOffsets(const std::vector<uint8_t>& file);

// --- Implementation of the model -------------------------------------------------------------------

inline std::string Entry::Browser() const {
  if (extensionItems.empty()) return "";
  ByteReader reader(extensionItems[0]);
  return reader.Str();
}

inline void Entry::SetBrowser(const std::string& browser) {
  const std::vector<uint8_t> item = BrowserItem(browser);
  if (extensionItems.empty()) {
    extensionItems.push_back(item);
  } else {
    extensionItems[0] = item;
  }
}

namespace detail {

inline RecordFields FieldsOf(const Entry& e) {
  RecordFields f;
  f.uuid = e.uuid;
  f.flagByte = e.flagByte;
  f.changedSinceSync = e.changedSinceSync;
  f.category = e.category;
  f.carriedBlock = e.carriedBlock;
  f.carriedInteger = e.carriedInteger;
  f.title = e.title;
  f.url = e.url;
  f.userName = e.userName;
  f.password = e.password;
  f.userNameLabel = e.userNameLabel;
  f.passwordLabel = e.passwordLabel;
  f.notes = e.notes;
  f.storedModified = e.modified;
  f.storedAccessed = e.accessed;
  f.carriedSecretInteger = e.carriedSecretInteger;
  for (size_t i = 0; i < e.colour.size(); ++i) f.colour[i] = e.colour[i];
  f.extensionItems = e.extensionItems;
  return f;
}

inline PreferenceFields FieldsOf(const Preferences& p) {
  PreferenceFields f;
  f.version = p.version;
  f.openingTime = p.openingTime;
  f.carriedValue = p.carriedValue;
  f.carriedFlag1 = p.carriedFlag1;
  f.sortSetting = p.sortSetting;
  for (size_t i = 0; i < p.rectangle.size(); ++i) f.rectangle[i] = p.rectangle[i];
  f.saveAfterEveryChange = p.saveAfterEveryChange;
  for (size_t i = 0; i < p.listColour.size(); ++i) f.colour[i] = p.listColour[i];
  f.withItems9And10 = true;
  f.maskPasswords = p.maskPasswords;
  f.carriedFlag2 = p.carriedFlag2;
  return f;
}

}  // namespace detail

inline Wallet ReadWallet(const std::vector<uint8_t>& file, const std::string& password) {
  Wallet wallet;
  ByteReader in(file);
  in.ExpectTag("LV_4");
  in.ExpectTag("Fish");
  // A reference buffer that is no whole number of blocks is decrypted padded and judged by its size.
  const std::vector<uint8_t> reference = OpenSslDecrypt(password, in.Data());
  if (reference.size() != 256) throw std::runtime_error("reference buffer is not 256 bytes");
  for (int i = 0; i < 248; ++i) {
    if (reference[static_cast<size_t>(i)] != i) throw std::runtime_error("wrong password");
  }
  in.ExpectTag("Pref");
  const std::vector<uint8_t> prefs = in.Data();
  if (prefs.size() != 34) throw std::runtime_error("preferences are not 34 bytes");
  ByteReader p(prefs);
  Preferences& f = wallet.preferences;
  f.version = p.U32();
  f.openingTime = p.U32();
  f.carriedValue = p.U32();
  f.carriedFlag1 = p.U8();
  f.sortSetting = p.U32();
  for (uint16_t& v : f.rectangle) v = p.U16();
  f.saveAfterEveryChange = p.U8();
  for (uint16_t& v : f.listColour) v = p.U16();
  f.maskPasswords = p.U8();
  f.carriedFlag2 = p.U8();
  in.ExpectTag("Dele");
  const std::vector<uint8_t> deletions = in.Data();
  ByteReader d(deletions);
  while (!d.AtEnd()) {
    std::string uuid = d.Str();
    const uint16_t checksum = d.U16();
    wallet.deletions.emplace_back(std::move(uuid), checksum);
  }
  in.ExpectTag("SyIn");
  wallet.documentUUID = in.Str();
  wallet.partnerUUID = in.Str();
  while (!in.AtEnd()) {
    in.ExpectTag("Pdat");
    const std::vector<uint8_t> record = in.Data();
    ByteReader r(record);
    Entry e;
    if (r.U32() != 4) throw std::runtime_error("record version is not 4");
    e.uuid = r.Str();
    e.flagByte = r.U8();
    e.changedSinceSync = r.U8();
    e.category = r.Str();
    e.carriedBlock = r.Data();
    e.carriedInteger = r.U32();
    const std::vector<uint8_t> encrypted = r.Data();
    if (!r.AtEnd()) throw std::runtime_error("bytes after the encrypted part");
    if (encrypted.size() % 8 != 0) throw std::runtime_error("encrypted part not a multiple of 8");
    const std::vector<uint8_t> secret = OpenSslDecrypt(password, encrypted);
    ByteReader s(secret);
    e.title = s.Str();
    e.url = s.Str();
    e.userName = s.Str();
    e.password = s.Str();
    e.userNameLabel = s.Str();
    e.passwordLabel = s.Str();
    e.notes = s.Str();
    e.modified = s.U32();
    e.accessed = s.U32();
    e.carriedSecretInteger = s.U32();
    for (uint16_t& v : e.colour) v = s.U16();
    const std::vector<uint8_t> list = s.Data();
    if (s.Remaining() >= 8) throw std::runtime_error("more than the cipher's fill after the secret block");
    while (!s.AtEnd()) {
      if (s.U8() != 0) throw std::runtime_error("fill after the secret block is not zero");
    }
    ByteReader items(list);
    while (!items.AtEnd()) e.extensionItems.push_back(items.Data());
    wallet.entries.push_back(std::move(e));
  }
  return wallet;
}

inline std::vector<uint8_t> WriteWallet(const Wallet& wallet, const std::string& password) {
  WalletFields w;
  w.reference = ReferenceFor(password);
  w.preferences = PreferencesBlock(detail::FieldsOf(wallet.preferences));
  w.deletions = wallet.deletions;
  w.documentUUID = wallet.documentUUID;
  w.partnerUUID = wallet.partnerUUID;
  for (const Entry& e : wallet.entries) w.records.push_back(Record(detail::FieldsOf(e), password));
  return WalletFile(w);
}

inline std::vector<size_t> EncryptedPartOffsets(const std::vector<uint8_t>& file) {
  std::vector<size_t> offsets;
  ByteReader in(file);
  in.ExpectTag("LV_4");
  for (const char* tag : {"Fish", "Pref", "Dele"}) {
    in.ExpectTag(tag);
    in.Data();
  }
  in.ExpectTag("SyIn");
  in.Str();
  in.Str();
  while (!in.AtEnd()) {
    in.ExpectTag("Pdat");
    const size_t start = in.Position() + 4;
    const std::vector<uint8_t> record = in.Data();
    ByteReader r(record);
    r.U32();
    r.Str();
    r.U8();
    r.U8();
    r.Str();
    r.Data();
    r.U32();
    offsets.push_back(start + r.Position() + 4);
  }
  return offsets;
}

}  // namespace lvtest
