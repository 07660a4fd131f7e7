// The cipher against the published Blowfish test vectors and against OpenSSL's independent
// implementation, plus the block, padding and reference-buffer rules of the wallet.

// OpenSSL marks its low-level Blowfish functions deprecated; this test uses them on purpose as
// an independent reference.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>

#include <array>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "platform/CLV_SecureHeap.h"
#include "runtime/CLV_String.h"
#include "support/ProcessMemory.h"
#include "wallet/CLV_BlowFish.h"

namespace {

using lvtest::FromHex;
using lvtest::ToHex;

// Wraps the raw key bytes in a CLV_String so that SetPassword gets exactly these bytes, zero bytes
// and invalid UTF-8 included; the comparisons with OpenSSL below rely on the cipher's key being
// this byte sequence.
CLV_String BytesAsString(const std::vector<uint8_t>& key) {
  CLV_String text;
  text.AppendBytes(key.data(), static_cast<uint32_t>(key.size()));
  return text;
}

// Encrypts a copy of the plaintext in place with the wallet cipher and returns the result as hex,
// so it can be compared with OpenSslEncrypt or with a published value.
std::string OursEncrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& plain) {
  CLV_BlowFish cipher;
  cipher.SetPassword(BytesAsString(key));
  CLV_MemoryBlock block(plain.data(), static_cast<uint32_t>(plain.size()));
  cipher.EncryptMemoryBlock(block);
  return ToHex(block);
}

// ECB encryption with OpenSSL as the reference: each whole 8-byte block is encrypted on its own,
// with no chaining.
std::string OpenSslEncrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& plain) {
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
  std::vector<uint8_t> out(plain.size());
  // Only whole blocks are encrypted, and any partial tail stays zero in out, so the inputs given
  // here are always multiples of 8 bytes long and no padding question arises.
  for (size_t i = 0; i + 8 <= plain.size(); i += 8)
    BF_ecb_encrypt(plain.data() + i, out.data() + i, &schedule, BF_ENCRYPT);
  return ToHex(out.data(), out.size());
}

// Eric Young's electronic-codebook vectors (key, plaintext). The first rows carry the published
// ciphertexts; for all rows the expected value is also derived from OpenSSL.
struct Vector {
  const char* key;
  const char* plain;
  // The rows that have a published ciphertext check both implementations at once; every row is
  // also checked against OpenSSL.
  const char* cipher;  // published value, or nullptr
};
constexpr Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", nullptr},
    {"3849674C2602319E", "51454B582DDF440A", nullptr},
    {"04B915BA43FEB5B6", "42FD443059577FA2", nullptr},
    {"0113B970FD34F2CE", "059B5E0851CF143A", nullptr},
    {"0170F175468FB5E6", "0756D8E0774761D2", nullptr},
    {"43297FAD38E373FE", "762514B829BF486A", nullptr},
    {"07A7137045DA2A16", "3BDD119049372802", nullptr},
    {"04689104C2FD3B2F", "26955F6835AF609A", nullptr},
    {"37D06BB516CB7546", "164D5E404F275232", nullptr},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", nullptr},
    {"584023641ABA6176", "004BD6EF09176062", nullptr},
    {"025816164629B007", "480D39006EE762F2", nullptr},
    {"49793EBC79B3258F", "437540C8698F3CFA", nullptr},
    {"4FB05E1515AB73A7", "072D43A077075292", nullptr},
    {"49E95D6D4CA229BF", "02FE55778117F12A", nullptr},
    {"018310DC409B26D6", "1D9D5C5018F728C2", nullptr},
    {"1C587F1C13924FEF", "305532286D6F295A", nullptr},
    {"0101010101010101", "0123456789ABCDEF", nullptr},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", nullptr},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", nullptr},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", nullptr},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", nullptr},
    {"0123456789ABCDEF", "0000000000000000", nullptr},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", nullptr},
};

// A wrong schedule would usually break both checks; the published rows also catch a shared
// mistake, because OpenSSL alone would not.
TEST(BlowFish, PublishedEcbVectors) {
  for (const Vector& v : kEcbVectors) {
    // Names the failing row by its key, since the loop stops at nothing and gtest would not
    // otherwise say which row failed.
    SCOPED_TRACE(v.key);
    const auto key = FromHex(v.key);
    const auto plain = FromHex(v.plain);
    const std::string ours = OursEncrypt(key, plain);
    EXPECT_EQ(ours, OpenSslEncrypt(key, plain));
    if (v.cipher != nullptr) {
      EXPECT_EQ(ours, v.cipher);
    }
  }
}

TEST(BlowFish, VariableKeyLengthVectors) {
  // The published set-key test: prefixes of one 24-byte key, one plaintext.
  const auto fullKey = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const auto plain = FromHex("FEDCBA9876543210");
  // Key lengths run from 1 to 24, each a prefix of the same key, which tests how the schedule
  // cycles keys of every short length.
  for (size_t n = 1; n <= fullKey.size(); ++n) {
    SCOPED_TRACE(n);
    // The cast is needed because iterator arithmetic takes a signed difference, while n is a
    // size_t.
    const std::vector<uint8_t> key(fullKey.begin(), fullKey.begin() + static_cast<long>(n));
    EXPECT_EQ(OursEncrypt(key, plain), OpenSslEncrypt(key, plain));
  }
  // The single-byte key F0 is the first prefix, and its published ciphertext pins that length to a
  // known value as well as to OpenSSL.
  EXPECT_EQ(OursEncrypt({0xF0}, plain), "F9AD597C49DB005E");
}

TEST(BlowFish, AgreesWithOpenSslOnRandomKeysAndData) {
  // A fixed seed makes each of the 300 rounds reproducible, so a failure can be replayed with the
  // key that SCOPED_TRACE prints.
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    // Key lengths run from 1 to 72 bytes, which reaches the point past which further key bytes no
    // longer count.
    const size_t keyLength = 1 + random() % 72;  // OpenSSL accepts keys up to 72 bytes as well
    std::vector<uint8_t> key(keyLength);
    for (auto& b : key) b = static_cast<uint8_t>(random());
    // Data lengths run from 8 to 128 bytes in whole blocks, so the two implementations produce
    // outputs of the same length.
    std::vector<uint8_t> data(8 * (1 + random() % 16));
    for (auto& b : data) b = static_cast<uint8_t>(random());
    SCOPED_TRACE(ToHex(key.data(), key.size()));
    CLV_BlowFish cipher;
    cipher.SetPassword(BytesAsString(key));
    CLV_MemoryBlock block(data.data(), static_cast<uint32_t>(data.size()));
    cipher.EncryptMemoryBlock(block);
    ASSERT_EQ(ToHex(block), OpenSslEncrypt(key, data));
    // Decrypting in place must give back the original bytes, which checks that the inverse uses
    // the same schedule.
    cipher.DecryptMemoryBlock(block);
    ASSERT_EQ(ToHex(block), ToHex(data.data(), data.size()));
  }
}

TEST(BlowFish, KeyIsThePasswordsUtf8Bytes) {
  const CLV_String password("Pässwörd€中");
  CLV_BlowFish cipher;
  cipher.SetPassword(password);
  EXPECT_EQ(cipher.Password(), password);
  // For a non-empty password, Key() is the password itself, and the key bytes are its UTF-8 bytes:
  // here the multi-byte characters give more bytes than characters.
  EXPECT_EQ(cipher.Key(), password);
  const std::vector<uint8_t> key(password.Bytes(), password.Bytes() + password.Length());
  const auto plain = FromHex("0011223344556677");
  EXPECT_EQ(OursEncrypt(key, plain), OpenSslEncrypt(key, plain));
}

TEST(BlowFish, EmptyPasswordIsTheKeyZero) {
  CLV_BlowFish empty;
  empty.SetPassword(CLV_String());
  // An empty password cannot serve as a key of no bytes, so the cipher uses the single byte 0,
  // while Password() still reports empty.
  EXPECT_EQ(empty.Key().Length(), 1u);
  EXPECT_EQ(empty.Key().Bytes()[0], 0);
  EXPECT_TRUE(empty.Password().IsEmpty());
  CLV_BlowFish zero;
  zero.SetPassword(BytesAsString({0}));
  // Both ciphers therefore share one schedule, and their reference buffers agree byte for byte.
  CLV_MemoryBlock a, b;
  empty.MakeReference(a);
  zero.MakeReference(b);
  EXPECT_EQ(ToHex(a), ToHex(b));
  EXPECT_EQ(OursEncrypt({0}, FromHex("0123456789ABCDEF")), OpenSslEncrypt({0}, FromHex("0123456789ABCDEF")));
}

TEST(BlowFish, OnlyTheFirst72KeyBytesCount) {
  std::vector<uint8_t> password(80);
  // The bytes '!'+i are all distinct in the first 72, so cutting at 71 really changes the key.
  for (size_t i = 0; i < password.size(); ++i) password[i] = static_cast<uint8_t>('!' + i);
  const auto plain = FromHex("0123456789ABCDEF0011223344556677");
  const std::vector<uint8_t> cut72(password.begin(), password.begin() + 72);
  const std::vector<uint8_t> cut71(password.begin(), password.begin() + 71);
  // 72 bytes are the 18 32-bit subkeys of the Blowfish P-array, so bytes 73 to 80 never reach the
  // schedule.
  EXPECT_EQ(OursEncrypt(password, plain), OursEncrypt(cut72, plain));
  EXPECT_NE(OursEncrypt(cut72, plain), OursEncrypt(cut71, plain));
  EXPECT_EQ(OursEncrypt(cut72, plain), OpenSslEncrypt(cut72, plain));

  // When the 72nd byte equals the first, the cyclic key of 71 bytes consumes the same 72 bytes.
  std::vector<uint8_t> wrapping = cut72;
  // With 71 bytes the schedule takes byte 0 again as its 72nd byte; setting byte 71 to byte 0
  // makes the two keys feed identical bytes.
  wrapping[71] = wrapping[0];
  const std::vector<uint8_t> wrapping71(wrapping.begin(), wrapping.begin() + 71);
  EXPECT_EQ(OursEncrypt(wrapping, plain), OursEncrypt(wrapping71, plain));
}

TEST(BlowFish, PadsWithZerosAndDecryptsInPlace) {
  CLV_BlowFish cipher;
  cipher.SetPassword(CLV_String("secret"));
  const std::string text = "thirteen byte";
  // 13 bytes are not a whole number of 8-byte blocks, so encryption pads the block with zeros to
  // 16.
  CLV_MemoryBlock block(text.data(), 13);
  cipher.EncryptMemoryBlock(block);
  ASSERT_EQ(block.Length(), 16u);
  cipher.DecryptMemoryBlock(block);
  // Decryption keeps the padded length, so the caller must know the real length (13 here) to cut
  // off the zeros.
  ASSERT_EQ(block.Length(), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.Bytes()), 13), text);
  EXPECT_EQ(block.Bytes()[13], 0);
  EXPECT_EQ(block.Bytes()[14], 0);
  EXPECT_EQ(block.Bytes()[15], 0);

  // Whole blocks get no padding, the empty block stays empty.
  CLV_MemoryBlock whole(16);
  // 16 is already a multiple of 8, so the length stays the same.
  cipher.EncryptMemoryBlock(whole);
  EXPECT_EQ(whole.Length(), 16u);
  CLV_MemoryBlock empty;
  // An empty block has nothing to pad: encryption and decryption both leave it at length 0.
  cipher.EncryptMemoryBlock(empty);
  EXPECT_EQ(empty.Length(), 0u);
  cipher.DecryptMemoryBlock(empty);
  EXPECT_EQ(empty.Length(), 0u);
}

TEST(BlowFish, ErrorsOfTheBlockOperations) {
  CLV_BlowFish unkeyed;
  EXPECT_FALSE(unkeyed.IsReady());
  // A cipher without a password is not ready, and each block operation reports a message error
  // that names its own function.
  CLV_MemoryBlock block(8);
  lvtest::ExpectMessageError([&] { unkeyed.EncryptMemoryBlock(block); }, "not ready to encrypt handle",
                             "CLV_BlowFish::EncryptMemoryBlock");
  lvtest::ExpectMessageError([&] { unkeyed.DecryptMemoryBlock(block); }, "not ready to decrypt handle",
                             "CLV_BlowFish::DecryptMemoryBlock");

  CLV_BlowFish cipher;
  cipher.SetPassword(CLV_String("pw"));
  EXPECT_TRUE(cipher.IsReady());
  // Encryption would pad 12 bytes up to 16, but decryption cannot, so a length that is not a
  // multiple of 8 is refused.
  CLV_MemoryBlock twelve(12);
  twelve.Bytes()[0] = 7;
  lvtest::ExpectMessageError([&] { cipher.DecryptMemoryBlock(twelve); },
                             "handle length not rounded to 64-bits", "CLV_BlowFish::DecryptMemoryBlock");
  // The refused block keeps its length and its first byte, which shows the error comes before any
  // byte is touched.
  EXPECT_EQ(twelve.Length(), 12u);
  EXPECT_EQ(twelve.Bytes()[0], 7);
}

TEST(BlowFish, ReferenceBufferRecognisesThePassword) {
  CLV_BlowFish cipher;
  cipher.SetPassword(CLV_String("correct horse"));
  CLV_MemoryBlock reference;
  cipher.MakeReference(reference);
  // The reference buffer is 256 bytes, or 32 blocks.
  ASSERT_EQ(reference.Length(), 256u);
  // ECB under the password itself: the same password always gives the same buffer.
  CLV_BlowFish again;
  again.SetPassword(CLV_String("correct horse"));
  CLV_MemoryBlock second;
  again.MakeReference(second);
  // No random element enters the buffer, so equality here is what lets a later session recognise
  // the password.
  EXPECT_EQ(ToHex(reference), ToHex(second));

  const std::string before = ToHex(reference);
  EXPECT_TRUE(cipher.VerifyReference(reference));
  EXPECT_EQ(ToHex(reference), before);  // the given block is not changed
  EXPECT_FALSE(cipher.IsUnprotected());

  CLV_MemoryBlock tail(reference);
  // Bytes 248 to 255 form the last 8-byte block; a change there still verifies, so the check does
  // not reach that block.
  tail.Bytes()[255] ^= 0x5A;
  tail.Bytes()[248] ^= 0x01;
  EXPECT_TRUE(cipher.VerifyReference(tail));
  CLV_MemoryBlock head(reference);
  // A change in the first byte fails, because it lies inside the compared range.
  head.Bytes()[0] ^= 0x01;
  EXPECT_FALSE(cipher.VerifyReference(head));

  // The block must keep its full length: 248 bytes fail even though the compared range is intact,
  // and 250 fails too.
  CLV_MemoryBlock shorter(reference.Bytes(), 248);
  EXPECT_FALSE(cipher.VerifyReference(shorter));
  CLV_MemoryBlock odd(reference.Bytes(), 250);
  EXPECT_FALSE(cipher.VerifyReference(odd));

  // Each wrong password differs only slightly: one character, the empty string, case, or a
  // trailing space.
  for (const char* other : {"correct horsf", "", "Correct horse", "correct horse "}) {
    CLV_BlowFish wrong;
    wrong.SetPassword(CLV_String(other));
    EXPECT_FALSE(wrong.VerifyReference(reference)) << other;
  }
}

TEST(BlowFish, EmptyPasswordReferenceSetsTheUnprotectedFlag) {
  CLV_BlowFish cipher;
  cipher.SetPassword(CLV_String());
  CLV_MemoryBlock reference;
  cipher.MakeReference(reference);
  EXPECT_TRUE(cipher.VerifyReference(reference));
  // The flag is set when a reference made under the empty password verifies, which marks a wallet
  // that has no password.
  EXPECT_TRUE(cipher.IsUnprotected());
  // A failed check clears it again.
  CLV_MemoryBlock damaged(reference);
  damaged.Bytes()[3] ^= 1;
  EXPECT_FALSE(cipher.VerifyReference(damaged));
  // The flag follows the last check, so a damaged buffer clears it even for the same
  // empty-password cipher.
  EXPECT_FALSE(cipher.IsUnprotected());
  // A good password is never "unprotected".
  CLV_BlowFish real;
  real.SetPassword(CLV_String("x"));
  CLV_MemoryBlock realReference;
  real.MakeReference(realReference);
  EXPECT_TRUE(real.VerifyReference(realReference));
  EXPECT_FALSE(real.IsUnprotected());
}

// The copy constructor and assignment both carry the key schedule, and each object then owns its
// own copy.
TEST(BlowFish, CopiesCarryTheSchedule) {
  CLV_BlowFish original;
  original.SetPassword(CLV_String("schedule"));
  CLV_MemoryBlock reference;
  original.MakeReference(reference);

  CLV_BlowFish copy(original);
  EXPECT_TRUE(copy.IsReady());
  EXPECT_EQ(copy.Password(), original.Password());
  EXPECT_TRUE(copy.VerifyReference(reference));

  CLV_BlowFish assigned;
  assigned.SetPassword(CLV_String("other"));
  // Assignment replaces the schedule for "other" completely, so the reference that follows equals
  // the original's.
  assigned = original;
  CLV_MemoryBlock fromAssigned;
  assigned.MakeReference(fromAssigned);
  EXPECT_EQ(ToHex(fromAssigned), ToHex(reference));

  // Re-keying the copy leaves the original alone.
  copy.SetPassword(CLV_String("changed"));
  // Re-keying the copy must not reach back into the original's schedule.
  EXPECT_TRUE(original.VerifyReference(reference));
  EXPECT_FALSE(copy.VerifyReference(reference));
}

TEST(BlowFish, TheScheduleLivesOnlyInMemoryLeftOutOfCoresAndIsWipedWithTheCipher) {
  // The schedule's first 72 bytes as OpenSSL derives them, kept apart from the memory searched.
  lvtest::OwnMapping reference(sizeof(BF_KEY));
  auto* key = reinterpret_cast<BF_KEY*>(reference.Data());
  // The key length 7 is the byte length of "wipe me", the same key that SetPassword receives
  // below.
  BF_set_key(key, 7, reinterpret_cast<const unsigned char*>("wipe me"));
  const auto* pattern = reinterpret_cast<const uint8_t*>(key->P);
  {
    CLV_BlowFish cipher;
    cipher.SetPassword(CLV_String("wipe me"));
    const std::vector<uintptr_t> hits = lvtest::FindInMemory(pattern, sizeof key->P, {&reference});
    // Exactly one hit means the cipher holds a single copy of its P-array and leaves no stray
    // copies behind.
    ASSERT_EQ(hits.size(), 1u);
    const lvtest::MemoryRegion region = lvtest::RegionOf(reinterpret_cast<const void*>(hits[0]));
    EXPECT_TRUE(region.Has("dd")) << "the schedule would be in a core file";
    // Locking is checked only where mlock really takes effect and the secure heap has reported no
    // lock failures; otherwise an unlocked region is expected.
    if (lvtest::kMlockIsReal && CLV_SecureHeap::CurrentStatistics().lockFailures == 0) {
      EXPECT_TRUE(region.Has("lo")) << "the schedule could be swapped out";
    }
  }
  // Once the cipher has been destroyed, its schedule must be gone from all searched memory;
  // freeing the memory without clearing it would leave the pattern behind.
  EXPECT_TRUE(lvtest::FindInMemory(pattern, sizeof key->P, {&reference}).empty());
}

}  // namespace
