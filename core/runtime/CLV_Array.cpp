/*
 * Keeps element pointers in a std::vector alongside count_, which is kept equal to its size. Each
 * add retains its element, and each removal, replacement or clear takes the pointers out of the
 * array before handing them to LVReleaseAndDestroy. Copying goes through CopyFrom, which releases
 * this array's elements and then retains each pointer from a range of the source. Searching and
 * filtering compare through a CLV_Comparator, as does sorting; sorting, permuting and reversing
 * move only pointers, so no element is retained or released. Passes over whole lists prefetch the
 * element kElementsAhead places ahead.
 */
#include "runtime/CLV_Array.h"

#include <algorithm>
#include <vector>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"

namespace {

// How many elements ahead a pass that touches every element asks for one.
constexpr uint32_t kElementsAhead = 16;

}  // namespace

// The base part is copied from source; every element pointer is then shared and retained once
// more.
CLV_ObjectArray::CLV_ObjectArray(const CLV_ObjectArray& source) : CLV_Object(source) {
  CopyFrom(source, 0, source.Count());
}

// The base part is default-constructed; CopyFrom raises "Out of range" when index + count exceeds
// the source's count.
CLV_ObjectArray::CLV_ObjectArray(const CLV_ObjectArray& source, uint32_t index, uint32_t count) {
  CopyFrom(source, index, count);
}

CLV_ObjectArray& CLV_ObjectArray::operator=(const CLV_ObjectArray& source) {
  if (this != &source) CopyFrom(source, 0, source.Count());
  return *this;
}

CLV_ObjectArray::~CLV_ObjectArray() {
  try {
    RemoveAllObjects();
  } catch (...) {
    // A corrupted count cannot be mended here; the pointers are dropped.
  }
}

void CLV_ObjectArray::ThrowOutOfRange(const char* function) {
  LV_THROW("Out of range", function);
}

// object must not be null, since Retain is called on it; the same pointer is returned so that a
// caller can add and use it in one step.
CLV_Object* CLV_ObjectArray::AddObject(CLV_Object* object) {
  slots_.push_back(object);
  ++count_;
  object->Retain();
  return object;
}

void CLV_ObjectArray::AddObjectsFromArray(const CLV_ObjectArray& other) {
  // Copy the pointers first: the other array may be this one.
  std::vector<CLV_Object*> objects(other.Slots(), other.Slots() + other.count_);
  for (CLV_Object* object : objects) AddObject(object);
}

void CLV_ObjectArray::InsertObjectAtIndex(CLV_Object* object, uint32_t index) {
  // index equal to count_ is allowed and appends at the end.
  if (index > count_) LV_THROW("Out of range", "CLV_ObjectArray::InsertObjectAtIndex");
  slots_.insert(slots_.begin() + index, object);
  ++count_;
  object->Retain();
}

void CLV_ObjectArray::ReplaceObjectAtIndex(uint32_t index, CLV_Object* object) {
  if (index >= count_) LV_THROW("Out of range", "CLV_ObjectArray::ReplaceObjectAtIndex");
  // The new object is retained before the old one is released, so replacing an element with itself
  // never destroys it on the way.
  object->Retain();
  CLV_Object* old = std::exchange(Slots()[index], object);
  LVReleaseAndDestroy(old);
}

void CLV_ObjectArray::RemoveObjectAtIndex(uint32_t index) {
  if (index >= count_) LV_THROW("Out of range", "CLV_ObjectArray::RemoveObjectAtIndex");
  // The pointer is read before the erase and released only afterwards, so its destructor sees the
  // array without it.
  CLV_Object* removed = slots_[index];
  slots_.erase(slots_.begin() + index);
  --count_;
  LVReleaseAndDestroy(removed);
}

void CLV_ObjectArray::RemoveObject(const CLV_Object* object) {
  // Compares addresses and removes only the first occurrence; a pointer not in the array leaves it
  // unchanged.
  for (uint32_t i = 0; i < count_; ++i) {
    if (Slots()[i] == object) {
      RemoveObjectAtIndex(i);
      return;
    }
  }
}

void CLV_ObjectArray::RemoveAllObjects() {
  // Detach first, so that destructors that touch this array see it empty.
  std::vector<CLV_Object*> objects;
  objects.swap(slots_);
  count_ = 0;
  // The elements of a large list lie all over memory: each one's count is asked for some
  // elements ahead, so that the pass does not wait on memory for every element in turn.
  for (size_t i = 0; i < objects.size(); ++i) {
    if (i + kElementsAhead < objects.size()) __builtin_prefetch(objects[i + kElementsAhead], 1);
    LVReleaseAndDestroy(objects[i]);
  }
}

void CLV_ObjectArray::RemoveObjectsAtIndexes(const std::vector<uint32_t>& indexes) {
  for (size_t k = 0; k < indexes.size(); ++k) {
    // Strictly ascending is required, so a repeated index such as {2, 2} is rejected like one out
    // of range.
    if (indexes[k] >= count_ || (k > 0 && indexes[k] <= indexes[k - 1]))
      LV_THROW("Out of range", "CLV_ObjectArray::RemoveObjectsAtIndexes");
  }
  if (indexes.empty()) return;
  std::vector<CLV_Object*> removed;
  removed.reserve(indexes.size());
  // Elements before the first index stay put. For count 5 and indexes {1, 3}: 2 moves to slot 1, 4
  // to slot 2, and kept ends at 3.
  uint32_t kept = indexes.front();
  size_t next = 0;
  for (uint32_t i = indexes.front(); i < count_; ++i) {
    if (next < indexes.size() && indexes[next] == i) {
      removed.push_back(slots_[i]);
      ++next;
      continue;
    }
    slots_[kept++] = slots_[i];
  }
  slots_.resize(kept);
  count_ = kept;
  // Detached first, so that destructors that touch this array see it without them.
  for (size_t i = 0; i < removed.size(); ++i) {
    if (i + kElementsAhead < removed.size()) __builtin_prefetch(removed[i + kElementsAhead], 1);
    LVReleaseAndDestroy(removed[i]);
  }
}

int32_t CLV_ObjectArray::IndexOfObject(const CLV_Object& key, const CLV_Comparator& comparator) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (comparator.IsEqual(key, *Slots()[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

std::unique_ptr<CLV_ObjectArray> CLV_ObjectArray::FilteredArray(const CLV_Object& key,
                                                                const CLV_Comparator& comparator,
                                                                bool firstOnly) const {
  auto filtered = std::make_unique<CLV_ObjectArray>();
  for (uint32_t i = 0; i < count_; ++i) {
    if (comparator.IsEqual(key, *Slots()[i])) {
      filtered->AddObject(Slots()[i]);
      if (firstOnly) break;
    }
  }
  return filtered;
}

void CLV_ObjectArray::SortUsingComparator(const CLV_Comparator& comparator) {
  if (count_ < 2) return;
  CLV_Object** items = Slots();
  std::vector<CLV_Object*> buffer(count_);
  // Bottom-up merge sort: stable because a right-hand element moves ahead only when strictly less.
  for (uint32_t width = 1; width < count_; width *= 2) {
    for (uint32_t left = 0; left < count_; left += 2 * width) {
      const uint32_t mid = std::min(left + width, count_);
      const uint32_t right = std::min(left + 2 * width, count_);
      uint32_t i = left, j = mid, k = left;
      while (i < mid && j < right)
        buffer[k++] = comparator.IsLess(*items[j], *items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[k++] = items[i++];
      while (j < right) buffer[k++] = items[j++];
    }
    std::copy(buffer.begin(), buffer.end(), items);
  }
}

void CLV_ObjectArray::PermuteByPositions(const std::vector<uint32_t>& positions) {
  if (positions.size() != count_) LV_THROW("Out of range", "CLV_ObjectArray::PermuteByPositions");
  // Together with the size check, rejecting repeats and values of count_ or more proves positions
  // a permutation.
  std::vector<bool> taken(count_, false);
  for (uint32_t position : positions) {
    if (position >= count_ || taken[position])
      LV_THROW("Out of range", "CLV_ObjectArray::PermuteByPositions");
    taken[position] = true;
  }
  std::vector<CLV_Object*> reordered(count_);
  // For positions {2, 0, 1} the new order is old[2], old[0], old[1].
  for (uint32_t i = 0; i < count_; ++i) reordered[i] = slots_[positions[i]];
  slots_.swap(reordered);
}

void CLV_ObjectArray::ReverseRange(uint32_t begin, uint32_t end) {
  // begin equal to end is an empty range and changes nothing.
  if (begin > end || end > count_) LV_THROW("Out of range", "CLV_ObjectArray::ReverseRange");
  std::reverse(slots_.begin() + begin, slots_.begin() + end);
}

CLV_String CLV_ObjectArray::ComponentsJoinedByString(const CLV_String& separator) const {
  CLV_MemoryBlock joined;
  CLV_MemoryStream stream(joined);
  for (uint32_t i = 0; i < count_; ++i) {
    // The separator goes only between elements, so one element gives its description alone.
    if (i > 0) stream.WriteBytes(separator);
    stream.WriteBytes(*Slots()[i]->Description());
  }
  CLV_String result;
  result.AppendBlock(joined);
  return result;
}

void CLV_ObjectArray::CopyFrom(const CLV_ObjectArray& source, uint32_t index, uint32_t count) {
  // The sum is taken in 64 bits so that index 0xFFFFFFFF with count 2 cannot wrap around to 1 and
  // pass.
  if (static_cast<uint64_t>(index) + count > source.count_)
    LV_THROW("Out of range", "CLV_ObjectArray::CopyFrom");
  // Copying from itself goes through a temporary; otherwise RemoveAllObjects would release the
  // very elements about to be copied.
  if (&source == this) {
    CLV_ObjectArray copy(source, index, count);
    CopyFrom(copy, 0, copy.count_);
    return;
  }
  RemoveAllObjects();
  slots_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (i + kElementsAhead < count) __builtin_prefetch(source.Slots()[index + i + kElementsAhead], 1);
    AddObject(source.Slots()[index + i]);
  }
}
