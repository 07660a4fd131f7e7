// Opening a wallet as the programs open it, measured side by side with the pure decryption of the
// same file in one run, for 10,000, 100,000 and 1,000,000 entries, each stored in Lockvale's
// order (by title, as a save leaves it) and shuffled ("other": a foreign program's order):
//   1. pure decryption: OpenSSL's Blowfish decrypting every encrypted part of the file;
//   2. the command-line tool's open in the core: read, ShowAll and the sort the tool makes
//      (CLV_Document::SortEntries), from the file's bytes in memory; ratio to 1 (target <= 3);
//   2b. the same with the comparators' two merge sorts in place of SortEntries, the way the tool
//      sorted before the sort on keys and the check for a list in order, for comparison;
//   3. `lockvale-cli ls WALLET --password-stdin` as the user runs it, a process of its own with its
//      output thrown away (start, file read, open, sort and the printed list); ratio to 1;
//   4. the desktop program's open: read (copying the entries' folded search texts as it goes),
//      ShowAll, the category list, and the entry list (CLVTreeView::RebuildList with its sort,
//      offscreen, and the first paint); ratio to 1 (target <= 3); 4b. its parts in its fastest
//      run, and beside the read the same read without the copy;
//   5. growth of 2, 3 and 4 from 10,000 to 100,000 and from 100,000 to 1,000,000 entries
//      (target <= 11); 5b. the growth of each part of 4;
//   6. memory per entry after the core open with its sort, in a fresh process: resident and peak;
//   7. the category list (which the desktop builds on open) when every entry has a category of
//      its own, for 10,000 and 100,000 entries, and its growth (target <= 11).
// Times are processor time (this process's, or the tool's as its parent sees it), so that other
// work on a shared machine does not count; best of several runs (one for a million). Build in a
// Release build folder.
// Usage: bench_open [largest]   (default 100000; 1000000 adds the million, about two minutes in all)
//        bench_open --write FOLDER ENTRIES   (writes the two wallets of that size, for a profiler)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDecryption.h"
#include "BenchWallets.h"
#include "runtime/CLV_Stream.h"
#include "wallet/CLV_Categories.h"
#include "wallet/CLV_Document.h"

#ifdef LV_BENCH_DESKTOP
#include <QApplication>

#include "ui/CLVTreeView.h"
#endif

extern char** environ;

namespace {

using lvbench::kPassword;
using Clock = std::chrono::steady_clock;

// The two files of one size: stored by title (as a save leaves them) and shuffled ("other"),
// both with the sort setting title ascending.
struct WalletFiles {
  CLV_MemoryBlock ours;
  CLV_MemoryBlock other;
};

WalletFiles MakeWalletFiles(uint32_t n) {
  std::mt19937 random(n);
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  static const char* const kCategories[] = {"Bank",   "Mail",   "Shopping", "Work",
                                            "Social", "Travel", "Games",    ""};
  static const char* const kWords[] = {"mail", "Bank", "shop", "Forum", "cloud", "News", "games", "travel"};
  for (uint32_t i = 0; i < n; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>();
    const std::string id = std::to_string(random() % (n * 4 + 1));
    entry->SetField(kLVFieldTitle, CLV_String(std::string(kWords[random() % 8]) + " " + id + " " +
                                              lvbench::RandomText(random, 6)));
    entry->SetField(kLVFieldCategory, CLV_String(kCategories[i % 8]));
    entry->SetField(kLVFieldURL, CLV_String("https://www.site" + id + ".example.com/login"));
    entry->SetField(kLVFieldUserName, CLV_String("user" + id + "@mail.example.org"));
    entry->SetField(kLVFieldPassword, CLV_String(lvbench::RandomText(random, 16)));
    entry->SetField(kLVFieldNotes,
                    CLV_String("Security question: first pet? " + lvbench::RandomText(random, 24) + "\nPIN " +
                               std::to_string(random() % 10000)));
    document.AddEntry(std::move(entry));
  }
  WalletFiles files;
  // A foreign order: the records shuffled, neither by title nor in the order they were made.
  std::vector<uint32_t> positions(n);
  for (uint32_t i = 0; i < n; ++i) positions[i] = i;
  std::shuffle(positions.begin(), positions.end(), random);
  document.AllEntries().PermuteByPositions(positions);
  document.SetSortSetting(kLVSortTitle, false);
  document.WriteToBlock(files.other);
  document.SortEntries();
  document.WriteToBlock(files.ours);
  return files;
}

std::unique_ptr<CLV_Document> CoreOpen(const CLV_MemoryBlock& file, bool comparatorsOnly = false) {
  auto document = std::make_unique<CLV_Document>();
  document->SetPassword(CLV_String(kPassword));
  if (document->ReadFromBlock(file) != 0) {
    std::fprintf(stderr, "open failed\n");
    std::exit(1);
  }
  document->ShowAll();
  if (comparatorsOnly) {
    document->SortEntriesWithComparators();
  } else {
    document->SortEntries();
  }
  return document;
}

double CoreOpenTime(const CLV_MemoryBlock& file, int runs, bool comparatorsOnly = false) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double start = lvbench::ProcessCpuSeconds();
    std::unique_ptr<CLV_Document> document = CoreOpen(file, comparatorsOnly);
    best = std::min(best, lvbench::ProcessCpuSeconds() - start);
  }
  return best;
}

// The tool beside this benchmark in the build folder.
std::filesystem::path ToolPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path().parent_path() / "cli" / "lockvale-cli";
}

// The processor time of `lockvale-cli ls` (user and system, as the kernel counts it for the
// child), its password on standard input and its output discarded; the exit status is checked.
double ToolListTime(const std::filesystem::path& tool, const std::filesystem::path& wallet, int runs) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    int in[2];
    if (::pipe(in) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string toolText = tool.string();
    const std::string walletText = wallet.string();
    std::vector<char*> argv = {const_cast<char*>(toolText.c_str()), const_cast<char*>("ls"),
                               const_cast<char*>(walletText.c_str()), const_cast<char*>("--password-stdin"),
                               nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, toolText.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    const std::string line = std::string(kPassword) + "\n";
    if (::write(in[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(1);
    ::close(in[1]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "lockvale-cli ls failed\n");
      std::exit(1);
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    best = std::min(best, seconds(usage.ru_utime) + seconds(usage.ru_stime));
  }
  return best;
}

#ifdef LV_BENCH_DESKTOP
// Where the window's open spends its time, from the run that was fastest in all: the read of the
// file, ShowAll with the category list, the entry list rebuilt (with its sort), and the first
// paint. Each part's growth shows which of them grows faster than the entries.
struct DesktopParts {
  double read = 0;
  // The same read without the copy of the entries' folded search texts (best of the runs).
  double readWithoutCopy = 0;
  double categories = 0;
  double list = 0;
  double paint = 0;
};

// What the wallet window does with a file the document has read: all entries shown, the category
// list, the entry list rebuilt (sorting the wallet) and painted.
double DesktopOpenTime(const CLV_MemoryBlock& file, int runs, DesktopParts& parts) {
  double best = 1e30;
  double bestReadWithoutCopy = 1e30;
  for (int i = 0; i < runs; ++i) {
    {
      const double start = lvbench::ProcessCpuSeconds();
      auto plain = std::make_unique<CLV_Document>();
      plain->SetPassword(CLV_String(kPassword));
      if (plain->ReadFromBlock(file) != 0) std::exit(1);
      bestReadWithoutCopy = std::min(bestReadWithoutCopy, lvbench::ProcessCpuSeconds() - start);
    }
    CLVTreeView view;
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    const double start = lvbench::ProcessCpuSeconds();
    auto document = std::make_unique<CLV_Document>();
    // As the window opens a wallet.
    document->SetCopiesSearchTextsOnRead();
    document->SetPassword(CLV_String(kPassword));
    if (document->ReadFromBlock(file) != 0) std::exit(1);
    const double read = lvbench::ProcessCpuSeconds();
    document->ShowAll();
    document->Categories().RebuildCategoryList();
    const double categories = lvbench::ProcessCpuSeconds();
    view.SetDocument(document.get());
    view.RebuildList();
    const double list = lvbench::ProcessCpuSeconds();
    view.viewport()->repaint();
    const double end = lvbench::ProcessCpuSeconds();
    if (end - start < best) {
      best = end - start;
      parts = {read - start, categories - read, list - categories, end - list};
    }
    view.SetDocument(nullptr);
  }
  parts.readWithoutCopy = bestReadWithoutCopy;
  return best;
}
#endif

// A field of /proc/self/status, in kB.
long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return -1;
}

// In a fresh process: the file is loaded, then opened and sorted as the tool does.
int MeasureMemory(const char* path, uint32_t entries) {
  std::unique_ptr<CLV_MemoryStream> stream;
  if (LoadFileIntoStream(path, stream, false) != 0) return 1;
  const long before = StatusKilobytes("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  std::unique_ptr<CLV_Document> document = CoreOpen(stream->Block());
  if (document->AllEntries().Count() != entries) return 1;
  const long peak = StatusKilobytes("VmHWM:");
  const long after = StatusKilobytes("VmRSS:");
  std::printf("6. Memory per entry with %u entries open and sorted: resident %.0f bytes, peak %.0f bytes\n",
              entries, (after - before) * 1024.0 / entries, (peak - before) * 1024.0 / entries);
  return 0;
}

void RunMemoryMeasurement(const std::filesystem::path& path, uint32_t entries) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string count = std::to_string(entries);
    ::execl("/proc/self/exe", "bench_open", "--memory", path.c_str(), count.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::printf("6. memory measurement failed\n");
}

// The measured paths, in the order they are printed.
const std::pair<const char*, const char*> kPaths[] = {{"core", "2. core open + sort"},
                                                      {"merge", "2b. core open + merge sorts"},
                                                      {"tool", "3. lockvale-cli ls "},
                                                      {"desktop", "4. desktop open    "}};

// The category list of n entries that each have a category of their own.
double CategoryListTime(uint32_t n) {
  CLV_Document document;
  for (uint32_t i = 0; i < n; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldCategory,
                    CLV_String((i % 2 == 0 ? "Project " : "Kunde M\xC3\xBCller ") + std::to_string(i)));
    document.AddEntry(std::move(entry));
  }
  return lvbench::BestCpu(3, [&] { document.Categories().RebuildCategoryList(); });
}

struct Figures {
  double decrypt = 0;
  std::map<std::string, double> open;  // by path and order: "core ours", "tool other", ...
#ifdef LV_BENCH_DESKTOP
  std::map<std::string, DesktopParts> desktopParts;  // by order
#endif
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--memory") {
    return MeasureMemory(argv[2], static_cast<uint32_t>(std::atol(argv[3])));
  }
  if (argc == 4 && std::string(argv[1]) == "--write") {
    // The two wallets of one size as files, for a profiler.
    const WalletFiles files = MakeWalletFiles(static_cast<uint32_t>(std::atol(argv[3])));
    const std::filesystem::path folder(argv[2]);
    return SaveBytesToFile(folder / "wallet-ours.lockvale4", files.ours.Bytes(), files.ours.Length()) != 0 ||
           SaveBytesToFile(folder / "wallet-other.lockvale4", files.other.Bytes(), files.other.Length()) != 0;
  }
#ifdef LV_BENCH_DESKTOP
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
#endif
  const uint32_t largest = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 100000;
  const std::filesystem::path tool = ToolPath();
  const bool haveTool = std::filesystem::exists(tool);
  if (!haveTool) std::printf("   (no %s: the tool's own runs are left out)\n", tool.c_str());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("bench_open_" + std::to_string(::getpid()));
  std::filesystem::create_directory(folder);

  std::vector<uint32_t> sizes;
  for (uint32_t n = 10000; n <= largest; n *= 10) sizes.push_back(n);
  std::map<uint32_t, Figures> figures;
  for (const uint32_t n : sizes) {
    const int runs = n >= 1000000 ? 1 : (n >= 100000 ? 3 : 5);
    const auto made = Clock::now();
    WalletFiles files = MakeWalletFiles(n);
    std::printf("   (made the wallets of %u entries, %.1f MB each, in %.1f s)\n", n,
                files.ours.Length() / 1e6, std::chrono::duration<double>(Clock::now() - made).count());
    Figures& f = figures[n];
    f.decrypt = lvbench::OpenSslDecryptTime(lvbench::EncryptedParts(files.ours), runs, true);
    for (const auto& [order, file] :
         {std::pair<std::string, const CLV_MemoryBlock*>{"ours", &files.ours},
          std::pair<std::string, const CLV_MemoryBlock*>{"other", &files.other}}) {
      f.open["core " + order] = CoreOpenTime(*file, runs);
      f.open["merge " + order] = CoreOpenTime(*file, runs, true);
      const std::filesystem::path path = folder / ("wallet-" + order + ".lockvale4");
      if (SaveBytesToFile(path, file->Bytes(), file->Length()) != 0) return 1;
      if (haveTool) f.open["tool " + order] = ToolListTime(tool, path, runs);
#ifdef LV_BENCH_DESKTOP
      f.open["desktop " + order] = DesktopOpenTime(*file, runs, f.desktopParts[order]);
#endif
    }
    std::printf("1. %u entries: pure decryption %.3f s (%.2f us per entry)\n", n, f.decrypt,
                f.decrypt / n * 1e6);
    for (const auto& [name, label] : kPaths) {
      for (const char* order : {"ours", "other"}) {
        const auto found = f.open.find(std::string(name) + " " + order);
        if (found == f.open.end()) continue;
        std::printf("%s, %-5s order: %.3f s, ratio to decryption %.2f (target <= 3)\n", label, order,
                    found->second, found->second / f.decrypt);
      }
    }
#ifdef LV_BENCH_DESKTOP
    for (const auto& [order, parts] : f.desktopParts) {
      std::printf(
          "4b. desktop open's parts, %-5s order: read %.3f s (without the copy of the search texts %.3f s), "
          "ShowAll and categories %.4f s, list %.4f s, paint %.4f s\n",
          order.c_str(), parts.read, parts.readWithoutCopy, parts.categories, parts.list, parts.paint);
    }
#endif
    if (n >= 100000) RunMemoryMeasurement(folder / "wallet-other.lockvale4", n);
    std::error_code ignored;
    std::filesystem::remove(folder / "wallet-ours.lockvale4", ignored);
    std::filesystem::remove(folder / "wallet-other.lockvale4", ignored);
  }
  for (size_t i = 1; i < sizes.size(); ++i) {
    const Figures& small = figures[sizes[i - 1]];
    const Figures& large = figures[sizes[i]];
    std::printf("5. Growth %u -> %u entries: decryption x%.1f", sizes[i - 1], sizes[i],
                large.decrypt / small.decrypt);
    for (const auto& [name, seconds] : large.open)
      std::printf(", %s x%.1f", name.c_str(), seconds / small.open.at(name));
    std::printf(" (target <= 11)\n");
#ifdef LV_BENCH_DESKTOP
    for (const auto& [order, parts] : large.desktopParts) {
      const DesktopParts& before = small.desktopParts.at(order);
      std::printf(
          "5b. Growth of the desktop open's parts, %-5s order: read x%.1f, ShowAll and categories x%.1f, "
          "list x%.1f, paint x%.1f\n",
          order.c_str(), parts.read / before.read, parts.categories / before.categories,
          parts.list / before.list, parts.paint / before.paint);
    }
#endif
  }
  const double categoriesSmall = CategoryListTime(10000);
  const double categoriesLarge = CategoryListTime(100000);
  std::printf(
      "7. Category list of distinct names: 10000 entries %.4f s, 100000 entries %.4f s, growth x%.1f (target "
      "<= 11)\n",
      categoriesSmall, categoriesLarge, categoriesLarge / categoriesSmall);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
