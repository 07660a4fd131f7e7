/*
 * Names, writes and reads back a token pair in protected storage; storing and loading use the same
 * two record names, the secret's being the token name plus "x".
 */
#include "CLVTokenPair.h"

namespace {

std::u16string SecretRecordName(const CLV_String& tokenName) {
  std::u16string name = tokenName.ToU16String();
  name += u"x";
  return name;
}

// Writing through a volatile pointer keeps the zeroing from being dropped as a dead store before
// clear.
void Wipe(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = '\0';
  text.clear();
}

}  // namespace

CLV_String LVTokenName(const CLV_String& pairingID) {
  CLV_String name = pairingID;
  name.AppendUtf8(kLVTokenNameSuffix);
  return name;
}

void LVStoreTokenPair(CLVProtectedStore& store, const CLV_String& tokenName, const std::string& token,
                      const std::string& tokenSecret) {
  const std::u16string tokenRecord = tokenName.ToU16String();
  if (!token.empty()) store.StoreText(tokenRecord, CLV_String());
  store.StoreText(SecretRecordName(tokenName), CLV_String(tokenSecret));
  store.StoreText(tokenRecord, CLV_String(token));
}

void LVLoadTokenPair(CLVProtectedStore& store, const CLV_String& tokenName, std::string& token,
                     std::string& tokenSecret) {
  // Earlier contents are zeroed before the strings take the loaded text.
  Wipe(token);
  Wipe(tokenSecret);
  token = store.LoadText(tokenName.ToU16String()).ToStdString();
  tokenSecret = store.LoadText(SecretRecordName(tokenName)).ToStdString();
  // A half-written pair, such as a token with an empty secret, leaves both strings empty.
  if (token.empty() || tokenSecret.empty()) {
    Wipe(token);
    Wipe(tokenSecret);
  }
}
