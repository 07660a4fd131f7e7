/*
 * Checks the reference-counted object array: adding retains, removing releases and destroys at
 * count zero, and bad indexes throw without changing contents. Copying, searching and filtering
 * with different comparators, stable sorting and joining into text are also covered. Tracked
 * counts destructions in a test-owned integer, so each test sees exactly when the last owner lets
 * go.
 */
#include <gtest/gtest.h>

#include "runtime/CLV_Array.h"
#include "support/ExceptionMatchers.h"

namespace {

// An object that reports its own destruction, to see exactly when containers destroy it.
class Tracked : public CLV_Object {
 public:
  Tracked(int key, int* destroyed) : key_(key), destroyed_(destroyed) {}
  ~Tracked() override { ++*destroyed_; }
  // The sort test below relies on this ordering by key.
  int32_t Compare(const CLV_Object& other) const override {
    return key_ - static_cast<const Tracked&>(other).key_;
  }
  std::unique_ptr<CLV_String> Description() const override {
    return std::make_unique<CLV_String>(std::to_string(key_));
  }
  int key_;
  // Set after adding to record the original position, so the sort test can tell equal keys apart.
  int tag_ = 0;

 private:
  int* destroyed_;
};

TEST(ObjectArray, RetainsOnAddAndDestroysWhenTheLastArrayReleases) {
  int destroyed = 0;
  CLV_Array<Tracked> first, second;
  // A fresh unique_ptr hands ownership to the array, which holds the only retain and returns the
  // raw pointer.
  Tracked* object = first.AddObject(std::make_unique<Tracked>(1, &destroyed));
  EXPECT_EQ(object->RetainCount(), 1);
  second.AddObject(object);
  EXPECT_EQ(object->RetainCount(), 2);
  // The count falls from 2 to 1 and the object survives because second still holds it.
  first.RemoveObjectAtIndex(0);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->RetainCount(), 1);
  second.RemoveObject(object);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(second.Count(), 0u);
}

TEST(ObjectArray, NewObjectStartsUnownedAndReleaseAtZeroIsAnError) {
  CLV_String text("x");
  // A directly constructed object starts at count 0, so releasing it without a retain is reported
  // as corruption.
  EXPECT_EQ(text.RetainCount(), 0);
  EXPECT_LV_THROW(text.Release(), "Reference count corrupted.", "CLV_Object::Release");
  EXPECT_LV_THROW(text.CLV_Object::Compare(text), "unimplemented virtual method!", "CLV_Object::Compare");
}

TEST(ObjectArray, OutOfRangeIndexesRaiseAndLeaveTheArrayAlone) {
  CLV_Array<CLV_String> array;
  array.AddObject(std::make_unique<CLV_String>("a"));
  EXPECT_LV_THROW(array.ObjectAtIndex(1), "Out of range", "CLV_ObjectArray::ObjectAtIndex");
  // -1 cast to uint32_t is 4294967295; a wrapped index is rejected like any other out-of-range
  // one.
  EXPECT_LV_THROW(array.ObjectAtIndex(static_cast<uint32_t>(-1)), "Out of range",
                  "CLV_ObjectArray::ObjectAtIndex");
  EXPECT_LV_THROW(array.RemoveObjectAtIndex(1), "Out of range", "CLV_ObjectArray::RemoveObjectAtIndex");
  EXPECT_EQ(array.Count(), 1u);
}

TEST(ObjectArray, CopyFromOutOfRangeKeepsTheTargetsElements) {
  CLV_Array<CLV_String> source, target;
  for (const char* t : {"a", "b", "c", "d"}) source.AddObject(std::make_unique<CLV_String>(t));
  target.AddObject(std::make_unique<CLV_String>("kept"));
  // Start 2 with count 3 would need index 4 of a four-element source, so it throws and target
  // keeps only "kept".
  EXPECT_LV_THROW(target.CopyFrom(source, 2, 3), "Out of range", "CLV_ObjectArray::CopyFrom");
  ASSERT_EQ(target.Count(), 1u);
  EXPECT_EQ(target[0]->ToStdString(), "kept");

  // The valid copy replaces target's contents with "b" and "c"; each copied object is now retained
  // by both arrays.
  target.CopyFrom(source, 1, 2);
  ASSERT_EQ(target.Count(), 2u);
  EXPECT_EQ(target[0]->ToStdString(), "b");
  EXPECT_EQ(target[1]->RetainCount(), 2);

  // The copy constructor shares the same objects, shown by the equal pointers.
  CLV_Array<CLV_String> copy(source);
  EXPECT_EQ(copy.Count(), 4u);
  EXPECT_EQ(copy[3], source[3]);
}

TEST(ObjectArray, SearchAndFilter) {
  CLV_Array<CLV_String> array;
  CLV_StringComparator exact;
  CLV_StringComparatorCaseInsensitive folded;
  EXPECT_EQ(array.IndexOfObject(CLV_String("a"), exact), -1);
  EXPECT_FALSE(array.ContainsObject(CLV_String("a"), exact));
  for (const char* t : {"Dog", "cat", "dog", "DOG"}) array.AddObject(std::make_unique<CLV_String>(t));
  // Exact matching skips "Dog" and finds index 2; case folding stops at "Dog", index 0.
  EXPECT_EQ(array.IndexOfObject(CLV_String("dog"), exact), 2);
  EXPECT_EQ(array.IndexOfObject(CLV_String("dog"), folded), 0);
  // With false, all three case-insensitive matches come back in original order, ending with "DOG";
  // with true, one element is returned.
  auto all = array.FilteredArray(CLV_String("dog"), folded, false);
  ASSERT_EQ(all->Count(), 3u);
  EXPECT_EQ((*all)[2]->ToStdString(), "DOG");
  EXPECT_EQ(array.FilteredArray(CLV_String("dog"), folded, true)->Count(), 1u);

  // Matches by identity only: the element itself is found at 3, but an equal fresh string is not.
  CLV_AddressComparator identity;
  EXPECT_EQ(array.IndexOfObject(*array[3], identity), 3);
  EXPECT_EQ(array.IndexOfObject(CLV_String("DOG"), identity), -1);
}

TEST(ObjectArray, MergeSortIsStable) {
  int destroyed = 0;
  CLV_Array<Tracked> array;
  // Many equal keys, tagged with their original position.
  const int keys[] = {3, 1, 2, 3, 1, 2, 3, 1, 2, 0, 3, 3, 1, 0, 2, 2, 1};
  int position = 0;
  for (int key : keys) {
    auto* t = array.AddObject(std::make_unique<Tracked>(key, &destroyed));
    t->tag_ = position++;
  }
  // With many repeated keys, any two neighbours with equal keys must still have ascending tags,
  // which only a stable sort guarantees.
  array.SortUsingComparator(CLV_ObjectComparator());
  for (uint32_t i = 1; i < array.Count(); ++i) {
    const Tracked* a = array[i - 1];
    const Tracked* b = array[i];
    ASSERT_LE(a->key_, b->key_);
    if (a->key_ == b->key_) {
      EXPECT_LT(a->tag_, b->tag_) << "equal keys changed order at " << i;
    }
  }
  EXPECT_EQ(array[0]->RetainCount(), 1);
}

TEST(ObjectArray, JoinedByString) {
  struct Case {
    std::vector<const char*> items;
    const char* joined;
  } cases[] = {{{"a", "b", "c"}, "a, b, c"}, {{"solo"}, "solo"}, {{}, ""}};
  // The separator goes only between items: three give "a, b, c", one gives no separator, none give
  // an empty string.
  for (const auto& c : cases) {
    CLV_Array<CLV_String> array;
    for (const char* t : c.items) array.AddObject(std::make_unique<CLV_String>(t));
    EXPECT_EQ(array.ComponentsJoinedByString(CLV_String(", ")).ToStdString(), c.joined);
  }
  CLV_Array<CLV_Value<int>> numbers;
  numbers.AddObject(std::make_unique<CLV_Value<int>>(-4));
  numbers.AddObject(std::make_unique<CLV_Value<int>>(17));
  EXPECT_EQ(numbers.ComponentsJoinedByString(CLV_String("+")).ToStdString(), "-4+17");
}

TEST(ObjectArray, RefHandleOwnsLikeAContainer) {
  int destroyed = 0;
  {
    // The handle holds one retain and the array a second; leaving the scope drops both, so the
    // object is destroyed exactly once.
    CLV_Ref<Tracked> ref = LVMakeRef<Tracked>(5, &destroyed);
    CLV_Array<Tracked> array;
    array.AddObject(ref.Get());
    EXPECT_EQ(ref->RetainCount(), 2);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
