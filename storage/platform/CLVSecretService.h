#pragma once
// The user key's place in the Secret Service (the desktop keyring), reached through libsecret.
// Nothing here ever makes the keyring prompt: a locked keyring, or one without a default
// collection, is left alone. Every exchange is bounded by a time-out; after the first time-out
// the service is not asked again in this process, so a stuck session costs the wait only once.
// Without a configured session bus nothing is tried (GLib would otherwise start a bus).

#include <chrono>

#include "runtime/CLV_MemoryBlock.h"

enum class CLVSecretLookup {
  kNoService,  // no session bus, no Secret Service, or no answer in time
  kNotFound,   // the service answered and holds no key
  kLocked,     // a key is there but its keyring is locked
  kFound,
};

class CLVSecretService {
 public:
  static constexpr char kSchemaName[] = "org.lockvale.ProtectedStorage";

  static CLVSecretLookup LookupKey(CLV_MemoryBlock& key, std::chrono::milliseconds timeout);
  // Stores the key in the unlocked default collection; false when that cannot be done without
  // a prompt, or failed.
  static bool StoreKey(const CLV_MemoryBlock& key, std::chrono::milliseconds timeout);
  // Whether a time-out made this process stop asking the service.
  static bool GivenUp();
};
