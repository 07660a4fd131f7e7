/*
 * Orders deletions by UUID alone, ignoring letter case and checksum.
 */
#include "wallet/CLV_Deletion.h"

int32_t CLV_Deletion::Compare(const CLV_Object& other) const {
  return uuid_.CompareCaseInsensitive(static_cast<const CLV_Deletion&>(other).uuid_);
}
