#pragma once
// The per-user key behind protected storage: 32 random bytes that only the current user can
// reach. It is kept in the Secret Service (the desktop keyring, CLVSecretService) when one
// answers without prompting, otherwise in the key file "protected.key" of the program's data
// folder, created with mode 0600 on first use. Every talk with the Secret Service is bounded by a
// short time-out, so a missing or stuck D-Bus session never hangs the caller.
//
// Records protected under either key stay readable: a reader tries every key it can reach, the
// one used for new records first.

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"

class CLVUserKey {
 public:
  static constexpr uint32_t kKeyLength = 32;
  static constexpr char kKeyFileName[] = "protected.key";
  // How long one exchange with the Secret Service may take before the key file is used.
  static constexpr std::chrono::milliseconds kSecretServiceTimeout{2000};

  enum class Store {
    kAutomatic,    // the Secret Service when it answers, else the key file
    kKeyFileOnly,  // never ask the Secret Service
  };

  CLVUserKey(std::filesystem::path dataFolder, Store store,
             std::chrono::milliseconds secretServiceTimeout = kSecretServiceTimeout);
  CLVUserKey(const CLVUserKey&) = delete;
  CLVUserKey& operator=(const CLVUserKey&) = delete;

  // The key that protects new records, made and stored on first use; null when none can be
  // had (no Secret Service and a data folder that cannot be written).
  const CLV_MemoryBlock* ProtectingKey();
  // Every key that may open a record, the protecting one first; never creates a key.
  std::vector<const CLV_MemoryBlock*> OpeningKeys();

  const std::filesystem::path& KeyFilePath() const { return keyFile_; }

 private:
  void ProbeSecretService();
  void ProbeKeyFile();
  bool CreateKeyFile(const CLV_MemoryBlock& key);

  std::filesystem::path dataFolder_;
  std::filesystem::path keyFile_;
  Store store_;
  std::chrono::milliseconds timeout_;

  bool secretProbed_ = false;
  bool secretCanStore_ = false;  // the service answered and holds no key yet
  std::optional<CLV_MemoryBlock> secretKey_;
  bool fileProbed_ = false;
  std::optional<CLV_MemoryBlock> fileKey_;
};
