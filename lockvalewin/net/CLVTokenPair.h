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

inline constexpr char kLVTokenNameSuffix[] = "trxdeee";

// The token name of an account.
CLV_String LVTokenName(const CLV_String& pairingID);

void LVStoreTokenPair(CLVProtectedStore& store, const CLV_String& tokenName, const std::string& token,
                      const std::string& tokenSecret);
// Both halves, or both empty.
void LVLoadTokenPair(CLVProtectedStore& store, const CLV_String& tokenName, std::string& token,
                     std::string& tokenSecret);
