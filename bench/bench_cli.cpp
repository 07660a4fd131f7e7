// The command-line tool's commands as the user runs them, each a process of its own with its output
// thrown away, measured side by side in one run with the pure decryption of the same wallet
// (OpenSSL's Blowfish decrypting every encrypted part of the file), for 10,000 and 100,000 entries
// (and 1,000,000 when asked):
//   1. processor time of ls, ls --json, search --json, show --json, export-text, export-csv,
//      export-html (one page) and add (a save); ratio to the decryption (target <= 3 for the
//      listings and exports);
//   1b. the listings and the text and CSV exports of the same entries stored in a shuffled order
//      (a foreign program's order), which the tool sorts back: their passes over the entries then
//      visit memory at random; ratio to the same decryption (target <= 3);
//   2. growth of each from 10,000 to 100,000 entries (and on to 1,000,000) (target <= 11);
//   3. peak resident memory of each (the kernel's maximum for the child); add's peak divided by
//      ls's (target <= 1.3: a save streams);
//   4. add on a wallet of 100 entries and 10,000 / 30,000 / 100,000 / 300,000 deletions, and the
//      growth per step (linear: about the step in deletions, x3.3 or x3).
//   5. a small wallet (1,000 entries), where starting the process is most of the work: ls, show,
//      search and add beside the decryption, and the shared libraries each maps (the loader's
//      count), for lockvale-cli and for lockvale-cli-sync, the same tool with the network and
//      keyring libraries linked in, as every command loaded them before sync moved out.
// Times are the tool's processor time as its parent sees it (user and system), best of several
// runs, so that other work on a shared machine does not count. Build in a Release build folder.
// Usage: bench_cli [largest]   (default 100000; 1000000 adds the million, some minutes)
//        bench_cli small       (only 5.)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchDecryption.h"
#include "BenchWallets.h"
#include "runtime/CLV_Stream.h"
#include "wallet/CLV_Deletion.h"
#include "wallet/CLV_Document.h"

extern char** environ;

namespace {

using lvbench::kPassword;
using Clock = std::chrono::steady_clock;

struct Usage {
  double seconds = 1e30;  // best processor time
  long peakKilobytes = 0;
};

// The tool (or its sync helper) beside this benchmark in the build folder.
std::filesystem::path ToolPath(const char* name = "lockvale-cli") {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path().parent_path() / "cli" / name;
}

// One run of the tool with the lines on standard input; its exit status is checked.
Usage RunTool(const std::filesystem::path& tool, const std::vector<std::string>& args,
              const std::string& input, const std::vector<std::string>& extraEnvironment = {}) {
  int in[2];
  if (::pipe(in) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string toolText = tool.string();
  std::vector<char*> argv = {const_cast<char*>(toolText.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
  for (const std::string& variable : extraEnvironment)
    environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, toolText.c_str(), &actions, nullptr, argv.data(), environment.data()) != 0)
    std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::exit(1);
  ::close(in[1]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "lockvale-cli %s failed\n", args.at(0).c_str());
    std::exit(1);
  }
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

// The best of several runs; before each, prepare (when given) restores what the last run changed.
Usage BestRun(int runs, const std::filesystem::path& tool, const std::vector<std::string>& args,
              const std::string& input, const std::function<void()>& prepare = nullptr) {
  Usage best;
  for (int i = 0; i < runs; ++i) {
    if (prepare) prepare();
    const Usage run = RunTool(tool, args, input);
    if (run.seconds < best.seconds) best.seconds = run.seconds;
    best.peakKilobytes = std::max(best.peakKilobytes, run.peakKilobytes);
  }
  return best;
}

// The shared libraries one run of the tool maps: the loader's own account (LD_DEBUG=libs, written
// to a file of its own) names each library once as it calls its initializer.
int LoadedLibraries(const std::filesystem::path& tool, const std::vector<std::string>& args,
                    const std::string& input, const std::filesystem::path& folder) {
  const std::filesystem::path log = folder / "loader";
  RunTool(tool, args, input, {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + log.string()});
  int count = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    if (!file.path().filename().string().starts_with("loader.")) continue;
    std::FILE* text = std::fopen(file.path().c_str(), "r");
    char line[4096];
    while (text != nullptr && std::fgets(line, sizeof line, text) != nullptr) {
      if (std::strstr(line, "calling init:") != nullptr) ++count;
    }
    if (text != nullptr) std::fclose(text);
    std::filesystem::remove(file.path());
  }
  return count;
}

void WriteWallet(const std::filesystem::path& path, const CLV_MemoryBlock& file) {
  if (SaveBytesToFile(path, file.Bytes(), file.Length()) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// A wallet of 100 entries that remembers the given number of deleted entries.
CLV_MemoryBlock WalletWithDeletions(uint32_t deletions) {
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  if (document.ReadFromBlock(lvbench::MakeWallet(100)) != 0) std::exit(1);
  for (uint32_t i = 0; i < deletions; ++i) {
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "%08X-0000-4000-8000-%012X", i, i * 7u);
    document.Deletions().AddObject(
        std::make_unique<CLV_Deletion>(CLV_String(uuid), static_cast<uint16_t>(i)));
  }
  CLV_MemoryBlock file;
  document.WriteToBlock(file);
  return file;
}

// The same wallet with its entries stored in a shuffled order.
CLV_MemoryBlock Shuffled(const CLV_MemoryBlock& file, uint32_t seed) {
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  if (document.ReadFromBlock(file) != 0) std::exit(1);
  std::vector<uint32_t> positions(document.AllEntries().Count());
  std::iota(positions.begin(), positions.end(), 0u);
  std::shuffle(positions.begin(), positions.end(), std::mt19937(seed));
  document.AllEntries().PermuteByPositions(positions);
  CLV_MemoryBlock shuffled;
  document.WriteToBlock(shuffled);
  return shuffled;
}

struct Command {
  const char* name;
  std::vector<std::string> args;  // after the command's name; WALLET and OUT are replaced
  bool confirms;                  // asks for the master password a second time
  bool changesWallet;
  bool listing;  // a listing or an export: target <= 3 times the decryption
};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"ls", {"ls", "WALLET"}, false, false, true},
      {"ls --json", {"ls", "WALLET", "--json"}, false, false, true},
      {"search --json", {"search", "WALLET", "site1", "--json"}, false, false, true},
      {"show --json", {"show", "WALLET", "TITLE", "--json"}, false, false, false},
      {"export-text", {"export-text", "WALLET", "OUT", "--overwrite"}, true, false, true},
      {"export-csv", {"export-csv", "WALLET", "OUT", "--overwrite"}, true, false, true},
      {"export-html", {"export-html", "WALLET", "OUT", "--overwrite"}, true, false, true},
      {"add", {"add", "WALLET", "--title", "Added by the benchmark", "--password", "x"}, false, true, false},
  };
  return commands;
}

// An entry in the middle of the wallet, for show.
std::string ShownTitle(const CLV_MemoryBlock& file, uint32_t entries) {
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  if (document.ReadFromBlock(file) != 0) std::exit(1);
  return document.AllEntries().ObjectAtIndex(entries / 2)->Title().ToStdString();
}

// 5. A small wallet: the start of the process, with and without the network and keyring.
void SmallWallet(const std::filesystem::path& tool, const std::filesystem::path& folder,
                 const std::filesystem::path& wallet, const std::string& once) {
  constexpr uint32_t kSmall = 1000;
  constexpr int kRuns = 20;
  const CLV_MemoryBlock file = lvbench::MakeWallet(kSmall);
  const double decrypted = lvbench::OpenSslDecryptTime(lvbench::EncryptedParts(file), kRuns, true);
  WriteWallet(wallet, file);
  const auto restore = [&] { WriteWallet(wallet, file); };
  std::printf("5. %u entries: pure decryption %.4f s\n", kSmall, decrypted);
  const std::filesystem::path helper = ToolPath("lockvale-cli-sync");
  const std::vector<std::pair<const char*, std::vector<std::string>>> small = {
      {"ls", {"ls", wallet.string()}},
      {"show", {"show", wallet.string(), ShownTitle(file, kSmall)}},
      {"search", {"search", wallet.string(), "site1"}},
      {"add", {"add", wallet.string(), "--title", "Added by the benchmark", "--password", "x"}},
  };
  for (const auto& [name, command] : small) {
    std::vector<std::string> args = command;
    args.push_back("--password-stdin");
    const bool changes = std::string_view(name) == "add";
    const auto prepare = changes ? std::function<void()>(restore) : nullptr;
    const Usage tool5 = BestRun(kRuns, tool, args, once, prepare);
    if (changes) restore();
    const int libraries = LoadedLibraries(tool, args, once, folder);
    std::printf("   %-7s lockvale-cli %.4f s (%5.2f x decryption, %2d libraries)", name, tool5.seconds,
                tool5.seconds / decrypted, libraries);
    if (std::filesystem::exists(helper)) {
      const Usage linked = BestRun(kRuns, helper, args, once, prepare);
      if (changes) restore();
      std::printf(", with the network linked in %.4f s (%5.2f x, %2d libraries), %.1fx faster now",
                  linked.seconds, linked.seconds / decrypted, LoadedLibraries(helper, args, once, folder),
                  linked.seconds / tool5.seconds);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool onlySmall = argc > 1 && std::string(argv[1]) == "small";
  const uint32_t largest = argc > 1 && !onlySmall ? static_cast<uint32_t>(std::atol(argv[1])) : 100000;
  const std::filesystem::path tool = ToolPath();
  if (!std::filesystem::exists(tool)) {
    std::fprintf(stderr, "no %s: build the lockvale-cli target first\n", tool.c_str());
    return 1;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("bench_cli_" + std::to_string(::getpid()));
  std::filesystem::create_directory(folder);
  const std::filesystem::path wallet = folder / "wallet.lockvale4";
  const std::filesystem::path out = folder / "export.out";
  const std::string once = std::string(kPassword) + "\n";
  const std::string twice = once + once;
  std::vector<const Command*> commands;
  for (const Command& command : Commands()) commands.push_back(&command);

  if (onlySmall) {
    SmallWallet(tool, folder, wallet, once);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
  }
  std::vector<uint32_t> sizes;
  for (uint32_t n = 10000; n <= largest; n *= 10) sizes.push_back(n);
  std::map<uint32_t, double> decryption;
  std::map<uint32_t, std::map<std::string, Usage>> figures;
  for (const uint32_t n : sizes) {
    const int runs = n >= 1000000 ? 1 : (n >= 100000 ? 3 : 5);
    const auto made = Clock::now();
    const CLV_MemoryBlock file = lvbench::MakeWallet(n);
    std::printf("   (made a wallet of %u entries, %.1f MB, in %.1f s)\n", n, file.Length() / 1e6,
                std::chrono::duration<double>(Clock::now() - made).count());
    decryption[n] = lvbench::OpenSslDecryptTime(lvbench::EncryptedParts(file), runs, true);
    WriteWallet(wallet, file);
    std::string shownTitle;  // an entry in the middle of the wallet, for show
    {
      CLV_Document document;
      document.SetPassword(CLV_String(kPassword));
      if (document.ReadFromBlock(file) != 0) return 1;
      shownTitle = document.AllEntries().ObjectAtIndex(n / 2)->Title().ToStdString();
    }
    std::printf("1. %u entries: pure decryption %.3f s\n", n, decryption[n]);
    for (const Command* command : commands) {
      std::vector<std::string> args = command->args;
      for (std::string& arg : args) {
        if (arg == "WALLET") arg = wallet.string();
        if (arg == "OUT") arg = out.string();
        if (arg == "TITLE") arg = shownTitle;
      }
      args.push_back("--password-stdin");
      const auto restore = [&] { WriteWallet(wallet, file); };
      const Usage usage = BestRun(runs, tool, args, command->confirms ? twice : once,
                                  command->changesWallet ? std::function<void()>(restore) : nullptr);
      figures[n][command->name] = usage;
      std::printf("   %-14s %7.3f s, ratio to decryption %5.2f%s, peak %6.1f MB\n", command->name,
                  usage.seconds, usage.seconds / decryption[n],
                  command->listing ? " (target <= 3)" : "             ", usage.peakKilobytes / 1024.0);
    }
    const CLV_MemoryBlock shuffled = Shuffled(file, n);
    WriteWallet(wallet, shuffled);
    std::printf("1b. %u entries stored in a shuffled order:\n", n);
    for (const Command* command : commands) {
      const std::string_view name = command->name;
      if (!command->listing || name == "export-html") continue;
      std::vector<std::string> args = command->args;
      for (std::string& arg : args) {
        if (arg == "WALLET") arg = wallet.string();
        if (arg == "OUT") arg = out.string();
      }
      args.push_back("--password-stdin");
      const Usage usage = BestRun(runs, tool, args, command->confirms ? twice : once, nullptr);
      std::printf("   %-14s %7.3f s, ratio to decryption %5.2f (target <= 3), peak %6.1f MB\n", command->name,
                  usage.seconds, usage.seconds / decryption[n], usage.peakKilobytes / 1024.0);
    }
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    const double addPeak = static_cast<double>(figures[n]["add"].peakKilobytes);
    std::printf("3. %u entries: peak memory of add / ls: %.2f (target <= 1.3)\n", n,
                addPeak / static_cast<double>(figures[n]["ls"].peakKilobytes));
  }
  for (size_t i = 1; i < sizes.size(); ++i) {
    std::printf("2. Growth %u -> %u entries: decryption x%.1f", sizes[i - 1], sizes[i],
                decryption[sizes[i]] / decryption[sizes[i - 1]]);
    for (const Command* command : commands) {
      std::printf(", %s x%.1f", command->name,
                  figures[sizes[i]][command->name].seconds / figures[sizes[i - 1]][command->name].seconds);
    }
    std::printf(" (target <= 11)\n");
  }

  // 4. Saving with a long deletion list.
  double previous = 0;
  uint32_t previousCount = 0;
  for (const uint32_t deletions : {10000u, 30000u, 100000u, 300000u}) {
    const CLV_MemoryBlock file = WalletWithDeletions(deletions);
    const auto restore = [&] { WriteWallet(wallet, file); };
    const Usage usage =
        BestRun(3, tool, {"add", wallet.string(), "--title", "New", "--password-stdin"}, once, restore);
    std::printf("4. add with %6u deletions: %.3f s", deletions, usage.seconds);
    if (previous > 0) {
      std::printf(", growth x%.1f for x%.1f deletions", usage.seconds / previous,
                  static_cast<double>(deletions) / previousCount);
    }
    std::printf("\n");
    previous = usage.seconds;
    previousCount = deletions;
  }
  SmallWallet(tool, folder, wallet, once);

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
