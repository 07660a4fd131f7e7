#pragma once
// An independent reader and writer of wallet files, written for these tests from the documented
// layout (big-endian integers; "data" = 32-bit length + bytes; "string" = data holding UTF-8):
//   "LV_4", "Fish" data(256-byte reference buffer), "Pref" data(preferences), "Dele" data(UUID
//   string + 16-bit checksum, repeated), "SyIn" string(document UUID) string(partner UUID),
//   then "Pdat" data(entry record) repeated.
// Entry record: version 4, UUID, flag byte, changed-since-sync byte, category, carried block
// (data), carried integer, encrypted part (data). The encrypted part is Blowfish ECB (OpenSSL's
// here) under the master password's UTF-8 bytes, zero-padded to 8 bytes, of: title, URL, user
// name, password, user-name label, password label, notes, modified, accessed (seconds since
// 1970, 0 = never), carried secret integer, colour (3 x 16-bit), extension list (data holding
// data items; item 0 = the browser as a string). The reference buffer is the bytes 0 ... 255
// encrypted; the right password decrypts its first 248 bytes to their own indices.

#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Bytes = std::vector<uint8_t>;

struct Entry {
  std::string uuid;
  uint8_t flagByte = 0;
  uint8_t changedSinceSync = 0;
  std::string category;
  Bytes carriedBlock;
  uint32_t carriedInteger = 0;
  std::string title, url, userName, password, userNameLabel, passwordLabel, notes;
  uint32_t modified = 0;  // as stored: seconds since 1970
  uint32_t accessed = 0;
  uint32_t carriedSecretInteger = 0;
  std::array<uint16_t, 3> colour{0, 0, 0};
  std::vector<Bytes> extensionItems;  // item 0 = browser, as stored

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
Wallet ReadWallet(const Bytes& file, const std::string& password);
Bytes WriteWallet(const Wallet& wallet, const std::string& password);
// Where each entry's encrypted part starts in the file (for damaging it on purpose).
std::vector<size_t> EncryptedPartOffsets(const Bytes& file);

// --- Implementation -------------------------------------------------------------------------------

namespace detail {

class Reader {
 public:
  Reader(const Bytes& bytes, size_t position = 0) : bytes_(bytes), position_(position) {}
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
  Bytes Data() {
    const uint32_t n = U32();
    Need(n);
    Bytes data(bytes_.begin() + static_cast<long>(position_),
               bytes_.begin() + static_cast<long>(position_ + n));
    position_ += n;
    return data;
  }
  std::string Str() {
    const Bytes data = Data();
    return std::string(data.begin(), data.end());
  }
  bool AtEnd() const { return position_ == bytes_.size(); }
  size_t Position() const { return position_; }
  size_t Remaining() const { return bytes_.size() - position_; }

 private:
  void Need(size_t n) const {
    if (bytes_.size() - position_ < n) throw std::runtime_error("file ends early");
  }
  const Bytes& bytes_;
  size_t position_;
};

struct Writer {
  Bytes bytes;
  Writer& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Writer& U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
  Writer& U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v)); }
  Writer& Tag(const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
    return *this;
  }
  Writer& Data(const Bytes& data) {
    U32(static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Writer& Str(const std::string& text) { return Data(Bytes(text.begin(), text.end())); }
};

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

inline Bytes Crypt(const std::string& password, Bytes data, int direction) {
  const BF_KEY schedule = KeyFor(password);
  data.resize((data.size() + 7) / 8 * 8, 0);
  Bytes out(data.size());
  for (size_t i = 0; i < data.size(); i += 8)
    BF_ecb_encrypt(data.data() + i, out.data() + i, &schedule, direction);
  return out;
}

#pragma GCC diagnostic pop

}  // namespace detail

inline std::string Entry::Browser() const {
  if (extensionItems.empty()) return "";
  detail::Reader reader(extensionItems[0]);
  return reader.Str();
}

inline void Entry::SetBrowser(const std::string& browser) {
  const Bytes item = detail::Writer().Str(browser).bytes;
  if (extensionItems.empty()) {
    extensionItems.push_back(item);
  } else {
    extensionItems[0] = item;
  }
}

inline Wallet ReadWallet(const Bytes& file, const std::string& password) {
  using detail::Reader;
  Wallet wallet;
  Reader in(file);
  in.ExpectTag("LV_4");
  in.ExpectTag("Fish");
  const Bytes reference = detail::Crypt(password, in.Data(), BF_DECRYPT);
  if (reference.size() != 256) throw std::runtime_error("reference buffer is not 256 bytes");
  for (int i = 0; i < 248; ++i) {
    if (reference[static_cast<size_t>(i)] != i) throw std::runtime_error("wrong password");
  }
  in.ExpectTag("Pref");
  const Bytes prefs = in.Data();
  if (prefs.size() != 34) throw std::runtime_error("preferences are not 34 bytes");
  Reader p(prefs);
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
  const Bytes deletions = in.Data();
  Reader d(deletions);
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
    const Bytes record = in.Data();
    Reader r(record);
    Entry e;
    if (r.U32() != 4) throw std::runtime_error("record version is not 4");
    e.uuid = r.Str();
    e.flagByte = r.U8();
    e.changedSinceSync = r.U8();
    e.category = r.Str();
    e.carriedBlock = r.Data();
    e.carriedInteger = r.U32();
    const Bytes encrypted = r.Data();
    if (!r.AtEnd()) throw std::runtime_error("bytes after the encrypted part");
    if (encrypted.size() % 8 != 0) throw std::runtime_error("encrypted part not a multiple of 8");
    const Bytes secret = detail::Crypt(password, encrypted, BF_DECRYPT);
    Reader s(secret);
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
    const Bytes list = s.Data();
    if (s.Remaining() >= 8) throw std::runtime_error("more than the cipher's fill after the secret block");
    while (!s.AtEnd()) {
      if (s.U8() != 0) throw std::runtime_error("fill after the secret block is not zero");
    }
    Reader items(list);
    while (!items.AtEnd()) e.extensionItems.push_back(items.Data());
    wallet.entries.push_back(std::move(e));
  }
  return wallet;
}

inline Bytes WriteWallet(const Wallet& wallet, const std::string& password) {
  using detail::Writer;
  Bytes reference(256);
  for (int i = 0; i < 256; ++i) reference[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  Writer out;
  out.Tag("LV_4").Tag("Fish").Data(detail::Crypt(password, reference, BF_ENCRYPT));
  const Preferences& f = wallet.preferences;
  Writer p;
  p.U32(f.version).U32(f.openingTime).U32(f.carriedValue).U8(f.carriedFlag1).U32(f.sortSetting);
  for (uint16_t v : f.rectangle) p.U16(v);
  p.U8(f.saveAfterEveryChange);
  for (uint16_t v : f.listColour) p.U16(v);
  p.U8(f.maskPasswords).U8(f.carriedFlag2);
  out.Tag("Pref").Data(p.bytes);
  Writer d;
  for (const auto& [uuid, checksum] : wallet.deletions) d.Str(uuid).U16(checksum);
  out.Tag("Dele").Data(d.bytes);
  out.Tag("SyIn").Str(wallet.documentUUID).Str(wallet.partnerUUID);
  for (const Entry& e : wallet.entries) {
    Writer list;
    for (const Bytes& item : e.extensionItems) list.Data(item);
    Writer secret;
    secret.Str(e.title).Str(e.url).Str(e.userName).Str(e.password).Str(e.userNameLabel).Str(e.passwordLabel);
    secret.Str(e.notes).U32(e.modified).U32(e.accessed).U32(e.carriedSecretInteger);
    for (uint16_t v : e.colour) secret.U16(v);
    secret.Data(list.bytes);
    Writer record;
    record.U32(4).Str(e.uuid).U8(e.flagByte).U8(e.changedSinceSync).Str(e.category).Data(e.carriedBlock);
    record.U32(e.carriedInteger).Data(detail::Crypt(password, secret.bytes, BF_ENCRYPT));
    out.Tag("Pdat").Data(record.bytes);
  }
  return out.bytes;
}

inline std::vector<size_t> EncryptedPartOffsets(const Bytes& file) {
  using detail::Reader;
  std::vector<size_t> offsets;
  Reader in(file);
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
    const Bytes record = in.Data();
    Reader r(record);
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

}  // namespace e2e
