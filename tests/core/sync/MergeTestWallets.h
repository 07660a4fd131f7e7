#pragma once
// Wallets for the merge tests, made by the wallet's own writer under a known password and read
// back the way synchronization reads them (entries kept encrypted), or decrypted to look inside.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_Document.h"

namespace lvtest {

// Entry identities the merge tests share.
inline const std::string kU1 = "0f4e2c1a-7b3d-4e5f-8a9b-0c1d2e3f4a5b";
inline const std::string kU2 = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
inline const std::string kU3 = "9d8c7b6a-5f4e-4d3c-2b1a-0f9e8d7c6b5a";

struct MergeEntrySpec {
  std::string uuid;
  std::string category;
  std::string title;  // secret: only a decrypting reader sees it
};

struct MergeWalletSpec {
  MergeWalletSpec() = default;
  MergeWalletSpec(std::vector<MergeEntrySpec> entriesIn, std::vector<std::string> deletionsIn)
      : entries(std::move(entriesIn)), deletions(std::move(deletionsIn)) {}

  std::vector<MergeEntrySpec> entries;
  std::vector<std::string> deletions;
  std::string documentUUID;  // empty: the writer makes one
  std::string password = "correct horse";
};

inline std::vector<uint8_t> BlockBytes(const CLV_MemoryBlock& block) {
  return std::vector<uint8_t>(block.Bytes(), block.Bytes() + block.Length());
}

inline CLV_MemoryBlock BytesBlock(const std::vector<uint8_t>& bytes) {
  return CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The wallet file bytes for the description, written by a normal (decrypted) document.
inline std::vector<uint8_t> WriteMergeWallet(const MergeWalletSpec& spec) {
  CLV_Document document;
  document.SetPassword(CLV_String(spec.password));
  if (!spec.documentUUID.empty()) document.SetDocumentUUID(CLV_String(spec.documentUUID));
  for (const MergeEntrySpec& entrySpec : spec.entries) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(entrySpec.title));
    CLV_PasswordData* added = entry.get();
    document.AddEntry(std::move(entry));
    added->SetUUID(CLV_String(entrySpec.uuid));
    added->SetCategoryText(CLV_String(entrySpec.category));
  }
  for (size_t i = 0; i < spec.deletions.size(); ++i)
    document.AddDeletion(CLV_String(spec.deletions[i]), static_cast<uint16_t>(0x1000 + i));
  CLV_MemoryBlock block;
  document.WriteToBlock(block);
  return BlockBytes(block);
}

// Reads wallet bytes into a document that keeps its entries encrypted; the read must be clean.
inline void ReadKeptEncrypted(CLV_Document& document, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(document.KeepsEncrypted());
  ASSERT_EQ(document.ReadFromBlock(BytesBlock(bytes)), 0);
}

// Reads wallet bytes with the password, decrypting every entry.
inline void ReadDecrypted(CLV_Document& document, const std::vector<uint8_t>& bytes,
                          const std::string& password = "correct horse") {
  document.SetPassword(CLV_String(password));
  ASSERT_EQ(document.ReadFromBlock(BytesBlock(bytes)), 0);
}

inline std::vector<uint8_t> WrittenBytes(CLV_Document& document) {
  CLV_MemoryBlock block;
  document.WriteToBlock(block);
  return BlockBytes(block);
}

// "uuid/category" of every entry, in list order.
inline std::vector<std::string> EntryIds(const CLV_Document& document) {
  std::vector<std::string> ids;
  for (const CLV_PasswordData* entry : document.AllEntries())
    ids.push_back(entry->UUID().ToStdString() + "/" + entry->Category().ToStdString());
  return ids;
}

// The titles of a decrypted document, in list order.
inline std::vector<std::string> EntryTitles(const CLV_Document& document) {
  std::vector<std::string> titles;
  for (const CLV_PasswordData* entry : document.AllEntries()) titles.push_back(entry->Title().ToStdString());
  return titles;
}

inline std::vector<std::string> DeletionIds(const CLV_Document& document) {
  std::vector<std::string> ids;
  for (const CLV_Deletion* deletion : document.Deletions()) ids.push_back(deletion->UUID().ToStdString());
  return ids;
}

}  // namespace lvtest
