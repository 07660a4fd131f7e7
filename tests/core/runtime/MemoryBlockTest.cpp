/*
 * Checks the guarded allocator and the byte block built on it. Each allocation carries a size word
 * and a beginning guard before the data and an ending guard after it. The block keeps the bytes
 * past its length zeroed, grows its capacity to the needed length plus a step of 16, then 64, then
 * 256, and reports guard damage at its next resize. The remaining tests pin the block's
 * comparison, its 16-bit checksum against a plain word-by-word reference, range-checked indexing,
 * the typed item view, and appends whose source lies in the block itself.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_System.h"
#include "support/ExceptionMatchers.h"

namespace {

// True when every byte between the length and the capacity is zero.
bool TailIsZero(const CLV_MemoryBlock& block) {
  for (uint32_t i = block.Length(); i < block.Capacity(); ++i)
    if (block.Bytes()[i] != 0) return false;
  return true;
}

TEST(GuardedAllocator, LayoutAndGuards) {
  auto* p = static_cast<uint8_t*>(CLV_System::Allocate(5));
  uint32_t size, guard;
  // The eight bytes before the data hold the stored size and the beginning guard; 17 is 8 header
  // bytes, 5 data bytes and the 4-byte ending guard.
  std::memcpy(&size, p - 8, 4);
  std::memcpy(&guard, p - 4, 4);
  EXPECT_EQ(size, 17u);
  EXPECT_EQ(guard, 0x11223344u);
  // These byte orders hold on a little-endian machine: the beginning guard is stored as a native
  // word, while the ending guard's bytes lie in the order 11 22 33 44.
  const uint8_t bytesInMemory[4] = {0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::memcmp(p - 4, bytesInMemory, 4), 0);
  const uint8_t ending[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::memcmp(p + 5, ending, 4), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], 0);
  CLV_System::CheckGuards(p);
  CLV_System::Free(p);

  // A zero-byte request still returns guarded storage, and both CheckGuards and Free accept null.
  void* empty = CLV_System::Allocate(0);
  ASSERT_NE(empty, nullptr);
  CLV_System::CheckGuards(empty);
  CLV_System::Free(empty);
  CLV_System::CheckGuards(nullptr);
  CLV_System::Free(nullptr);
}

TEST(GuardedAllocator, DamagedGuardsAreReported) {
  auto* p = static_cast<uint8_t*>(CLV_System::Allocate(8));
  // Each damaged guard is flipped back before the next check, so Free sees intact guards.
  p[8] ^= 0xFF;
  EXPECT_LV_THROW(CLV_System::CheckGuards(p), "Bad ending guard.", "CheckGuards");
  p[8] ^= 0xFF;
  p[-1] ^= 0x01;
  EXPECT_LV_THROW(CLV_System::CheckGuards(p), "Bad beginning guard.", "CheckGuards");
  p[-1] ^= 0x01;
  CLV_System::Free(p);
}

TEST(MemoryBlock, WriteJustPastTheEndIsCaughtAtTheNextResize) {
  CLV_MemoryBlock block(static_cast<uint32_t>(0));
  // A zero-length block has capacity 16, so this index is the first ending-guard byte; SetLength
  // checks the guards before growing, and restoring 0x11 lets the block be released normally.
  block.Bytes()[block.Capacity()] = 0x55;  // the first ending-guard byte
  EXPECT_LV_THROW(block.SetLength(100), "Bad ending guard.", "CheckGuards");
  block.Bytes()[block.Capacity()] = 0x11;
}

TEST(MemoryBlock, ConstructionStates) {
  CLV_MemoryBlock none;
  EXPECT_EQ(none.Bytes(), nullptr);
  EXPECT_TRUE(none.IsEmpty());
  CLV_MemoryBlock zeroSized(static_cast<uint32_t>(0));
  EXPECT_TRUE(zeroSized.IsEmpty());
  // A zero-length block gets capacity 0 + 16; copying three bytes gives 3 + 16 = 19.
  EXPECT_EQ(zeroSized.Capacity(), 16u);
  EXPECT_TRUE(TailIsZero(zeroSized));
  CLV_MemoryBlock copied("abc", 3);
  EXPECT_EQ(copied.Capacity(), 19u);
  EXPECT_EQ(copied.AsStringView(), "abc");
  CLV_MemoryBlock nothing("abc", 0);
  EXPECT_EQ(nothing.Bytes(), nullptr);
}

TEST(MemoryBlock, GrowthStepsAreSixteenSixtyFourThenTwoHundredFiftySix) {
  CLV_MemoryBlock block;
  std::vector<uint32_t> reallocatedAt;
  uint32_t capacity = 0;
  for (uint32_t n = 1; n <= 83 + 257 * 2; ++n) {
    block.AppendByte(static_cast<uint8_t>(n));
    if (block.Capacity() != capacity) {
      reallocatedAt.push_back(n);
      capacity = block.Capacity();
    }
  }
  // Each reallocation sets the capacity to the needed length plus the current step: append 1 gives
  // 1 + 16 = 17, append 18 gives 18 + 64 = 82, append 83 gives 83 + 256 = 339, then 340 + 256 =
  // 596 and 597 + 256 = 853.
  EXPECT_EQ(reallocatedAt, (std::vector<uint32_t>{1, 18, 83, 340, 597}));
  EXPECT_EQ(block.Capacity(), 597u + 256u);
  for (uint32_t i = 0; i < block.Length(); ++i) ASSERT_EQ(block.Bytes()[i], static_cast<uint8_t>(i + 1));
  EXPECT_TRUE(TailIsZero(block));
}

TEST(MemoryBlock, ShrinkWipesAndRegrowthShowsZeros) {
  CLV_MemoryBlock block("0123456789", 10);
  const uint8_t* storage = block.Bytes();
  // Shrinking keeps the storage and zeroes the bytes past the new length, so growing back within
  // capacity shows zeros, not the old digits.
  block.SetLength(4);
  EXPECT_EQ(block.Bytes(), storage);  // no reallocation
  EXPECT_TRUE(TailIsZero(block));
  block.SetLength(10);
  for (uint32_t i = 4; i < 10; ++i) EXPECT_EQ(block.ByteAtIndex(i), 0) << i;
  // Length zero frees the storage altogether.
  block.SetLength(0);
  EXPECT_EQ(block.Bytes(), nullptr);
  EXPECT_EQ(block.Capacity(), 0u);
}

TEST(MemoryBlock, AssignCopiesTheZeroTailAndRestartsGrowth) {
  CLV_MemoryBlock source;
  for (int i = 0; i < 20; ++i) source.AppendByte('x');  // growth is now 64
  CLV_MemoryBlock copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Length(), 20u);
  EXPECT_EQ(copy.Capacity(), source.Capacity());
  EXPECT_EQ(copy.Compare(source), 0);
  // The copy's step starts over at 16: source capacity 82, so length 83 gives 83 + 16 = 99.
  copy.SetLength(copy.Capacity() + 1);
  EXPECT_EQ(copy.Capacity(), source.Capacity() + 1 + 16);
}

TEST(MemoryBlock, CompareByLengthThenUnsignedBytes) {
  struct Case {
    std::vector<uint8_t> a, b;
    int sign;
  } cases[] = {
      {{'a', 'b'}, {'b'}, 1},      {{'a'}, {'b'}, -1}, {{0xFF}, {0x01}, 1},
      {{'x', 'y'}, {'x', 'y'}, 0}, {{}, {}, 0},        {{}, {'a'}, -1},
  };
  // Length decides first, so "ab" is greater than "b" whatever the bytes; equal lengths compare
  // bytes unsigned, so 0xFF is greater than 0x01.
  for (const auto& c : cases) {
    CLV_MemoryBlock a(c.a.data(), static_cast<uint32_t>(c.a.size()));
    CLV_MemoryBlock b(c.b.data(), static_cast<uint32_t>(c.b.size()));
    const int32_t result = a.Compare(b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
  CLV_MemoryBlock ab("ab", 2), b("b", 1);
  EXPECT_EQ(ab.Compare(b), 1);
}

TEST(MemoryBlock, Checksum16) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t sum;
  } cases[] = {
      {{0x01, 0x02, 0x03}, 0x0102},       {{0xFF, 0xFF, 0x00, 0x01}, 0x0001}, {{0x7F}, 0}, {{}, 0},
      {{0x12, 0x34, 0x56, 0x78}, 0x68AC},
  };
  // Big-endian 16-bit words are summed, a final odd byte is ignored and the carry is folded back
  // in: 0xFFFF + 0x0001 = 0x10000 folds to 0x0001, and {0x7F} has no full word, so it sums to 0.
  for (const auto& c : cases) {
    CLV_MemoryBlock block(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(block.Checksum16(), c.sum);
  }
}

// Blocks of every length up to past several rounds of the eight-byte sum, and long ones whose
// sum wraps 32 bits, give the word-by-word sum: all bytes 0xFF (the largest byte sums), random
// bytes, odd lengths and any start in memory.
TEST(MemoryBlock, Checksum16IsTheWordByWordSumAtAnyLength) {
  const auto wordByWord = [](const uint8_t* bytes, size_t length) {
    uint32_t sum = 0;
    // The reference adds into 32 bits, letting the sum wrap, and folds carries only at the end;
    // the block must match that exactly.
    for (size_t w = 0; w + 1 < length; w += 2) sum += (static_cast<uint32_t>(bytes[w]) << 8) | bytes[w + 1];
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
  };
  // A fixed seed gives the same random bytes on every run.
  std::mt19937 random(3);
  std::vector<uint8_t> ones(140000, 0xFF);
  std::vector<uint8_t> noise(140000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  for (const std::vector<uint8_t>* bytes : {&ones, &noise}) {
    // Every length through 80, then steps of 37 up to 4200, each from an even and an odd start.
    for (size_t length = 0; length <= 4200; length += (length < 80 ? 1 : 37)) {
      for (size_t start : {size_t{0}, size_t{3}}) {
        CLV_MemoryBlock block(bytes->data() + start, static_cast<uint32_t>(length));
        ASSERT_EQ(block.Checksum16(), wordByWord(bytes->data() + start, length))
            << length << " from " << start;
      }
    }
    // 0xFFFF words wrap the 32-bit sum past 65,537 of them.
    const size_t wraps = 2 * 66000;
    // 132000 bytes are 66000 words of 0xFFFF, whose sum passes 2^32 - 1 and wraps.
    CLV_MemoryBlock block(bytes->data(), static_cast<uint32_t>(wraps));
    EXPECT_EQ(block.Checksum16(), wordByWord(bytes->data(), wraps));
  }
}

TEST(MemoryBlock, IndexedAccessErrors) {
  CLV_MemoryBlock block("abc", 3);
  EXPECT_LV_THROW(block.ByteAtIndex(3), "out of range", "CLV_MemoryBlock::ByteAtIndex");
  EXPECT_LV_THROW(block.SetByteAtIndex('z', 3), "out of range", "CLV_MemoryBlock::SetByteAtIndex");
  block.SetByteAtIndex('z', 2);
  EXPECT_EQ(block.AsStringView(), "abz");

  // Three bytes make one 16-bit item; the odd byte is no item.
  CLV_PodBlock<uint16_t> units("abc", 3);
  EXPECT_EQ(units.ItemCount(), 1u);
  EXPECT_NO_THROW(units.ItemAtIndex(0));
  // The message names the instantiated template, with uint16_t spelled unsigned short.
  EXPECT_LV_THROW(units.ItemAtIndex(1), "Out of range", "CLV_PodBlock<unsigned short>::ItemAtIndex");
  CLV_PodBlock<CLV_Range> ranges;
  ranges.AppendItem({3, 4});
  EXPECT_EQ(ranges.ItemAtIndex(0), (CLV_Range{3, 4}));
  // A default range reports not found, and its location is the largest 32-bit signed value.
  EXPECT_FALSE(CLV_Range{}.Found());
  EXPECT_EQ(CLV_Range{}.location, 2147483647u);
}

TEST(MemoryBlock, AppendingFromItselfSurvivesReallocation) {
  CLV_MemoryBlock block("abcdefghijklmnop", 16);
  block.SetLength(block.Capacity());  // full: the next append reallocates
  block.SetLength(16);
  // Each append copies the block's own bytes, doubling 16 to 32, 64 and 128; when an append
  // reallocates, its source still points into the old storage, so the copy must not lose those
  // bytes.
  for (int i = 0; i < 3; ++i) block.AppendBytes(block.Bytes(), block.Length());
  EXPECT_EQ(block.Length(), 128u);
  EXPECT_EQ(block.AsStringView().substr(112), "abcdefghijklmnop");
}

}  // namespace
