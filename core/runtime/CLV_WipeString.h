#pragma once
// Emptying a std::string that held a secret (a token, a signing key, an answer with a password).

#include <string>

#include "runtime/CLV_MemoryBlock.h"

// Overwrites all of the string's buffer (what a shorter text left behind its end included), not
// only the current text, then empties it.
inline void LVWipeString(std::string& text) {
  LVSecureZero(text.data(), text.capacity());
  text.clear();
}
