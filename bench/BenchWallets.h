/*
 * Builds wallet files in memory for the benchmarks: MakeWallet fills a CLV_Document, locked with
 * kPassword, with n entries whose random parts come from a generator seeded with n, then writes
 * the document into a block.
 */
#pragma once
// Wallets of typical entries for the benchmarks, made in memory from a fixed seed.

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "runtime/CLV_String.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace lvbench {

// Anything that opens or decrypts these wallets must use this same password.
inline constexpr const char* kPassword = "bench master password";

inline std::string RandomText(std::mt19937& random, size_t n) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#%&*+-=?@";
  std::string text;
  // The modulus leaves out the array's closing null, so only its 72 visible characters are drawn.
  for (size_t i = 0; i < n; ++i) text.push_back(kChars[random() % (sizeof(kChars) - 1)]);
  return text;
}

// A wallet file of n entries of typical size.
inline CLV_MemoryBlock MakeWallet(uint32_t n) {
  // Seeding with n gives the same entry texts each time for a given size.
  std::mt19937 random(n);
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  static const char* const kCategories[] = {"Bank",   "Mail",   "Shopping", "Work",
                                            "Social", "Travel", "Games",    ""};
  for (uint32_t i = 0; i < n; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>();
    const std::string id = std::to_string(i);
    entry->SetField(kLVFieldTitle, CLV_String("Account " + id + " " + RandomText(random, 6)));
    // The eight categories repeat in turn, the last one empty: entry 9 gets "Mail".
    entry->SetField(kLVFieldCategory, CLV_String(kCategories[i % 8]));
    entry->SetField(kLVFieldURL, CLV_String("https://www.site" + id + ".example.com/login"));
    entry->SetField(kLVFieldUserName, CLV_String("user" + id + "@mail.example.org"));
    entry->SetField(kLVFieldPassword, CLV_String(RandomText(random, 16)));
    // The PIN is 0 to 9999, written without leading zeros.
    entry->SetField(kLVFieldNotes, CLV_String("Security question: first pet? " + RandomText(random, 24) +
                                              "\nPIN " + std::to_string(random() % 10000)));
    document.AddEntry(std::move(entry));
  }
  CLV_MemoryBlock file;
  document.WriteToBlock(file);
  return file;
}

}  // namespace lvbench
