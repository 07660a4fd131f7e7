// Speed of the entry merge (CLV_Synchronize) on two copies of one wallet that drifted apart, side
// by side with the described loops (linear scans, tests/core/sync/MergeTranscription.h):
//   1. the merge for 1,000, 2,000, 10,000 and 100,000 entries per side, and the ratio 100,000 /
//      10,000 (target <= 15: n log n growth, where the loops grow like n^2). The ratio is taken
//      with every size starting from memory: a small wallet just read is still in the caches, a
//      large one cannot be, which alone makes a large merge cost more per entry; the ratio with
//      the documents as reading left them is printed beside it.
//   2. the described loops for 1,000, 2,000 and 10,000 entries, each in a child process that is
//      stopped after a time limit (default 120 s)
// The mix: both sides start from one wallet with a deletion history of n/10 UUIDs; on each side
// independently 5% of the entries are edited (new UUID, old UUID in the deletions), 3% deleted
// and 5% added; 0.1% of the shared entries change category on the second side only (two
// versions of one UUID). Both wallets are written under one password and read back kept
// encrypted, as synchronization reads them; only the merge itself is timed (processor time of
// the thread, best of several runs).
// Build in a Release build folder. Usage: bench_merge [limit seconds for the loops] [one size]
// (with a size, only that size is measured, the loops left out: for profiling)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../tests/core/sync/MergeTranscription.h"
#include "runtime/CLV_MemoryBlock.h"
#include "sync/CLV_Synchronize.h"
#include "wallet/CLV_Document.h"

namespace {

// The processor time of this thread: the machine may be shared, and waiting for a processor is
// not the merge's cost.
double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr const char* kPassword = "bench master password";

std::string RandomUUID(std::mt19937& random) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uuid;
  for (int i = 0; i < 36; ++i)
    uuid.push_back((i == 8 || i == 13 || i == 18 || i == 23) ? '-' : kHex[random() % 16]);
  return uuid;
}

struct Entry {
  std::string uuid;
  std::string category;
  std::string title;
};

struct Side {
  std::vector<Entry> entries;
  std::vector<std::string> deletions;
};

// One wallet's drift from the common ancestor.
void Drift(Side& side, std::mt19937& random, int sideNumber, bool changeCategories) {
  std::vector<Entry> drifted;
  for (Entry entry : side.entries) {
    const uint32_t roll = random() % 1000;
    if (roll < 30) {
      side.deletions.push_back(entry.uuid);
      continue;
    }
    if (roll < 80) {
      side.deletions.push_back(entry.uuid);
      entry.uuid = RandomUUID(random);
      entry.title += " (edited on side " + std::to_string(sideNumber) + ")";
    } else if (changeCategories && roll == 999) {
      entry.category = "Moved";
    }
    drifted.push_back(entry);
  }
  const size_t added = side.entries.size() / 20;
  for (size_t i = 0; i < added; ++i)
    drifted.push_back({RandomUUID(random), "New", "new on side " + std::to_string(sideNumber)});
  side.entries = std::move(drifted);
}

CLV_MemoryBlock WriteWallet(const Side& side) {
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  for (const Entry& spec : side.entries) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle, CLV_String(spec.title));
    entry->SetField(kLVFieldUserName, CLV_String("user@example.org"));
    entry->SetField(kLVFieldPassword, CLV_String("Xq7!vR2#pL9@"));
    CLV_PasswordData* added = entry.get();
    document.AddEntry(std::move(entry));
    added->SetUUID(CLV_String(spec.uuid));
    added->SetCategoryText(CLV_String(spec.category));
  }
  for (const std::string& uuid : side.deletions) document.AddDeletion(CLV_String(uuid), 0x1234);
  CLV_MemoryBlock block;
  document.WriteToBlock(block);
  return block;
}

struct WalletPair {
  CLV_MemoryBlock first;
  CLV_MemoryBlock second;
};

WalletPair MakePair(uint32_t n) {
  std::mt19937 random(n);
  static const char* const kCategories[] = {"Bank", "Mail", "Shopping", "Work", "Social", "Travel", ""};
  Side ancestor;
  for (uint32_t i = 0; i < n; ++i)
    ancestor.entries.push_back({RandomUUID(random), kCategories[random() % 7], "entry " + std::to_string(i)});
  for (uint32_t i = 0; i < n / 10; ++i) ancestor.deletions.push_back(RandomUUID(random));
  Side first = ancestor;
  Side second = ancestor;
  Drift(first, random, 1, false);
  Drift(second, random, 2, true);
  return {WriteWallet(first), WriteWallet(second)};
}

void ReadPair(const WalletPair& pair, CLV_Document& first, CLV_Document& second) {
  if (first.ReadFromBlock(pair.first) != 0 || second.ReadFromBlock(pair.second) != 0) {
    std::fprintf(stderr, "wallet read with errors\n");
    std::exit(1);
  }
}

// Pushes everything else out of the processor's caches.
void FlushCaches() {
  static std::vector<uint8_t> buffer(256u << 20);
  for (size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<uint8_t>(buffer[i] + 1);
}

// The best of several merges, each on freshly read documents, in seconds. With fromMemory the
// caches are flushed after reading, so that every size starts with its documents in memory
// (a small wallet would otherwise still be in the caches from reading, a large one cannot be).
double TimeMerge(const WalletPair& pair, int runs, bool described, bool fromMemory = false) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    CLV_Document first(true);
    CLV_Document second(true);
    ReadPair(pair, first, second);
    if (fromMemory) FlushCaches();
    const double start = CpuSeconds();
    if (described) {
      lvtest::TranscribedMerge(first, second, 0);
    } else {
      CLV_Synchronize merge(first, second, CLV_SyncMergeMode::Merge);
    }
    best = std::min(best, CpuSeconds() - start);
  }
  return best;
}

// The described loops in a child process stopped after the limit; negative when it was stopped.
double TimeDescribedWithLimit(const WalletPair& pair, unsigned limitSeconds) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -2;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::alarm(limitSeconds);
    const double seconds = TimeMerge(pair, 1, true);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &seconds, sizeof seconds);
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  double seconds = -1;
  if (::read(pipeEnds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return seconds;
}

// Whether the merge and the described loops leave the same entries and deletions.
bool SameResult(const WalletPair& pair) {
  CLV_Document a1(true), b1(true), a2(true), b2(true);
  ReadPair(pair, a1, b1);
  ReadPair(pair, a2, b2);
  CLV_Synchronize merge(a1, b1, CLV_SyncMergeMode::Merge);
  lvtest::TranscribedMerge(a2, b2, 0);
  CLV_MemoryBlock x1, y1, x2, y2;
  a1.WriteToBlock(x1);
  b1.WriteToBlock(y1);
  a2.WriteToBlock(x2);
  b2.WriteToBlock(y2);
  return x1.Compare(x2) == 0 && y1.Compare(y2) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned limit = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 120;
  if (argc > 2) {
    const auto n = static_cast<uint32_t>(std::atoi(argv[2]));
    const WalletPair pair = MakePair(n);
    std::printf("%u entries per side: merge %.2f ms, from memory %.2f ms\n", n,
                TimeMerge(pair, 10, false) * 1000, TimeMerge(pair, 10, false, true) * 1000);
    return 0;
  }
  std::printf(
      "Entry merge of two drifted wallets (per side: 5%% edited, 3%% deleted, 5%% added;\n"
      "0.1%% category conflicts; deletion history n/10). Processor time, best of 5 runs; the loops\n"
      "as described run once. \"after reading\": the documents as reading left them in the caches;\n"
      "\"from memory\": caches flushed after reading, the same start for every size.\n\n");
  std::printf("%13s %15s %15s %20s %14s\n", "entries/side", "after reading", "from memory", "described loops",
              "entries after");
  std::printf("%13s %15s %15s %20s %14s\n", "", "(ms)", "(ms)", "(ms)", "first/second");

  // Every merge is measured before the loops run: they run in child processes, and a fork
  // leaves the parent's memory to be faulted in again on its next writes.
  struct Row {
    uint32_t n;
    double warm;
    double cold;
    std::string after;
    std::string described = "-";
  };
  std::vector<Row> rows;
  for (const uint32_t n : {1000u, 2000u, 10000u, 100000u}) {
    const WalletPair pair = MakePair(n);
    Row row{n, TimeMerge(pair, 5, false), TimeMerge(pair, 5, false, true), ""};
    CLV_Document first(true);
    CLV_Document second(true);
    ReadPair(pair, first, second);
    CLV_Synchronize merge(first, second, CLV_SyncMergeMode::Merge);
    row.after =
        std::to_string(first.AllEntries().Count()) + "/" + std::to_string(second.AllEntries().Count());
    rows.push_back(row);
  }
  bool same = false;
  for (Row& row : rows) {
    if (row.n > 10000) continue;
    const WalletPair pair = MakePair(row.n);
    if (row.n == 2000) same = SameResult(pair);
    const double seconds = TimeDescribedWithLimit(pair, limit);
    row.described = seconds >= 0 ? std::to_string(static_cast<long>(seconds * 1000 + 0.5))
                                 : "> " + std::to_string(limit * 1000) + " (stopped)";
  }

  double warm10k = 0, warm100k = 0, cold10k = 0, cold100k = 0;
  for (const Row& row : rows) {
    if (row.n == 10000) warm10k = row.warm, cold10k = row.cold;
    if (row.n == 100000) warm100k = row.warm, cold100k = row.cold;
    std::printf("%13u %15.2f %15.2f %20s %14s\n", row.n, row.warm * 1000, row.cold * 1000,
                row.described.c_str(), row.after.c_str());
  }
  std::printf("\nsame result as the described loops (2,000 entries): %s\n", same ? "yes" : "NO");
  std::printf("ratio 100,000 / 10,000 entries, from memory:   %.2f (target <= 15)\n", cold100k / cold10k);
  std::printf("ratio 100,000 / 10,000 entries, after reading: %.2f\n", warm100k / warm10k);
  return 0;
}
