#pragma once
// Protected storage of sync secrets as the transports see it: named records whose contents only
// the current user can read. The desktop program implements it on its per-user key; a missing
// or unreadable record reads as the empty text.

#include <string_view>

#include "runtime/CLV_String.h"

class CLVProtectedStore {
 public:
  virtual ~CLVProtectedStore() = default;
  virtual void StoreText(std::u16string_view recordName, const CLV_String& text) = 0;
  virtual CLV_String LoadText(std::u16string_view recordName) = 0;
};
