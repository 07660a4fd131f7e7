/*
 * Blowfish over big-endian 32-bit halves in ECB mode. SetPassword must run first to fill the
 * schedule from the initial tables and the key. The block, byte and half methods then all route
 * through the same Encrypt and Decrypt helpers. MakeReference and VerifyReference build on the
 * block methods to test a password.
 */
#include "wallet/CLV_BlowFish.h"

#include <cstring>

#include "runtime/CLV_Exception.h"
#include "wallet/CLV_BlowFishTables.h"

namespace {

inline uint32_t LoadBigEndian(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void StoreBigEndian(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

using Boxes = uint32_t[4][256];

// The round function: S-box lookups on the four bytes of x, most significant first.
inline uint32_t F(const Boxes& s, uint32_t x) {
  return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
}

// Two rounds per step, swapping the roles of the halves instead of the halves themselves.
inline void Encrypt(const uint32_t (&p)[18], const Boxes& s, uint32_t& left, uint32_t& right) {
  // Each step runs two Feistel rounds with subkeys p[1] to p[16]; the final swap is folded into
  // the output, so left takes r with p[17] and right takes l.
  uint32_t l = left ^ p[0];
  uint32_t r = right;
  for (int i = 1; i <= 16; i += 2) {
    r ^= F(s, l) ^ p[i];
    l ^= F(s, r) ^ p[i + 1];
  }
  left = r ^ p[17];
  right = l;
}

inline void Decrypt(const uint32_t (&p)[18], const Boxes& s, uint32_t& left, uint32_t& right) {
  uint32_t l = left ^ p[17];
  uint32_t r = right;
  for (int i = 16; i >= 1; i -= 2) {
    r ^= F(s, l) ^ p[i];
    l ^= F(s, r) ^ p[i - 1];
  }
  left = r ^ p[0];
  right = l;
}

}  // namespace

CLV_BlowFish::CLV_BlowFish() = default;

CLV_BlowFish::CLV_BlowFish(const CLV_BlowFish& other) = default;

CLV_BlowFish& CLV_BlowFish::operator=(const CLV_BlowFish& other) = default;

CLV_BlowFish::~CLV_BlowFish() = default;

void CLV_BlowFish::EncryptHalves(uint32_t& left, uint32_t& right) const {
  Encrypt(schedule_->p, schedule_->s, left, right);
}

void CLV_BlowFish::DecryptHalves(uint32_t& left, uint32_t& right) const {
  Decrypt(schedule_->p, schedule_->s, left, right);
}

void CLV_BlowFish::EncryptBytes(uint8_t* bytes, size_t n) const {
  const Schedule& k = *schedule_;
  // Only whole blocks are processed: for n = 20 the blocks at 0 and 8 are encrypted and bytes 16
  // to 19 stay as they were.
  for (size_t offset = 0; offset + 8 <= n; offset += 8) {
    uint32_t l = LoadBigEndian(bytes + offset);
    uint32_t r = LoadBigEndian(bytes + offset + 4);
    Encrypt(k.p, k.s, l, r);
    StoreBigEndian(bytes + offset, l);
    StoreBigEndian(bytes + offset + 4, r);
  }
}

void CLV_BlowFish::DecryptBytes(uint8_t* bytes, size_t n) const {
  const Schedule& k = *schedule_;
  for (size_t offset = 0; offset + 8 <= n; offset += 8) {
    uint32_t l = LoadBigEndian(bytes + offset);
    uint32_t r = LoadBigEndian(bytes + offset + 4);
    Decrypt(k.p, k.s, l, r);
    StoreBigEndian(bytes + offset, l);
    StoreBigEndian(bytes + offset + 4, r);
  }
}

void CLV_BlowFish::SetPassword(const CLV_String& password) {
  // Cleared first so that the object does not report ready while the schedule is being rebuilt.
  ready_ = false;
  password_ = password;
  // The key is the password's bytes themselves; the empty password still needs one key byte.
  if (password.IsEmpty()) {
    key_ = CLV_String();
    key_.AppendByte(0);
  } else {
    key_ = password;
  }

  Schedule& k = *schedule_;
  std::memcpy(k.p, lv_blowfish::kInitialP, sizeof(k.p));
  std::memcpy(k.s, lv_blowfish::kInitialS, sizeof(k.s));

  const uint8_t* key = key_.Bytes();
  const uint32_t keyLength = key_.Length();
  uint32_t next = 0;
  // The 18 subkeys take 72 key bytes, wrapping to the key's start: a 5-byte key is read 14 times
  // plus 2 bytes, and bytes past the 72nd take no part.
  for (uint32_t& subkey : k.p) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      word = (word << 8) | key[next];
      next = (next + 1 == keyLength) ? 0 : next + 1;
    }
    subkey ^= word;
  }

  // l and r carry over from one encryption to the next, and each encryption uses the subkeys and
  // boxes already replaced, so this order fixes the schedule: 9 encryptions fill P, then 512 fill
  // the S-boxes.
  uint32_t l = 0;
  uint32_t r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encrypt(k.p, k.s, l, r);
    k.p[i] = l;
    k.p[i + 1] = r;
  }
  for (auto& box : k.s) {
    for (int i = 0; i < 256; i += 2) {
      Encrypt(k.p, k.s, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
  ready_ = true;
}

void CLV_BlowFish::EncryptMemoryBlock(CLV_MemoryBlock& block) const {
  if (!ready_) LV_THROW("not ready to encrypt handle", "CLV_BlowFish::EncryptMemoryBlock");
  // Example: a 13-byte block has remainder 5 and grows by 3 to 16 bytes, and it keeps that padded
  // length.
  const uint32_t remainder = block.Length() % 8;
  // SetLength zero-fills the tail it exposes, so the padding is zeros.
  if (remainder != 0) block.SetLength(block.Length() + (8 - remainder));
  EncryptBytes(block.Bytes(), block.Length());
}

void CLV_BlowFish::DecryptMemoryBlock(CLV_MemoryBlock& block) const {
  if (!ready_) LV_THROW("not ready to decrypt handle", "CLV_BlowFish::DecryptMemoryBlock");
  if (block.Length() % 8 != 0) {
    LV_THROW("handle length not rounded to 64-bits", "CLV_BlowFish::DecryptMemoryBlock");
  }
  DecryptBytes(block.Bytes(), block.Length());
}

void CLV_BlowFish::MakeReference(CLV_MemoryBlock& block) const {
  block.SetLength(0);
  block.SetLength(kReferenceLength);
  // 256 is a multiple of 8, so the encryption below adds no padding and the reference stays 256
  // bytes.
  for (uint32_t i = 0; i < kReferenceLength; ++i) block.Bytes()[i] = static_cast<uint8_t>(i);
  EncryptMemoryBlock(block);
}

bool CLV_BlowFish::VerifyReference(const CLV_MemoryBlock& block) {
  unprotected_ = false;
  if (block.Length() != kReferenceLength) return false;
  // A copy is decrypted, so a failed check leaves the stored reference intact; the last 8 bytes
  // are never compared.
  CLV_MemoryBlock copy(block);
  DecryptMemoryBlock(copy);
  for (uint32_t i = 0; i < kReferenceCheckedLength; ++i) {
    if (copy.Bytes()[i] != static_cast<uint8_t>(i)) return false;
  }
  // Only reached on a match, so the flag marks a reference that opened with the empty password.
  if (password_.IsEmpty()) unprotected_ = true;
  return true;
}
