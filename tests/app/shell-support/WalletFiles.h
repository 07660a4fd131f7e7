#pragma once
// Real wallet files for the shell's tests, written by the core exactly as the program writes
// them, and read back the same way to see what a save left on disk.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "runtime/CLV_String.h"
#include "runtime/CLV_System.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

struct WalletEntrySpec {
  std::string title;
  std::string userName;
  std::string password;
  std::string url;
  std::string category = {};
};

// A new wallet with these entries in its file form.
inline void WriteWalletBlock(CLV_MemoryBlock& block, const std::string& password,
                             const std::vector<WalletEntrySpec>& entries, bool saveAfterEveryChange = false) {
  CLV_Document wallet;
  wallet.SetPassword(CLV_String(password));
  wallet.SetSaveAfterEveryChange(saveAfterEveryChange);
  for (const WalletEntrySpec& spec : entries) {
    auto entry = std::make_unique<CLV_PasswordData>(&wallet);
    entry->SetField(kLVFieldTitle, CLV_String(spec.title));
    entry->SetField(kLVFieldUserName, CLV_String(spec.userName));
    entry->SetField(kLVFieldPassword, CLV_String(spec.password));
    entry->SetField(kLVFieldURL, CLV_String(spec.url));
    entry->SetField(kLVFieldCategory, CLV_String(spec.category));
    wallet.AddEntry(std::move(entry));
  }
  wallet.WriteToBlock(block);
}

inline QByteArray WalletBytes(const std::string& password, const std::vector<WalletEntrySpec>& entries,
                              bool saveAfterEveryChange = false) {
  CLV_MemoryBlock block;
  WriteWalletBlock(block, password, entries, saveAfterEveryChange);
  return QByteArray(reinterpret_cast<const char*>(block.Bytes()), static_cast<qsizetype>(block.Length()));
}

// A wallet written to its file form and read back with its password, as the program opens one,
// every entry shown.
inline std::unique_ptr<CLV_Document> ReadBackWallet(const std::string& password,
                                                    const std::vector<WalletEntrySpec>& entries) {
  CLV_MemoryBlock block;
  WriteWalletBlock(block, password, entries);
  auto wallet = std::make_unique<CLV_Document>();
  wallet->SetPassword(CLV_String(password));
  EXPECT_EQ(wallet->ReadFromBlock(block), 0);
  wallet->ShowAll();
  return wallet;
}

inline bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

inline QByteArray ReadFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline bool WriteWallet(const QString& path, const std::string& password,
                        const std::vector<WalletEntrySpec>& entries, bool saveAfterEveryChange = false) {
  return WriteFileBytes(path, WalletBytes(password, entries, saveAfterEveryChange));
}

// The titles of a wallet file read with the password (no prompt), in the file's order; empty
// with ok = false when it does not open.
inline std::vector<std::string> WalletTitles(const QString& path, const std::string& password, bool* ok) {
  *ok = false;
  const QByteArray bytes = ReadFileBytes(path);
  if (bytes.isEmpty()) return {};
  CLV_MemoryBlock block(bytes.constData(), static_cast<uint32_t>(bytes.size()));
  CLV_Document wallet;
  wallet.SetPassword(CLV_String(password));
  std::vector<std::string> titles;
  try {
    if (wallet.ReadFromBlock(block) != 0) return {};
  } catch (...) {
    return {};
  }
  for (uint32_t i = 0; i < wallet.AllEntries().Count(); ++i) {
    titles.push_back(wallet.AllEntries().ObjectAtIndex(i)->Title().ToStdString());
  }
  *ok = true;
  return titles;
}
