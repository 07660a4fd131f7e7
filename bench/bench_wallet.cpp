// Speed and memory of the wallet, measured side by side with OpenSSL's Blowfish in one run:
//   1. CLV_BlowFish ECB throughput on 1 MiB, divided by OpenSSL's BF_ecb_encrypt (target >= 0.8)
//   2. opening a wallet of 100,000 entries (read + decrypt every entry), divided by the time
//      OpenSSL needs to decrypt the same encrypted parts (target <= 2.5)
//   3. the same open for 10,000 and 100,000 entries and their ratio (target <= 11)
//   4. peak resident memory per entry with 100,000 entries open
//   5. SearchText over 100,000 entries for a 4-letter text (time per rebuild)
//   6. peak resident memory of reading a file as the command-line tool does (the file, then the
//      document with its password), per byte of the file, each in a fresh process: the wallet of
//      100,000 entries beside hostile files, the small wallet followed by 1,000,000 empty records
//      (8 bytes each) and 1 GiB of zeros (target: a hostile file costs no more per byte than the
//      real wallet)
// Build in a Release build folder. Usage: bench_wallet [entries]   (default 100000)

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BenchDecryption.h"
#include "BenchWallets.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"
#include "wallet/CLV_BlowFish.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_WalletFile.h"

namespace {

using lvbench::Best;
using lvbench::EncryptedParts;
using lvbench::kPassword;
using lvbench::MakeWallet;
using lvbench::OpenSslDecryptTime;
using Clock = std::chrono::steady_clock;

// A field of /proc/self/status, in kB.
long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  }
  return -1;
}

// Starts a new measurement of the peak resident size.
void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The time to read and decrypt the file into a new document (making and destroying the document
// are not counted).
double OpenTime(const CLV_MemoryBlock& file, uint32_t expectedEntries, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto document = std::make_unique<CLV_Document>();
    document->SetPassword(CLV_String(kPassword));
    const auto start = Clock::now();
    const int32_t errors = document->ReadFromBlock(file);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    if (errors != 0 || document->AllEntries().Count() != expectedEntries) {
      std::fprintf(stderr, "open failed: %d errors, %u entries\n", errors, document->AllEntries().Count());
      std::exit(1);
    }
  }
  return best;
}

// Run in a fresh process, so that memory freed by the other measurements does not hide what
// opening the wallet takes: loads the file, then opens it and reports resident memory.
int MeasureMemory(const char* path, uint32_t entries) {
  std::unique_ptr<CLV_MemoryStream> stream;
  if (LoadFileIntoStream(path, stream, false) != 0) return 1;
  const long before = StatusKilobytes("VmRSS:");
  const size_t heapBefore = mallinfo2().uordblks;
  ResetPeakResident();
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  if (document.ReadFromBlock(stream->Block()) != 0 || document.AllEntries().Count() != entries) return 1;
  const long peak = StatusKilobytes("VmHWM:");
  const long after = StatusKilobytes("VmRSS:");
  const size_t heapAfter = mallinfo2().uordblks;
  std::printf(
      "4. Memory per entry with %u entries open: resident %.0f bytes, peak while opening %.0f bytes, heap in "
      "use "
      "%.0f bytes\n",
      entries, (after - before) * 1024.0 / entries, (peak - before) * 1024.0 / entries,
      static_cast<double>(heapAfter - heapBefore) / entries);
  return 0;
}

void RunMemoryMeasurement(const CLV_MemoryBlock& file, uint32_t entries) {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_wallet_XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  ::close(fd);
  const char* path = pattern.c_str();
  if (SaveBytesToFile(path, file.Bytes(), file.Length()) == 0) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string count = std::to_string(entries);
      ::execl("/proc/self/exe", "bench_wallet", "--memory", path, count.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::printf("4. memory measurement failed\n");
  }
  ::unlink(path);
}

// Run in a fresh process: reads the file as the command-line tool does and reports the peak
// resident memory that took, per byte of the file.
int MeasureFileMemory(const char* path, const char* label) {
  std::error_code error;
  const auto size = static_cast<double>(std::filesystem::file_size(path, error));
  if (error) return 1;
  const long before = StatusKilobytes("VmRSS:");
  ResetPeakResident();
  CLV_MemoryBlock bytes;
  if (LVReadWalletFile(path, bytes) != 0) return 1;
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  std::string outcome;
  try {
    outcome = std::to_string(document.ReadFromBlock(bytes)) + " read errors";
  } catch (const CLV_Exception& refused) {
    outcome = "refused: " + refused.Message().ToStdString();
  }
  const long peak = StatusKilobytes("VmHWM:");
  std::printf("   %-40s %8.1f MB: %7.3f bytes per byte (%s)\n", label, size / 1e6,
              (peak - before) * 1024.0 / size, outcome.c_str());
  return 0;
}

void RunFileMemoryMeasurement(const std::filesystem::path& path, const std::string& label) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/proc/self/exe", "bench_wallet", "--file-memory", path.c_str(), label.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::printf("   %s: memory measurement failed\n", label.c_str());
}

void HostileFilesMemory(const CLV_MemoryBlock& real, uint32_t realEntries, const CLV_MemoryBlock& small,
                        uint32_t smallEntries) {
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_wallet_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  const std::filesystem::path folder = pattern;
  constexpr uint32_t kEmptyRecords = 1000000;
  const uint8_t record[] = {'P', 'd', 'a', 't', 0, 0, 0, 0};
  CLV_MemoryBlock emptyRecords(small);
  CLV_MemoryBlock records(static_cast<uint32_t>(kEmptyRecords * sizeof record));
  for (uint32_t i = 0; i < kEmptyRecords; ++i)
    std::memcpy(records.Bytes() + i * sizeof record, record, sizeof record);
  emptyRecords.AppendBlock(records);
  const std::filesystem::path realPath = folder / "real.lockvale4";
  const std::filesystem::path recordsPath = folder / "empty-records.lockvale4";
  const std::filesystem::path zerosPath = folder / "zeros.lockvale4";
  std::error_code error;
  if (SaveBytesToFile(realPath, real.Bytes(), real.Length()) == 0 &&
      SaveBytesToFile(recordsPath, emptyRecords.Bytes(), emptyRecords.Length()) == 0) {
    { std::ofstream zeros(zerosPath, std::ios::binary); }
    std::filesystem::resize_file(zerosPath, uintmax_t{1} << 30, error);  // sparse
    std::printf("6. Peak memory of reading a file as the command-line tool does, per byte of the file:\n");
    RunFileMemoryMeasurement(realPath, "wallet of " + std::to_string(realEntries) + " entries");
    RunFileMemoryMeasurement(recordsPath, std::to_string(smallEntries) + " entries + " +
                                              std::to_string(kEmptyRecords) + " empty records");
    if (!error) RunFileMemoryMeasurement(zerosPath, "1 GiB of zeros");
    std::printf("   (target: a hostile file costs no more per byte than the real wallet)\n");
  }
  std::filesystem::remove_all(folder, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--memory") {
    return MeasureMemory(argv[2], static_cast<uint32_t>(std::atol(argv[3])));
  }
  if (argc == 4 && std::string(argv[1]) == "--file-memory") return MeasureFileMemory(argv[2], argv[3]);
  const uint32_t large = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 100000;
  const uint32_t small = large / 10;

  // 1. Cipher throughput on 1 MiB.
  {
    const uint32_t size = 1u << 20;
    CLV_MemoryBlock data(size);
    std::mt19937 random(1);
    for (uint32_t i = 0; i < size; ++i) data.Bytes()[i] = static_cast<uint8_t>(random());
    CLV_BlowFish cipher;
    cipher.SetPassword(CLV_String(kPassword));
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(std::char_traits<char>::length(kPassword)),
               reinterpret_cast<const unsigned char*>(kPassword));
    // Check the two agree before timing them.
    CLV_MemoryBlock ours(data);
    cipher.EncryptMemoryBlock(ours);
    CLV_MemoryBlock theirs(data);
    for (uint32_t i = 0; i < size; i += 8)
      BF_ecb_encrypt(theirs.Bytes() + i, theirs.Bytes() + i, &key, BF_ENCRYPT);
    if (ours.Compare(theirs) != 0) {
      std::fprintf(stderr, "the ciphers disagree\n");
      return 1;
    }
    const double oursTime = Best(15, [&] { cipher.EncryptMemoryBlock(ours); });
    const double theirsTime = Best(15, [&] {
      for (uint32_t i = 0; i < size; i += 8)
        BF_ecb_encrypt(theirs.Bytes() + i, theirs.Bytes() + i, &key, BF_ENCRYPT);
    });
    std::printf(
        "1. Blowfish ECB encrypt, 1 MiB: CLV_BlowFish %.1f MB/s, OpenSSL %.1f MB/s, ratio %.2f (target >= "
        "0.8)\n",
        size / oursTime / 1e6, size / theirsTime / 1e6, theirsTime / oursTime);
    const double oursDecrypt = Best(15, [&] { cipher.DecryptMemoryBlock(ours); });
    const double theirsDecrypt = Best(15, [&] {
      for (uint32_t i = 0; i < size; i += 8)
        BF_ecb_encrypt(theirs.Bytes() + i, theirs.Bytes() + i, &key, BF_DECRYPT);
    });
    std::printf("   Blowfish ECB decrypt, 1 MiB: CLV_BlowFish %.1f MB/s, OpenSSL %.1f MB/s, ratio %.2f\n",
                size / oursDecrypt / 1e6, size / theirsDecrypt / 1e6, theirsDecrypt / oursDecrypt);
  }

  // Wallets.
  auto start = Clock::now();
  const CLV_MemoryBlock smallFile = MakeWallet(small);
  const CLV_MemoryBlock largeFile = MakeWallet(large);
  std::printf("   (made wallets of %u and %u entries, %.1f MB, in %.1f s)\n", small, large,
              largeFile.Length() / 1e6, std::chrono::duration<double>(Clock::now() - start).count());

  // 2. and 3. Opening.
  const double openSmall = OpenTime(smallFile, small, 5);
  const double openLarge = OpenTime(largeFile, large, 3);
  const double openSsl = OpenSslDecryptTime(EncryptedParts(largeFile), 3);
  std::printf(
      "2. Open %u entries: %.3f s; OpenSSL decrypting the same parts: %.3f s; ratio %.2f (target <= 2.5)\n",
      large, openLarge, openSsl, openLarge / openSsl);
  std::printf("3. Open %u entries: %.4f s; %u entries: %.3f s; ratio %.2f (target <= 11)\n", small, openSmall,
              large, openLarge, openLarge / openSmall);

  // 4. Memory with the large wallet open.
  RunMemoryMeasurement(largeFile, large);

  {
    CLV_Document document;
    document.SetPassword(CLV_String(kPassword));
    document.ReadFromBlock(largeFile);
    // 5. Searching.
    for (const char* text : {"qZ7x", "site", "MAIL"}) {
      const CLV_String needle(text);
      const double searchTime = Best(5, [&] { document.SearchText(needle, false); });
      std::printf("5. SearchText \"%s\" over %u entries: %.1f ms per rebuild (%u shown)\n", text, large,
                  searchTime * 1e3, document.ShownEntries().Count());
    }
  }

  // 6. Hostile files beside the real wallet.
  HostileFilesMemory(largeFile, large, smallFile, small);
  return 0;
}
