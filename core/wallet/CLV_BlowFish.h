#pragma once
// The cipher of every secret part of a wallet: Blowfish (16 rounds, 64-bit blocks, big-endian
// halves) in electronic-codebook mode, keyed directly by the master password's UTF-8 bytes.
// It also makes and checks the wallet's reference buffer, the known plaintext by which a typed
// password is recognised as the right one.
//
// The key schedule is secret material: it lives in the secure heap and is wiped when the object
// is destroyed.

#include <cstddef>
#include <cstdint>

#include "platform/CLV_SecureHeap.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"

class CLV_BlowFish {
 public:
  // Length of the reference buffer and how much of it identifies the password.
  static constexpr uint32_t kReferenceLength = 256;
  static constexpr uint32_t kReferenceCheckedLength = 248;
  // Key bytes that take part in the schedule; longer passwords are cut here.
  static constexpr uint32_t kMaxKeyBytes = 72;

  CLV_BlowFish();
  // Copies every field, the key schedule included (a copied document keeps its cipher).
  CLV_BlowFish(const CLV_BlowFish& other);
  CLV_BlowFish& operator=(const CLV_BlowFish& other);
  virtual ~CLV_BlowFish();

  // Stores the password, derives the key (its UTF-8 bytes; the empty password gives the one
  // byte 00) and computes the schedule.
  void SetPassword(const CLV_String& password);
  bool IsReady() const { return ready_; }
  const CLV_String& Password() const { return password_; }
  const CLV_String& Key() const { return key_; }

  // Appends zero bytes up to a multiple of 8 and encrypts every 8-byte block in place.
  // Not ready: "not ready to encrypt handle".
  void EncryptMemoryBlock(CLV_MemoryBlock& block) const;
  // Decrypts every 8-byte block in place. Not ready: "not ready to decrypt handle"; a length
  // that is not a multiple of 8: "handle length not rounded to 64-bits".
  void DecryptMemoryBlock(CLV_MemoryBlock& block) const;

  // The block becomes the 256 bytes 0 ... 255, encrypted under the current key.
  void MakeReference(CLV_MemoryBlock& block) const;
  // True when a decrypted copy of the block is 256 bytes whose first 248 bytes are their own
  // indices. Clears the unprotected flag first and sets it on success with an empty password.
  // The block itself is not changed.
  bool VerifyReference(const CLV_MemoryBlock& block);
  bool IsUnprotected() const { return unprotected_; }

  // Raw ECB over whole 8-byte blocks (n is rounded down to a multiple of 8). No readiness check:
  // for callers that already checked, such as the benchmark and the block operations above.
  void EncryptBytes(uint8_t* bytes, size_t n) const;
  void DecryptBytes(uint8_t* bytes, size_t n) const;

  // One block as two halves (L = bytes 0-3, R = bytes 4-7, big-endian).
  void EncryptHalves(uint32_t& left, uint32_t& right) const;
  void DecryptHalves(uint32_t& left, uint32_t& right) const;

 private:
  struct Schedule {
    uint32_t p[18];
    uint32_t s[4][256];
  };

  bool ready_ = false;
  CLV_String key_;
  CLV_String password_;
  // In the secure heap, as the password it comes from: it opens the wallet as well as the
  // password does.
  CLV_SecretValue<Schedule> schedule_;
  bool unprotected_ = false;
};
