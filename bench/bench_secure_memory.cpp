// What locking secret memory costs, measured side by side in one run:
//   1. resident memory per entry of an open wallet of 100,000 entries, opened as the command-line
//      tool opens it and as the desktop program's document does, with the secure heap's locking
//      off and on (each in a fresh process, so that one measurement never hides another)
//   2. the time of those opens, locking off and on
//   3. allocating and releasing blocks of wallet-like sizes: the secure heap against the C
//      runtime's calloc/free with the same wiping the core did before it had a heap of its own
// Build in a Release build folder. Usage: bench_secure_memory [entries]   (default 100000)

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchWallets.h"
#include "platform/CLV_PosixSystem.h"
#include "platform/CLV_SecureHeap.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"
#include "wallet/CLV_Document.h"

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status, in kB.
long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

struct Measurement {
  double residentPerEntry = 0;  // bytes
  double lockedPerEntry = 0;    // bytes
  double seconds = 0;
  bool ok = false;
};

// The command-line tool: the file's bytes stay in memory while the command runs (a save compares
// them with the file on disk), the document gets the password, reads, shows and sorts.
bool OpenAsTheTool(const std::filesystem::path& path, uint32_t entries, CLV_MemoryBlock& fileBytes,
                   std::unique_ptr<CLV_Document>& document) {
  if (CLV_PosixSystem::ReadWholeFile(path, fileBytes) != 0) return false;
  document = std::make_unique<CLV_Document>(false);
  document->SetPassword(CLV_String(lvbench::kPassword));
  CLV_MemoryStream stream(fileBytes);
  document->SetStream(&stream);
  document->SetPath(CLV_String(path.string()));
  const int32_t errors = document->ReadVersion4FileContents(kLVAskStoredPassword);
  document->SetStream(nullptr);
  document->ShowAll();
  document->SortEntries();
  return errors == 0 && document->AllEntries().Count() == entries;
}

// The desktop program's document: the archive's bytes are released once read, the password comes
// from the prompt (here a callback that answers it).
bool OpenAsTheDesktop(const std::filesystem::path& path, uint32_t entries, CLV_Ref<CLV_Document>& wallet) {
  CLV_System::SetAskPasswordCallback([](CLV_String& password, CLV_Document*) {
    password.SetUtf8(lvbench::kPassword);
    return true;
  });
  CLV_MemoryBlock archive;
  if (CLV_PosixSystem::ReadWholeFile(path, archive) != 0) return false;
  wallet = LVMakeRef<CLV_Document>(false);
  CLV_MemoryStream stream(archive);
  wallet->SetStream(&stream);
  wallet->SetPath(CLV_String(path.string()));
  const int32_t errors = wallet->ReadVersion4FileContents(kLVAskInteractive);
  wallet->SetStream(nullptr);
  return errors == 0 && wallet->AllEntries().Count() == entries;
}

// Runs in a fresh process: opens the wallet one way with locking on or off and prints what it
// took ("resident locked seconds", bytes per entry).
int Measure(const std::string& how, bool locking, const char* path, uint32_t entries) {
  CLV_SecureHeap::SetLocking(locking);
  const long before = StatusKilobytes("VmRSS:");
  const long lockedBefore = StatusKilobytes("VmLck:");
  const auto start = Clock::now();
  CLV_MemoryBlock fileBytes;
  std::unique_ptr<CLV_Document> toolDocument;
  CLV_Ref<CLV_Document> desktopDocument;
  const bool ok = how == "tool" ? OpenAsTheTool(path, entries, fileBytes, toolDocument)
                                : OpenAsTheDesktop(path, entries, desktopDocument);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ok) return 1;
  const long after = StatusKilobytes("VmRSS:");
  const long lockedAfter = StatusKilobytes("VmLck:");
  std::printf("%.1f %.1f %.4f\n", (after - before) * 1024.0 / entries,
              (lockedAfter - lockedBefore) * 1024.0 / entries, seconds);
  return 0;
}

Measurement MeasureInChild(const std::string& how, bool locking, const std::string& path, uint32_t entries) {
  Measurement result;
  int output[2];
  if (::pipe(output) != 0) return result;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    const std::string count = std::to_string(entries);
    ::execl("/proc/self/exe", "bench_secure_memory", "--measure", how.c_str(), locking ? "on" : "off",
            path.c_str(), count.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  char text[256] = {};
  size_t got = 0;
  for (ssize_t n; (n = ::read(output[0], text + got, sizeof text - 1 - got)) > 0;)
    got += static_cast<size_t>(n);
  ::close(output[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              std::sscanf(text, "%lf %lf %lf", &result.residentPerEntry, &result.lockedPerEntry,
                          &result.seconds) == 3;
  return result;
}

// Allocating and releasing blocks of the sizes an open wallet holds (mostly short strings, some
// records and arrays), many live at once, in random order.
template <class Allocate, class Release>
double ChurnTime(const std::vector<size_t>& sizes, Allocate allocate, Release release) {
  struct Live {
    void* p = nullptr;
    size_t n = 0;
  };
  std::vector<Live> live(sizes.size() / 4);
  std::mt19937 random(3);
  const auto start = Clock::now();
  for (size_t n : sizes) {
    Live& slot = live[random() % live.size()];
    if (slot.p != nullptr) release(slot.p, slot.n);
    slot = {allocate(n), n};
    static_cast<uint8_t*>(slot.p)[0] = 1;
  }
  for (Live& slot : live) {
    if (slot.p != nullptr) release(slot.p, slot.n);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// 3.
int AllocationSpeed() {
  // 3. Allocation speed: short strings and records only, then with 1% of larger blocks (arrays,
  // long notes, file contents) among them.
  for (const bool withLarge : {false, true}) {
    std::vector<size_t> sizes(4000000);
    std::mt19937 random(5);
    for (size_t& size : sizes) {
      const uint32_t kind = random() % 100;
      size = kind < 85                   ? 12 + 16 + random() % 64
             : (kind < 99 || !withLarge) ? 12 + 64 + random() % 1000
                                         : 12 + random() % 40000;
    }
    double heap[2];
    for (int locking = 0; locking < 2; ++locking) {
      CLV_SecureHeap::SetLocking(locking == 1);
      heap[locking] = ChurnTime(
          sizes, [](size_t n) { return CLV_SecureHeap::Allocate(n); },
          [](void* p, size_t) { CLV_SecureHeap::Release(p); });
    }
    const double runtime = ChurnTime(
        sizes, [](size_t n) { return std::calloc(1, n); },
        [](void* p, size_t n) {
          ::explicit_bzero(p, n);
          std::free(p);
        });
    std::printf(
        "3. %zu allocations and releases, %s: calloc/wipe/free %.3f s; secure heap locking off %.3f s "
        "(ratio %.2f), locking on %.3f s (ratio %.2f)\n",
        sizes.size(), withLarge ? "1% up to 40 KB" : "up to 1 KB", runtime, heap[0], heap[0] / runtime,
        heap[1], heap[1] / runtime);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--allocation-only") return AllocationSpeed();
  if (argc == 6 && std::string(argv[1]) == "--measure") {
    return Measure(argv[2], std::string(argv[3]) == "on", argv[4], static_cast<uint32_t>(std::atol(argv[5])));
  }
  const uint32_t entries = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 100000;

  const CLV_MemoryBlock file = lvbench::MakeWallet(entries);
  std::string path = (std::filesystem::temp_directory_path() / "bench_secure_memory_XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return 1;
  ::close(fd);
  if (SaveBytesToFile(path, file.Bytes(), file.Length()) != 0) return 1;
  std::printf(
      "Wallet of %u entries, %.1f MB. RLIMIT_MEMLOCK applies unless the process may lock freely (root).\n",
      entries, file.Length() / 1e6);

  std::printf("1./2. Open wallet, per entry: resident bytes, locked bytes, open time\n");
  std::printf("   %-28s %14s %14s %14s %14s\n", "", "locking off", "locking on", "ratio on/off", "");
  for (const char* how : {"tool", "desktop"}) {
    const Measurement off = MeasureInChild(how, false, path, entries);
    const Measurement on = MeasureInChild(how, true, path, entries);
    if (!off.ok || !on.ok) {
      std::printf("   %s: measurement failed\n", how);
      continue;
    }
    const std::string name = std::string(how) == "tool" ? "command-line tool" : "desktop document";
    std::printf("   %-28s %12.0f B %12.0f B %14.2f\n", (name + ", resident").c_str(), off.residentPerEntry,
                on.residentPerEntry, on.residentPerEntry / off.residentPerEntry);
    std::printf("   %-28s %12.0f B %12.0f B\n", (name + ", locked").c_str(), off.lockedPerEntry,
                on.lockedPerEntry);
    std::printf("   %-28s %12.3f s %12.3f s %14.2f\n", (name + ", open time").c_str(), off.seconds,
                on.seconds, on.seconds / off.seconds);
  }
  ::unlink(path.c_str());

  return AllocationSpeed();
}
