#pragma once
// One entry of a wallet's deletion list: the UUID of an entry that was deleted or re-keyed, and
// the checksum of its stored record. Synchronization removes entries that a deletion names.

#include <cstdint>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

class CLV_Deletion : public CLV_Object {
 public:
  CLV_Deletion() = default;
  CLV_Deletion(const CLV_String& uuid, uint16_t checksum) : uuid_(uuid), checksum_(checksum) {}

  const CLV_String& UUID() const { return uuid_; }
  uint16_t Checksum() const { return checksum_; }

  // UUIDs compared case-insensitively; the checksum takes no part.
  int32_t Compare(const CLV_Object& other) const override;

 private:
  CLV_String uuid_;
  uint16_t checksum_ = 0;
};

// Deletions by their own comparison: UUID, case-insensitive.
class CLV_DeletionComparator : public CLV_ThreeWayComparator {
 public:
  int32_t Order(const CLV_Object& a, const CLV_Object& b) const override { return a.Compare(b); }
};
