// Removing many elements of an array in one sweep, and reordering it by positions and by
// turning a range around.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/CLV_Array.h"
#include "support/ExceptionMatchers.h"

namespace {

// Raises the shared counter when destroyed, so a test can tell elements destroyed from elements
// only released.
class Counted : public CLV_Object {
 public:
  Counted(int value, int* destroyed) : key(value), destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }
  int key;

 private:
  // Points at the test's local counter, which must outlive every Counted built with it.
  int* destroyed_;
};

// Lists keys in iteration order, the form every check below compares against.
std::vector<int> Keys(const CLV_Array<Counted>& array) {
  std::vector<int> keys;
  for (const Counted* object : array) keys.push_back(object->key);
  return keys;
}

TEST(ObjectArrayRemoveIndexes, KeepsTheOthersInOrderAndReleasesTheRemovedOnce) {
  int destroyed = 0;
  CLV_Array<Counted> array;
  CLV_Array<Counted> other;
  for (int i = 0; i < 8; ++i) array.AddObject(std::make_unique<Counted>(i, &destroyed));
  // Retained a second time here, so removal only drops it to count 1; of the four removed, keys 0,
  // 4 and 7 are destroyed, giving 3.
  other.AddObject(array[3]);  // held elsewhere too: released, not destroyed
  array.RemoveObjectsAtIndexes({0, 3, 4, 7});
  EXPECT_EQ(Keys(array), (std::vector<int>{1, 2, 5, 6}));
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(other[0]->RetainCount(), 1);
  for (const Counted* object : array) EXPECT_EQ(object->RetainCount(), 1);
  // An empty position list leaves the four remaining elements alone.
  array.RemoveObjectsAtIndexes({});
  EXPECT_EQ(array.Count(), 4u);
  array.RemoveObjectsAtIndexes({0, 1, 2, 3});
  EXPECT_EQ(array.Count(), 0u);
  // The last four are destroyed here, bringing the total from 3 to 7; key 3 lives on in other.
  EXPECT_EQ(destroyed, 7);
}

TEST(ObjectArrayRemoveIndexes, BadPositionsChangeNothing) {
  int destroyed = 0;
  CLV_Array<Counted> array;
  for (int i = 0; i < 4; ++i) array.AddObject(std::make_unique<Counted>(i, &destroyed));
  // A position equal to Count, a descending pair and a duplicate are each rejected, with the array
  // unchanged and nothing destroyed afterwards.
  for (const std::vector<uint32_t>& bad :
       {std::vector<uint32_t>{4}, std::vector<uint32_t>{2, 1}, std::vector<uint32_t>{1, 1}}) {
    EXPECT_LV_THROW(array.RemoveObjectsAtIndexes(bad), "Out of range",
                    "CLV_ObjectArray::RemoveObjectsAtIndexes");
    EXPECT_EQ(Keys(array), (std::vector<int>{0, 1, 2, 3}));
  }
  EXPECT_EQ(destroyed, 0);
}

TEST(ObjectArrayPermute, MovesElementsWithoutTouchingTheirCounts) {
  int destroyed = 0;
  CLV_Array<Counted> array;
  for (int i = 0; i < 5; ++i) array.AddObject(std::make_unique<Counted>(i, &destroyed));
  // Element i afterwards is the one formerly at positions[i]; since each key equals its starting
  // index, the result reads like the list itself, e.g. slot 0 takes old index 3.
  array.PermuteByPositions({3, 0, 4, 2, 1});
  EXPECT_EQ(Keys(array), (std::vector<int>{3, 0, 4, 2, 1}));
  for (const Counted* object : array) EXPECT_EQ(object->RetainCount(), 1);
  EXPECT_EQ(destroyed, 0);
}

TEST(ObjectArrayPermute, PositionsThatAreNoPermutationChangeNothing) {
  int destroyed = 0;
  CLV_Array<Counted> array;
  for (int i = 0; i < 3; ++i) array.AddObject(std::make_unique<Counted>(i, &destroyed));
  // Too few positions, too many, one past the end, and a repeated one are all rejected.
  for (const std::vector<uint32_t>& bad : {std::vector<uint32_t>{0, 1}, std::vector<uint32_t>{0, 1, 2, 0},
                                           std::vector<uint32_t>{0, 1, 3}, std::vector<uint32_t>{2, 2, 0}}) {
    EXPECT_LV_THROW(array.PermuteByPositions(bad), "Out of range", "CLV_ObjectArray::PermuteByPositions");
    EXPECT_EQ(Keys(array), (std::vector<int>{0, 1, 2}));
  }
  EXPECT_EQ(destroyed, 0);
}

TEST(ObjectArrayReverse, TurnsTheRangeAroundAndLeavesTheRestAndTheCounts) {
  struct Case {
    uint32_t begin, end;
    std::vector<int> expected;
  };
  // Ranges are half-open: {1, 4} reverses indexes 1 to 3, so 1,2,3 becomes 3,2,1; the one-element
  // {2, 3} and the empty {5, 5} change nothing.
  for (const Case& c : {Case{0, 5, {4, 3, 2, 1, 0}}, Case{1, 4, {0, 3, 2, 1, 4}}, Case{3, 5, {0, 1, 2, 4, 3}},
                        Case{2, 3, {0, 1, 2, 3, 4}}, Case{5, 5, {0, 1, 2, 3, 4}}}) {
    int destroyed = 0;
    CLV_Array<Counted> array;
    for (int i = 0; i < 5; ++i) array.AddObject(std::make_unique<Counted>(i, &destroyed));
    array.ReverseRange(c.begin, c.end);
    EXPECT_EQ(Keys(array), c.expected) << c.begin << " to " << c.end;
    for (const Counted* object : array) EXPECT_EQ(object->RetainCount(), 1);
    EXPECT_EQ(destroyed, 0);
  }
}

TEST(ObjectArrayReverse, RangesOutsideTheArrayChangeNothing) {
  int destroyed = 0;
  CLV_Array<Counted> array;
  for (int i = 0; i < 3; ++i) array.AddObject(std::make_unique<Counted>(i, &destroyed));
  // End past Count, begin after end, an empty range starting past Count, and an end of UINT32_MAX
  // are each rejected.
  for (const auto& [begin, end] : {std::pair<uint32_t, uint32_t>{0, 4}, {2, 1}, {4, 4}, {1, UINT32_MAX}}) {
    EXPECT_LV_THROW(array.ReverseRange(begin, end), "Out of range", "CLV_ObjectArray::ReverseRange");
    EXPECT_EQ(Keys(array), (std::vector<int>{0, 1, 2}));
  }
  EXPECT_EQ(destroyed, 0);
}

}  // namespace
