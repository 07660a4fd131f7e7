// Sealing and opening secrets under the user's key file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ProtectedTestWorld.h"

namespace {

constexpr auto kFileOnly = CLVUserKey::Store::kKeyFileOnly;

// Every failure in the tests below shows up as an empty text, so an empty string here is how a
// rejected blob looks.
std::string Unprotect(CProtectedData& data, const Bytes& bytes) {
  return data.UnprotectText(ToBlock(bytes)).ToStdString();
}

TEST(ProtectedData, TextsRoundTripUnderTheUsersKey) {
  TempFolder folder;
  CProtectedData data(folder.Path(), kFileOnly);
  // The cases cover an empty text, multibyte UTF-8 and a line break, and each must come back
  // unchanged.
  for (const char* text :
       {"", "x", "correct horse battery staple", "pässwörd €", "🔑🗝", "line\nbreak"}) {
    const Bytes sealed = ToBytes(data.ProtectText(CLV_String(text)));
    ASSERT_FALSE(sealed.empty()) << text;
    EXPECT_EQ(Unprotect(data, sealed), text);
  }
  // A second object of the same user (a later run) reads them too.
  const Bytes sealed = ToBytes(data.ProtectText(CLV_String("later")));
  // A new object on the same folder opens the blob, so the key lives in the folder's key file and
  // not in the first object.
  CProtectedData later(folder.Path(), kFileOnly);
  EXPECT_EQ(Unprotect(later, sealed), "later");
}

TEST(ProtectedData, StoredBytesFollowTheDocumentedLayout) {
  TempFolder folder;
  CProtectedData data(folder.Path(), kFileOnly);
  const Bytes sealed = ToBytes(data.ProtectText(CLV_String("abc")));
  const Bytes key = ReadFileBytes(folder.Path() / "protected.key");
  ASSERT_EQ(key.size(), 32u);
  // version, 12-byte nonce, "abc" + zero unit + marker encrypted, 16-byte tag
  ASSERT_EQ(sealed.size(), 1u + 12u + (8u + 17u) + 16u);
  EXPECT_EQ(sealed[0], 1);
  Bytes plain;
  ASSERT_TRUE(ReferenceOpen(key, sealed, Entropy(), plain));
  Bytes expected = Utf16Bytes("abc");
  expected.push_back(0);
  expected.push_back(0);
  expected.insert(expected.end(), Marker().begin(), Marker().end());
  EXPECT_EQ(plain, expected);
  // The secret never shows in the stored bytes, and every sealing takes a fresh nonce.
  EXPECT_FALSE(Contains(sealed, Utf16Bytes("abc")));
  const Bytes again = ToBytes(data.ProtectText(CLV_String("abc")));
  // Only bytes 1 to 12, the nonce, are compared, since the ciphertext and tag change along with
  // it.
  EXPECT_NE(Bytes(again.begin() + 1, again.begin() + 13), Bytes(sealed.begin() + 1, sealed.begin() + 13));
  // The entropy block takes part: without it the bytes do not open.
  EXPECT_FALSE(ReferenceOpen(key, sealed, Bytes{}, plain));
}

TEST(ProtectedData, AnotherUsersKeyReadsAnEmptyText) {
  TempFolder alice, bob;
  CProtectedData aliceData(alice.Path(), kFileOnly);
  CProtectedData bobData(bob.Path(), kFileOnly);
  const Bytes sealed = ToBytes(aliceData.ProtectText(CLV_String("alice's secret")));
  // Protecting something first makes bob's own key file exist, so the failure below comes from a
  // different key and not from a missing one.
  ASSERT_FALSE(bobData.ProtectText(CLV_String("bob")).IsEmpty());  // bob has a key of his own
  ASSERT_NE(ReadFileBytes(alice.Path() / "protected.key"), ReadFileBytes(bob.Path() / "protected.key"));
  EXPECT_EQ(Unprotect(bobData, sealed), "");
  EXPECT_EQ(Unprotect(aliceData, sealed), "alice's secret");
}

TEST(ProtectedData, DamagedOrForeignBytesReadAsEmpty) {
  TempFolder folder;
  CProtectedData data(folder.Path(), kFileOnly);
  const Bytes good = ToBytes(data.ProtectText(CLV_String("secret")));
  ASSERT_EQ(Unprotect(data, good), "secret");
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Each case copies the good blob and flips the lowest bit of one byte.
  auto flipped = [&good](size_t at) {
    Bytes b = good;
    b[at] ^= 0x01;
    return b;
  };
  // 28 bytes is one below the 29-byte overhead. Byte 5 lies in the nonce (bytes 1 to 12), byte 20
  // in the ciphertext (from byte 13 on), and the last byte in the tag. All of them must read as
  // empty rather than as part of the text.
  const Case cases[] = {
      {"nothing", {}},
      {"shorter than the overhead", Bytes(good.begin(), good.begin() + 28)},
      {"cut tag", Bytes(good.begin(), good.end() - 1)},
      {"unknown version", flipped(0)},
      {"nonce", flipped(5)},
      {"ciphertext", flipped(20)},
      {"tag", flipped(good.size() - 1)},
      {"random bytes", Bytes(good.size(), 0x5A)},
  };
  for (const Case& c : cases) EXPECT_EQ(Unprotect(data, c.bytes), "") << c.what;
}

TEST(ProtectedData, DecryptedRecordWithoutTheMarkerReadsAsEmpty) {
  TempFolder folder;
  CProtectedData data(folder.Path(), kFileOnly);
  ASSERT_FALSE(data.ProtectText(CLV_String("make the key")).IsEmpty());
  // The reference seal uses the very key the code under test wrote, so any rejection below comes
  // from the plaintext or the additional data and not from the key.
  const Bytes key = ReadFileBytes(folder.Path() / "protected.key");
  Bytes withMarker = Utf16Bytes("ok");
  withMarker.insert(withMarker.end(), {0, 0});
  withMarker.insert(withMarker.end(), Marker().begin(), Marker().end());
  // The reference sealing is understood by the reader ...
  EXPECT_EQ(Unprotect(data, ReferenceSeal(key, withMarker, Entropy())), "ok");
  // ... but the same text without its marker, or with a damaged one, is not taken.
  Bytes noMarker = Utf16Bytes("ok");
  noMarker.insert(noMarker.end(), {0, 0});
  EXPECT_EQ(Unprotect(data, ReferenceSeal(key, noMarker, Entropy())), "");
  Bytes damaged = withMarker;
  // The fifth byte from the end lies inside the 17-byte marker, so only the marker is damaged.
  damaged[damaged.size() - 5] = '?';
  EXPECT_EQ(Unprotect(data, ReferenceSeal(key, damaged, Entropy())), "");
  // Other additional data (another build's entropy) does not open.
  Bytes otherEntropy = Entropy();
  // Changing the last of the 17 entropy bytes is enough to make GCM reject the blob.
  otherEntropy[16] ^= 0xFF;
  EXPECT_EQ(Unprotect(data, ReferenceSeal(key, withMarker, otherEntropy)), "");
}

TEST(ProtectedData, KeyFileIsCreatedReadableOnlyByTheUser) {
  TempFolder folder;
  // The data folder does not exist yet, so the constructor or the first sealing has to create it.
  const std::filesystem::path dataFolder = folder.Path() / "Lockvale";  // not there yet
  CProtectedData data(dataFolder, kFileOnly);
  ASSERT_FALSE(data.ProtectText(CLV_String("s")).IsEmpty());
  struct stat info {};
  ASSERT_EQ(::stat((dataFolder / "protected.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  ASSERT_EQ(::stat(dataFolder.c_str(), &info), 0);
  // Only the group and other bits are checked on the folder, so any owner bits are allowed.
  EXPECT_EQ(info.st_mode & 077, 0u);
  // Nothing but the key file is left in the folder.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dataFolder)) ++entries;
  // A count of exactly 1 shows that no temporary or extra file is left beside the key.
  EXPECT_EQ(entries, 1u);
}

TEST(ProtectedData, LooseKeyFilePermissionsAreTightenedAndTheKeyKept) {
  TempFolder folder;
  Bytes sealed;
  {
    CProtectedData data(folder.Path(), kFileOnly);
    sealed = ToBytes(data.ProtectText(CLV_String("kept")));
  }
  const auto keyFile = folder.Path() / "protected.key";
  // A key file readable by group and others is not thrown away. It still opens the earlier blob,
  // and its mode goes back to 0600.
  std::filesystem::permissions(keyFile, std::filesystem::perms(0644));
  CProtectedData data(folder.Path(), kFileOnly);
  EXPECT_EQ(Unprotect(data, sealed), "kept");
  struct stat info {};
  ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ProtectedData, DamagedKeyFileIsSetAsideAndANewKeyMade) {
  TempFolder folder;
  const auto keyFile = folder.Path() / "protected.key";
  // 31 bytes is one short of a 32-byte key. The file is kept under the name .damaged with its
  // bytes unchanged, and a new key takes its place.
  WriteFileBytes(keyFile, Bytes(31, 7));
  CProtectedData data(folder.Path(), kFileOnly);
  const Bytes sealed = ToBytes(data.ProtectText(CLV_String("fresh")));
  ASSERT_FALSE(sealed.empty());
  EXPECT_EQ(ReadFileBytes(folder.Path() / "protected.key.damaged"), Bytes(31, 7));
  EXPECT_EQ(ReadFileBytes(keyFile).size(), 32u);
  EXPECT_EQ(Unprotect(data, sealed), "fresh");
}

TEST(ProtectedData, SymbolicLinkInPlaceOfTheKeyFileIsNeverFollowed) {
  TempFolder folder, elsewhere;
  const auto target = elsewhere.Path() / "planted.key";
  WriteFileBytes(target, Bytes(32, 1));
  std::filesystem::create_symlink(target, folder.Path() / "protected.key");
  // The link points to a well-formed 32-byte file. Sealing still gives nothing, the target keeps
  // its bytes, and a blob sealed under the planted key does not open, so the key was never read
  // through the link.
  CProtectedData data(folder.Path(), kFileOnly);
  // No usable key: nothing is protected, and the planted file is left as it was.
  EXPECT_TRUE(data.ProtectText(CLV_String("s")).IsEmpty());
  EXPECT_EQ(ReadFileBytes(target), Bytes(32, 1));
  const Bytes planted = ReferenceSeal(
      Bytes(32, 1),
      [] {
        Bytes p = Utf16Bytes("planted");
        p.insert(p.end(), {0, 0});
        p.insert(p.end(), Marker().begin(), Marker().end());
        return p;
      }(),
      Entropy());
  EXPECT_EQ(Unprotect(data, planted), "");
}

TEST(ProtectedData, DataFolderThatCannotBeMadeProtectsNothing) {
  TempFolder folder;
  WriteFileBytes(folder.Path() / "file", Bytes{1});
  // The data folder would sit below a regular file, so it cannot be created, and both sealing and
  // opening give empty results.
  CProtectedData data(folder.Path() / "file" / "Lockvale", kFileOnly);
  EXPECT_TRUE(data.ProtectText(CLV_String("s")).IsEmpty());
  EXPECT_EQ(Unprotect(data, Bytes(60, 1)), "");
}

}  // namespace
