// Memory of the desktop program's save, the former way beside the present one, in one run: for
// 100,000 entries (and 1,000,000 when asked), each measurement in a fresh process that opens the
// wallet file as the desktop opens it (the whole file read, then the document made from it) and
// then saves it to another file:
//   former:   the whole file built in memory (WriteVersion4Contents into a memory stream, which
//             collects chunks and then copies them into one block), then written atomically;
//   streamed: the records written to the file as they are made (SaveWrittenToFile over
//             WriteVersion4ContentsTo, as ClockvalewinDoc::WriteWallet and the command-line tool
//             save), atomically as well.
// Printed: the peak resident memory of the open (the open footprint), the peak of the open and
// the save together, and their ratio (target <= 1.3), with the save's processor time beside the
// pure decryption of the same file.
// Usage: bench_desktop_save [largest]   (default 100000; 1000000 adds the million)

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchDecryption.h"
#include "BenchWallets.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Stream.h"
#include "wallet/CLV_Document.h"

namespace {

long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return -1;
}

// The save the desktop made before it streamed: the file's bytes whole in memory first.
int32_t SaveBuiltInMemory(CLV_Document& wallet, const std::filesystem::path& target) {
  CLV_MemoryBlock bytes;
  CLV_MemoryStream stream(bytes);
  wallet.SetStream(&stream);
  wallet.WriteVersion4Contents();
  wallet.SetStream(nullptr);
  return CLV_PosixSystem::WriteFileAtomically(target, bytes.Bytes(), bytes.Length());
}

int32_t SaveStreamed(CLV_Document& wallet, const std::filesystem::path& target) {
  return SaveWrittenToFile(target, [&wallet](CLV_Stream& out) { wallet.WriteVersion4ContentsTo(out); });
}

// In a fresh process: open as the desktop does, then save one way. Prints "openKB peakKB seconds".
int MeasureOneSave(const char* walletPath, const char* target, bool streamed) {
  auto wallet = std::make_unique<CLV_Document>();
  {
    CLV_MemoryBlock file;
    if (CLV_PosixSystem::ReadWholeFile(walletPath, file) != 0) return 1;
    wallet->SetPassword(CLV_String(lvbench::kPassword));
    if (wallet->ReadFromBlock(file) != 0) return 1;
  }
  wallet->ShowAll();
  const long openPeak = StatusKilobytes("VmHWM:");
  const double start = lvbench::ProcessCpuSeconds();
  const int32_t error = streamed ? SaveStreamed(*wallet, target) : SaveBuiltInMemory(*wallet, target);
  const double seconds = lvbench::ProcessCpuSeconds() - start;
  if (error != 0) return 1;
  std::printf("%ld %ld %.6f\n", openPeak, StatusKilobytes("VmHWM:"), seconds);
  return 0;
}

struct SaveFigures {
  long openKB = 0;
  long peakKB = 0;
  double seconds = 0;
  bool ok = false;
};

SaveFigures RunOneSave(const std::string& walletPath, const std::string& target, bool streamed) {
  SaveFigures figures;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return figures;
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execl("/proc/self/exe", "bench_desktop_save", streamed ? "--streamed" : "--former", walletPath.c_str(),
            target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string output;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::sscanf(output.c_str(), "%ld %ld %lf", &figures.openKB, &figures.peakKB, &figures.seconds) == 3) {
    figures.ok = true;
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (std::string(argv[1]) == "--former" || std::string(argv[1]) == "--streamed"))
    return MeasureOneSave(argv[2], argv[3], std::string(argv[1]) == "--streamed");
  const long largest = argc > 1 ? std::atol(argv[1]) : 100000;
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_desktop_save_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path folder = pattern;
  std::printf("Desktop save, each in a fresh process after the desktop's open; peak resident memory\n");
  std::printf("%-10s %-9s %10s %12s %12s %8s %10s %10s %8s\n", "entries", "save", "file MB", "open MB",
              "open+save MB", "ratio", "save ms", "decrypt ms", "ratio");
  for (long count = 100000; count <= largest; count *= 10) {
    const CLV_MemoryBlock file = lvbench::MakeWallet(static_cast<uint32_t>(count));
    const std::filesystem::path walletPath = folder / "wallet.lockvale4";
    const std::filesystem::path target = folder / "saved.lockvale4";
    if (SaveBytesToFile(walletPath, file.Bytes(), file.Length()) != 0) return 1;
    const double decrypt = lvbench::OpenSslDecryptTime(lvbench::EncryptedParts(file), 3, true);
    for (const bool streamed : {false, true}) {
      // Best of three: another process's load can only add to a run's figures.
      SaveFigures best;
      for (int run = 0; run < 3; ++run) {
        const SaveFigures figures = RunOneSave(walletPath.string(), target.string(), streamed);
        if (!figures.ok) continue;
        if (!best.ok || figures.peakKB < best.peakKB) best = figures;
      }
      if (!best.ok) {
        std::printf("%-10ld %-9s measurement failed\n", count, streamed ? "streamed" : "former");
        continue;
      }
      std::printf("%-10ld %-9s %10.1f %12.1f %12.1f %8.2f %10.1f %10.1f %8.2f\n", count,
                  streamed ? "streamed" : "former", file.Length() / 1e6, best.openKB / 1024.0,
                  best.peakKB / 1024.0, static_cast<double>(best.peakKB) / static_cast<double>(best.openKB),
                  best.seconds * 1000.0, decrypt * 1000.0, best.seconds / decrypt);
    }
  }
  std::printf("(target: open+save <= 1.3 x the open's peak)\n");
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return 0;
}
