#pragma once
// A Dropbox account's access token pair in protected storage: the token under the token name
// (the account's pairingID + "trxdeee"), the token secret under the name + "x".
//
// The two records are written one after the other, so a crash or a full disk may come between
// them. The pair is therefore written in an order whose every cut reads back as "no pair": the
// token is emptied first, then the secret is written, then the token. A reader takes a pair only
// when both halves are there; a token without its secret (or the reverse) reads as no pair at all
// and the account asks for authorization again, never signs with a mismatched pair.

#include <string>

#include "CLVProtectedStore.h"
#include "runtime/CLV_String.h"
#include "runtime/CLV_WipeString.h"

inline constexpr char kLVTokenNameSuffix[] = "trxdeee";

// Header-only, so that protected storage (which has no link to the transports) keeps pairs the
// same way.

namespace lvtokenpair {

inline std::u16string SecretRecordName(const CLV_String& tokenName) {
  std::u16string name = tokenName.ToU16String();
  name += u"x";
  return name;
}

inline void Wipe(std::string& text) {
  LVWipeString(text);
}

}  // namespace lvtokenpair

inline CLV_String LVTokenName(const CLV_String& pairingID) {
  CLV_String name = pairingID;
  name.AppendUtf8(kLVTokenNameSuffix);
  return name;
}

inline void LVStoreTokenPair(CLVProtectedStore& store, const CLV_String& tokenName, const std::string& token,
                             const std::string& tokenSecret) {
  const std::u16string tokenRecord = tokenName.ToU16String();
  if (!token.empty()) store.StoreText(tokenRecord, CLV_String());
  store.StoreText(lvtokenpair::SecretRecordName(tokenName), CLV_String(tokenSecret));
  store.StoreText(tokenRecord, CLV_String(token));
}

inline void LVLoadTokenPair(CLVProtectedStore& store, const CLV_String& tokenName, std::string& token,
                            std::string& tokenSecret) {
  lvtokenpair::Wipe(token);
  lvtokenpair::Wipe(tokenSecret);
  token = store.LoadText(tokenName.ToU16String()).ToStdString();
  tokenSecret = store.LoadText(lvtokenpair::SecretRecordName(tokenName)).ToStdString();
  if (token.empty() || tokenSecret.empty()) {
    lvtokenpair::Wipe(token);
    lvtokenpair::Wipe(tokenSecret);
  }
}
