/*
 * Builds and inspects password-protected wallet bytes through CLV_Document in the same way the
 * program does. MakeWalletBytes and WriteWallet create a wallet from a list of titles, and
 * TitlesOfBytes and Titles decrypt one back into sorted titles. EditWallet performs the read,
 * change and atomic write cycle that AddEntry, DeleteEntry and RenameEntry are built on. Every
 * helper uses kSyncPassword unless it is given another password, and EditWallet only ever uses
 * kSyncPassword.
 */
#pragma once
// Real wallet files for the sync tests: written by the wallet's own writer under a password,
// read back decrypted to see what a user would see.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_Document.h"

namespace lvtest {

// The default master password for every wallet these helpers write or read.
inline const std::string kSyncPassword = "shared master";

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  CLV_MemoryBlock bytes;
  // A read failure returns empty bytes instead of failing the test, which leaves the caller's
  // check to report it.
  if (CLV_PosixSystem::ReadWholeFile(path, bytes) != 0) return {};
  return std::string(bytes.AsStringView());
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  // Writing through WriteFileAtomically means a reader never sees a half-written wallet. A failed
  // ASSERT here returns only from this helper, not from the test that called it.
  ASSERT_EQ(CLV_PosixSystem::WriteFileAtomically(path, bytes.data(), bytes.size()), 0) << path;
}

// Wallet bytes with one entry per title.
inline std::string MakeWalletBytes(const std::vector<std::string>& titles,
                                   const std::string& password = kSyncPassword) {
  CLV_Document document;
  document.SetPassword(CLV_String(password));
  for (const std::string& title : titles) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(title));
    document.AddEntry(std::move(entry));
  }
  CLV_MemoryBlock block;
  // Each call encrypts under the password set above, so the bytes open only with that password.
  document.WriteToBlock(block);
  return std::string(block.AsStringView());
}

inline void WriteWallet(const std::filesystem::path& path, const std::vector<std::string>& titles,
                        const std::string& password = kSyncPassword) {
  WriteFileBytes(path, MakeWalletBytes(titles, password));
}

// The sorted titles of wallet bytes, read with the password; "<unreadable>" when they are none.
inline std::vector<std::string> TitlesOfBytes(const std::string& bytes,
                                              const std::string& password = kSyncPassword) {
  CLV_Document document;
  document.SetPassword(CLV_String(password));
  try {
    // A nonzero read result gives "<damaged>" and a thrown CLV_Exception gives "<unreadable>". A
    // test can therefore tell the two outcomes apart from the title list alone.
    if (document.ReadFromBlock(CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size()))) != 0)
      return {"<damaged>"};
  } catch (const CLV_Exception&) {
    return {"<unreadable>"};
  }
  std::vector<std::string> titles;
  for (const CLV_PasswordData* entry : document.AllEntries()) titles.push_back(entry->Title().ToStdString());
  // Sorting makes comparisons independent of the order in which the wallet stores its entries.
  std::sort(titles.begin(), titles.end());
  return titles;
}

inline std::vector<std::string> Titles(const std::filesystem::path& path) {
  return TitlesOfBytes(ReadFileBytes(path));
}

// Opens the wallet with its password, lets the change run and saves it, as the program would.
template <class Change>
void EditWallet(const std::filesystem::path& path, Change change) {
  const std::string bytes = ReadFileBytes(path);
  CLV_Document document;
  document.SetPassword(CLV_String(kSyncPassword));
  // This read always uses kSyncPassword, so a wallet written under any other password fails here
  // and the change never runs.
  ASSERT_EQ(document.ReadFromBlock(CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size()))), 0);
  change(document);
  CLV_MemoryBlock block;
  document.WriteToBlock(block);
  // The document is written back with the same password, so later Titles calls read it with the
  // default.
  WriteFileBytes(path, std::string(block.AsStringView()));
}

inline void AddEntry(const std::filesystem::path& path, const std::string& title) {
  EditWallet(path, [&](CLV_Document& document) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(title));
    document.AddEntry(std::move(entry));
  });
}

inline void DeleteEntry(const std::filesystem::path& path, const std::string& title) {
  EditWallet(path, [&](CLV_Document& document) {
    CLV_PasswordData* entry = document.FindEntryByTitle(CLV_String(title));
    ASSERT_NE(entry, nullptr) << title;
    document.DeleteEntry(entry);
  });
}

inline void RenameEntry(const std::filesystem::path& path, const std::string& title,
                        const std::string& newTitle) {
  EditWallet(path, [&](CLV_Document& document) {
    CLV_PasswordData* entry = document.FindEntryByTitle(CLV_String(title));
    ASSERT_NE(entry, nullptr) << title;
    entry->SetField(kLVFieldTitle, CLV_String(newTitle));
  });
}

}  // namespace lvtest
