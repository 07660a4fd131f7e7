/*
 * Records entry positions for one index group, looking an object up in the list by address before
 * storing where it sits.
 */
#include "wallet/CLV_OneIndex.h"

void CLV_OneIndex::AddPosition(int position) {
  positions_.AddObject(std::make_unique<CLV_Value<int>>(position));
}

int CLV_OneIndex::AddObjectFromList(const CLV_ObjectArray& list, const CLV_Object& object) {
  const int position = list.IndexOfObject(object, CLV_AddressComparator());
  if (position >= 0) AddPosition(position);
  return position;
}
