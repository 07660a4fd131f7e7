#pragma once
// One group of an exported index page: a label and the positions, in the list of entries
// handed to the export, of the entries that belong to it.

#include <cstdint>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

class CLV_OneIndex : public CLV_Object {
 public:
  CLV_OneIndex() = default;
  explicit CLV_OneIndex(const CLV_String& label) : label_(label) {}

  const CLV_String& Label() const { return label_; }
  void SetLabel(const CLV_String& label) { label_ = label; }
  const CLV_Array<CLV_Value<int>>& Positions() const { return positions_; }

  void AddPosition(int position);
  // Finds the object in the list by identity and records its position; returns the position,
  // or -1 (nothing recorded) when the object is not in the list.
  int AddObjectFromList(const CLV_ObjectArray& list, const CLV_Object& object);

 private:
  CLV_Array<CLV_Value<int>> positions_;
  CLV_String label_;
};
