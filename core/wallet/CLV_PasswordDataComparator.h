#pragma once
// The comparators of wallet entries: stateless, created on the stack where an array of entries
// is sorted or searched.

#include <cstdint>

#include "runtime/CLV_Array.h"
#include "wallet/CLV_PasswordData.h"

// The entries' own comparison: by the owning document's current sort field and direction.
class CLV_PasswordDataComparator : public CLV_ThreeWayComparator {
 public:
  int32_t Order(const CLV_Object& a, const CLV_Object& b) const override { return a.Compare(b); }
};

// By UUID, case-sensitive (UTF-16 code unit order).
class CLV_PasswordDataUUIDComparator : public CLV_ThreeWayComparator {
 public:
  int32_t Order(const CLV_Object& a, const CLV_Object& b) const override {
    return static_cast<const CLV_PasswordData&>(a).UUID().Compare(
        static_cast<const CLV_PasswordData&>(b).UUID());
  }
};

// By title, case-sensitive.
class CLV_PasswordDataTitleComparator : public CLV_ThreeWayComparator {
 public:
  int32_t Order(const CLV_Object& a, const CLV_Object& b) const override {
    return static_cast<const CLV_PasswordData&>(a).Title().Compare(
        static_cast<const CLV_PasswordData&>(b).Title());
  }
};

// The entry comparison on one sort field (CLV_SortField: 1 title, 4 category, ...), ascending,
// whatever the document's own sort setting is.
class CLV_PasswordDataComparitorField : public CLV_ThreeWayComparator {
 public:
  explicit CLV_PasswordDataComparitorField(int32_t sortField) : sortField_(sortField) {}
  int32_t Order(const CLV_Object& a, const CLV_Object& b) const override {
    return static_cast<const CLV_PasswordData&>(a).Compare(static_cast<const CLV_PasswordData&>(b),
                                                           sortField_, false);
  }

 private:
  int32_t sortField_;
};
