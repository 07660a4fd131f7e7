#pragma once
// Ordered name and value pairs: the headers sent with device requests and the headers of a
// response.

#include <memory>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

class CLV_KeyValue : public CLV_Object {
 public:
  CLV_KeyValue(const CLV_String& pairKey, const CLV_String& pairValue) : key(pairKey), value(pairValue) {}

  CLV_String key;
  CLV_String value;
};

class CLV_KeyValueArray : public CLV_Object {
 public:
  // Appends a pair; an existing pair of the same name stays.
  void Set(const CLV_String& key, const CLV_String& value) {
    pairs.AddObject(std::make_unique<CLV_KeyValue>(key, value));
  }
  // The value of the first pair of that name, or null. Header names are matched without regard
  // to letter case, as HTTP defines them.
  const CLV_String* Find(const CLV_String& key) const {
    for (const CLV_KeyValue* pair : pairs) {
      if (pair->key.IsEqualCaseInsensitive(key)) return &pair->value;
    }
    return nullptr;
  }
  uint32_t Count() const { return pairs.Count(); }
  bool IsEmpty() const { return pairs.Count() == 0; }
  void RemoveAll() { pairs.RemoveAllObjects(); }

  CLV_Array<CLV_KeyValue> pairs;
};
