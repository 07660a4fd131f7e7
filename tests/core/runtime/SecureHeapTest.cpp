// Secret memory: the blocks that hold passwords and decrypted entries are locked into RAM where
// the limit allows, left out of core files, and wiped when released; beyond the lock limit the
// program keeps working with unlocked (still excluded) memory.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/CLV_SecureHeap.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"
#include "runtime/CLV_System.h"
#include "support/ProcessMemory.h"

namespace {

bool LockingSucceeds() {
  return lvtest::kMlockIsReal && CLV_SecureHeap::CurrentStatistics().lockFailures == 0;
}

// Sizes on both sides of the pooled limit and of the class steps.
const uint32_t kSizes[] = {1, 20, 240, 245, 1000, 4096, 8180, 8181, 100000, 3 << 20};

TEST(SecureHeap, SecretBlocksAreLockedAndLeftOutOfCoreFiles) {
  for (uint32_t size : kSizes) {
    SCOPED_TRACE(size);
    CLV_MemoryBlock secret(size);
    std::memset(secret.Bytes(), 0x5A, size);
    const lvtest::MemoryRegion region = lvtest::RegionOf(secret.Bytes());
    ASSERT_NE(region.end, 0u);
    EXPECT_TRUE(region.Has("dd")) << "would be written into a core file";
    if (LockingSucceeds()) {
      EXPECT_TRUE(region.Has("lo")) << "could be swapped out";
      EXPECT_EQ(region.lockedKb * 1024, static_cast<long>(region.end - region.start));
    }
  }
  // A string, as a password is held.
  CLV_String password("correct horse battery staple");
  EXPECT_TRUE(lvtest::RegionOf(password.Bytes()).Has("dd"));
}

TEST(SecureHeap, ReleasedSecretsLeaveNoCopyInMemory) {
  // A secret that exists nowhere else: made in a mapping the search leaves out.
  lvtest::OwnMapping original(32);
  CLV_System::RandomBytes(original.Data(), 32);
  for (uint32_t extra : {0u, 9000u, 200000u}) {
    SCOPED_TRACE(extra);
    {
      CLV_MemoryBlock block(32 + extra);
      std::memcpy(block.Bytes() + extra, original.Data(), 32);
      // Growing the block moves it: the old place must be wiped too.
      block.SetLength(block.Length() + 70000);
      lvtest::ScrubStackBelowCaller();
      ASSERT_EQ(lvtest::FindInMemory(original.Data(), 32, {&original}).size(), 1u);
    }
    lvtest::ScrubStackBelowCaller();
    EXPECT_TRUE(lvtest::FindInMemory(original.Data(), 32, {&original}).empty());
  }
}

// A process that ends by wiping the whole heap at once, as the command-line tool ends, leaves no
// secret in memory: neither in blocks still held (a wallet kept open to the end) nor in released
// ones, of any size. Run in a child, which cannot go on after the wipe.
TEST(SecureHeap, WipingEverythingAtTheEndLeavesNoSecretInMemory) {
  lvtest::OwnMapping original(32);
  CLV_System::RandomBytes(original.Data(), 32);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Mappings come and go first: slabs emptied and given back, large blocks cached and evicted,
    // one too large to be cached.
    std::mt19937 random(11);
    {
      std::vector<CLV_MemoryBlock> churn;
      for (int i = 0; i < 3000; ++i) churn.emplace_back(1 + random() % (i % 100 == 0 ? 300000 : 2000));
      churn.emplace_back(5u << 20);
      std::shuffle(churn.begin(), churn.end(), random);
      churn.resize(churn.size() / 3);
    }
    std::vector<CLV_MemoryBlock> held;
    for (uint32_t size : kSizes) {
      held.emplace_back(size + 32);
      std::memcpy(held.back().Bytes() + size, original.Data(), 32);
    }
    {
      CLV_MemoryBlock released(100);
      std::memcpy(released.Bytes(), original.Data(), 32);
    }
    lvtest::ScrubStackBelowCaller();
    if (lvtest::FindInMemory(original.Data(), 32, {&original}).size() != held.size()) ::_exit(2);
    CLV_SecureHeap::WipeEverything();
    lvtest::ScrubStackBelowCaller();
    ::_exit(lvtest::FindInMemory(original.Data(), 32, {&original}).empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "the held copies were not all found before the wipe";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SecureHeap, ReusedAndFreshBlocksAreZeroAndMemoryGoesBackWhenReleased) {
  const size_t before = CLV_SecureHeap::CurrentStatistics().mappedBytes;
  std::mt19937 random(7);
  {
    // Enough blocks of mixed sizes for many slabs, released in random order and allocated again.
    std::vector<std::unique_ptr<CLV_MemoryBlock>> blocks;
    for (int i = 0; i < 20000; ++i) {
      const uint32_t size = 1 + random() % (i % 50 == 0 ? 20000 : 600);
      blocks.push_back(std::make_unique<CLV_MemoryBlock>(size));
      std::memset(blocks.back()->Bytes(), 0xEE, size);
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    blocks.resize(blocks.size() / 2);
    for (int i = 0; i < 10000; ++i) {
      const uint32_t size = 1 + random() % 600;
      auto block = std::make_unique<CLV_MemoryBlock>(size);
      const uint8_t* bytes = block->Bytes();
      ASSERT_TRUE(std::all_of(bytes, bytes + block->Capacity(), [](uint8_t b) { return b == 0; }));
      blocks.push_back(std::move(block));
    }
    EXPECT_GT(CLV_SecureHeap::CurrentStatistics().mappedBytes, before + (4u << 20));
  }
  // A closed wallet gives its memory back: at most one slab per size class stays, and the few
  // large mappings kept for reuse (here of at most 24 KiB).
  EXPECT_LE(CLV_SecureHeap::CurrentStatistics().mappedBytes,
            before + 36 * CLV_SecureHeap::kSlabBytes + 4 * 24 * 1024);
}

TEST(SecureHeap, ThreadsAllocateAndReleaseTogether) {
  std::vector<std::thread> threads;
  std::atomic<int> damaged{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &damaged] {
      std::mt19937 random(t);
      std::vector<CLV_MemoryBlock> blocks;
      for (int i = 0; i < 20000; ++i) {
        if (!blocks.empty() && random() % 3 == 0) {
          const CLV_MemoryBlock& last = blocks.back();
          for (uint32_t k = 0; k < last.Length(); ++k) damaged += last.Bytes()[k] != static_cast<uint8_t>(t);
          blocks.pop_back();
        }
        CLV_MemoryBlock block(1 + random() % 300);
        std::memset(block.Bytes(), t, block.Length());
        blocks.push_back(std::move(block));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(damaged.load(), 0);
}

// A user without the right to lock memory beyond a small limit: blocks still work, and what
// cannot be locked is still left out of core files.
TEST(SecureHeap, BeyondTheLockLimitMemoryStaysUsableAndExcluded) {
  if (!lvtest::kMlockIsReal) GTEST_SKIP() << "mlock does nothing under AddressSanitizer";
  constexpr rlim_t kLimit = 256 * 1024;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit limit { kLimit, kLimit };
    if (::setrlimit(RLIMIT_MEMLOCK, &limit) != 0) ::_exit(10);
    // Root may lock without limit: become the unprivileged user, as a desktop user is.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(11);
    const size_t failuresBefore = CLV_SecureHeap::CurrentStatistics().lockFailures;
    std::vector<CLV_MemoryBlock> blocks;
    for (int i = 0; i < 300; ++i) {
      blocks.emplace_back(static_cast<uint32_t>(i % 10 == 0 ? 50000 : 1 + i * 37 % 8000));
      std::memset(blocks.back().Bytes(), i, blocks.back().Length());
    }
    if (CLV_SecureHeap::CurrentStatistics().lockFailures == failuresBefore)
      ::_exit(12);  // never hit the limit
    bool sawUnlocked = false;
    long lockedKb = 0;
    for (const lvtest::MemoryRegion& region : lvtest::Regions()) lockedKb += region.lockedKb;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const lvtest::MemoryRegion region = lvtest::RegionOf(blocks[i].Bytes());
      if (!region.Has("dd")) ::_exit(13);
      sawUnlocked |= !region.Has("lo");
      for (uint32_t k = 0; k < blocks[i].Length(); ++k)
        if (blocks[i].Bytes()[k] != static_cast<uint8_t>(i)) ::_exit(14);
    }
    if (!sawUnlocked) ::_exit(15);
    if (lockedKb * 1024 > static_cast<long>(kLimit)) ::_exit(16);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
