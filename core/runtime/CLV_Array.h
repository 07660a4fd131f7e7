#pragma once
// Ordered arrays that own references to their elements, boxed values and the comparators with
// which arrays are sorted and searched.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

class CLV_Comparator {
 public:
  virtual ~CLV_Comparator() = default;
  virtual bool IsLess(const CLV_Object& a, const CLV_Object& b) const = 0;
  virtual bool IsEqual(const CLV_Object& a, const CLV_Object& b) const = 0;
};

// A comparator defined by one three-way comparison.
class CLV_ThreeWayComparator : public CLV_Comparator {
 public:
  bool IsLess(const CLV_Object& a, const CLV_Object& b) const final { return Order(a, b) < 0; }
  bool IsEqual(const CLV_Object& a, const CLV_Object& b) const final { return Order(a, b) == 0; }
  virtual int32_t Order(const CLV_Object& a, const CLV_Object& b) const = 0;
};

// a's own Compare with b.
class CLV_ObjectComparator : public CLV_ThreeWayComparator {
 public:
  int32_t Order(const CLV_Object& a, const CLV_Object& b) const override { return a.Compare(b); }
};
using CLV_StringComparator = CLV_ObjectComparator;

class CLV_StringComparatorCaseInsensitive : public CLV_ThreeWayComparator {
 public:
  int32_t Order(const CLV_Object& a, const CLV_Object& b) const override {
    return static_cast<const CLV_String&>(a).CompareCaseInsensitive(static_cast<const CLV_String&>(b));
  }
};

// Identity: less when a's address is lower, equal only for the very same object.
class CLV_AddressComparator : public CLV_Comparator {
 public:
  bool IsLess(const CLV_Object& a, const CLV_Object& b) const override { return &a < &b; }
  bool IsEqual(const CLV_Object& a, const CLV_Object& b) const override { return &a == &b; }
};

class CLV_ObjectArray : public CLV_Object {
 public:
  CLV_ObjectArray() = default;
  CLV_ObjectArray(const CLV_ObjectArray& source);
  CLV_ObjectArray(const CLV_ObjectArray& source, uint32_t index, uint32_t count);
  CLV_ObjectArray& operator=(const CLV_ObjectArray& source);
  ~CLV_ObjectArray() override;

  uint32_t Count() const { return count_; }
  // Inline, with its bounds check: the passes over a whole wallet's lists call it for every
  // element.
  CLV_Object* ObjectAtIndex(uint32_t index) const {
    if (index >= count_) [[unlikely]]
      ThrowOutOfRange("CLV_ObjectArray::ObjectAtIndex");
    return slots_[index];
  }
  CLV_Object* AddObject(CLV_Object* object);
  void AddObjectsFromArray(const CLV_ObjectArray& other);
  void RemoveObjectAtIndex(uint32_t index);
  void RemoveObject(const CLV_Object* object);
  void RemoveAllObjects();
  // Removes the elements at the positions (ascending, each once) in one sweep, then releases
  // them; the others keep their order and their counts. Raises "Out of range" before changing
  // anything when a position is out of range or out of order.
  void RemoveObjectsAtIndexes(const std::vector<uint32_t>& indexes);
  int32_t IndexOfObject(const CLV_Object& key, const CLV_Comparator& comparator) const;
  bool ContainsObject(const CLV_Object& key, const CLV_Comparator& comparator) const {
    return IndexOfObject(key, comparator) >= 0;
  }
  // Elements e with IsEqual(key, e), in order; with firstOnly, at most the first of them.
  std::unique_ptr<CLV_ObjectArray> FilteredArray(const CLV_Object& key, const CLV_Comparator& comparator,
                                                 bool firstOnly) const;
  // Stable merge sort; only pointers move.
  void SortUsingComparator(const CLV_Comparator& comparator);
  // Puts the elements in the order of the positions given, a permutation of 0 ... count - 1:
  // the new element i is the one that was at positions[i]. Only pointers move. Raises "Out of
  // range" before changing anything when the positions are not such a permutation.
  void PermuteByPositions(const std::vector<uint32_t>& positions);
  // Turns the elements from begin up to (not including) end around, in place. Only pointers
  // move. Raises "Out of range" when the range does not lie within the array.
  void ReverseRange(uint32_t begin, uint32_t end);
  CLV_String ComponentsJoinedByString(const CLV_String& separator) const;
  void CopyFrom(const CLV_ObjectArray& source, uint32_t index, uint32_t count);

  // Inserts at a position (not used by the stored formats; for callers that keep an order).
  void InsertObjectAtIndex(CLV_Object* object, uint32_t index);
  // Swaps the element at index for another one, releasing the old one.
  void ReplaceObjectAtIndex(uint32_t index, CLV_Object* object);

 protected:
  CLV_Object** Slots() { return slots_.data(); }
  CLV_Object* const* Slots() const { return slots_.data(); }

 private:
  [[noreturn]] static void ThrowOutOfRange(const char* function);

  // Element pointers. They hold no secrets, so the storage grows geometrically (amortised
  // constant appends even for lists of 100,000 entries) instead of by a memory block's steps.
  std::vector<CLV_Object*> slots_;
  uint32_t count_ = 0;
};

// The typed view used everywhere: no fields of its own.
template <class T>
class CLV_Array : public CLV_ObjectArray {
 public:
  using CLV_ObjectArray::CLV_ObjectArray;
  CLV_Array() = default;

  T* ObjectAtIndex(uint32_t index) const { return static_cast<T*>(CLV_ObjectArray::ObjectAtIndex(index)); }
  T* operator[](uint32_t index) const { return ObjectAtIndex(index); }
  T* AddObject(T* object) { return static_cast<T*>(CLV_ObjectArray::AddObject(object)); }
  // Takes a new object over: the array becomes its first owner.
  T* AddObject(std::unique_ptr<T> object) { return AddObject(object.release()); }
  std::unique_ptr<CLV_Array<T>> FilteredArray(const CLV_Object& key, const CLV_Comparator& comparator,
                                              bool firstOnly) const {
    auto filtered = CLV_ObjectArray::FilteredArray(key, comparator, firstOnly);
    auto typed = std::make_unique<CLV_Array<T>>();
    typed->AddObjectsFromArray(*filtered);
    return typed;
  }

  class Iterator {
   public:
    Iterator(const CLV_Array* array, uint32_t index) : array_(array), index_(index) {}
    T* operator*() const { return array_->ObjectAtIndex(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const CLV_Array* array_;
    uint32_t index_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, Count()); }
};

// A boxed small value, so that it can live in an array.
template <class T>
class CLV_Value : public CLV_Object {
 public:
  explicit CLV_Value(T value = T{}) : value_(value) {}
  T Value() const { return value_; }
  void SetValue(T value) { value_ = value; }
  std::unique_ptr<CLV_String> Description() const override {
    return std::make_unique<CLV_String>(std::to_string(static_cast<long long>(value_)));
  }

 private:
  T value_;
};
