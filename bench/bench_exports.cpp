// The parts of the exports that were changed for speed, each the former way beside the present
// one in one run, and beside the pure decryption of the same wallet (OpenSSL's Blowfish over
// every encrypted part):
//   1. the text export of 100,000 entries turned into the file's bytes (UTF-16 with a byte-order
//      mark and CR LF): the former conversion (the whole text through ICU in pieces into a block
//      that doubles, its tail wiped at every piece) and LVTextFileBytes (one pass, ASCII widened
//      directly, the block sized once); the same for the one-page HTML export of 10,000 entries;
//   2. resolving the user name and password of every entry of a wallet in which every entry
//      refers to another one (before or after it): each title looked up along the document's
//      list (CLV_PasswordData::ResolveField(bool), the former way of every export) and through
//      one CLV_EntryTitles index (the exports' way now), for 10,000 and 30,000 entries, with the
//      growth (linear: about x3);
//   3. the text and CSV exports of the whole wallet into their files as both programs make them
//      now (the file's bytes made from pieces of the text: LVExportTextFileBytes, LVExportCsvBytes;
//      written atomically and flushed), beside the desktop program's former way (one text of the
//      whole export, then its bytes), ratio to the decryption (target <= 3);
//   4. the HTML export of the whole wallet into its files (the shipped templates, written
//      atomically and flushed), as one page, as a data address, as a link page and as pages of
//      10,000 entries in a folder: made whole and written after (the former way) and written
//      while it is made (LVWriteExportTextFile with CLV_GenerateHTML::StreamPage, and
//      CLV_GenerateHTML::PagesToWrite with LVWriteExportTextFile or LVWriteExportTextFolder).
// Sections 3 and 4 run each way in a child process of its own: the child's processor time (the
// kernel's writing included) in ratio to the decryption, and the memory its peak adds to what it
// started with.
// Times are this process's processor time, best of several runs. Build in a Release build folder.
// Usage: bench_exports [entries]   (default 100000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BenchDecryption.h"
#include "BenchWallets.h"
#include "export/CLV_CsvExport.h"
#include "export/CLV_ExportFiles.h"
#include "export/CLV_GenerateHTML.h"
#include "export/CLV_TextExport.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryTitles.h"

namespace {

using lvbench::kPassword;

// The file's bytes as the export made them before: the whole text converted by ICU in pieces of
// 64 KiB at character starts into a block whose room doubles, the unused tail wiped each piece.
void FormerTextFileBytes(const CLV_String& text, CLV_MemoryBlock& bytes) {
  constexpr size_t kPiece = 64 * 1024;
  const std::string_view utf8 = text.AsStringView();
  const auto pieceEnd = [&utf8](size_t start) {
    if (utf8.size() - start <= kPiece) return utf8.size();
    size_t end = start + kPiece;
    while (end > start && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return end > start ? end : start + kPiece;
  };
  size_t length = 0;
  const auto reserve = [&bytes, &length](size_t needed) {
    if (needed <= bytes.Capacity()) return;
    const size_t room = std::min<size_t>(std::max(needed, 2 * size_t{bytes.Capacity()}), 0xFFFFFF00u);
    bytes.SetLength(static_cast<uint32_t>(room));
    bytes.SetLength(static_cast<uint32_t>(length));
  };
  bytes.SetLength(0);
  bytes.SetLength(2);
  bytes.Bytes()[0] = 0xFF;
  bytes.Bytes()[1] = 0xFE;
  length = 2;
  reserve(2 + 2 * utf8.size() + utf8.size() / 16 + 64);
  std::vector<UChar> units(kPiece + 1);
  UChar previous = 0;
  for (size_t start = 0; start < utf8.size();) {
    const size_t end = pieceEnd(start);
    UErrorCode status = U_ZERO_ERROR;
    int32_t count = 0;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &count, utf8.data() + start,
                         static_cast<int32_t>(end - start), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) std::exit(1);
    reserve(length + 4 * static_cast<size_t>(count));
    bytes.SetLength(static_cast<uint32_t>(length + 4 * static_cast<size_t>(count)));
    uint8_t* out = bytes.Bytes() + length;
    for (int32_t i = 0; i < count; ++i) {
      const UChar unit = units[static_cast<size_t>(i)];
      if (unit == u'\n' && previous != u'\r') {
        *out++ = '\r';
        *out++ = 0;
      }
      previous = unit;
      *out++ = static_cast<uint8_t>(unit & 0xFF);
      *out++ = static_cast<uint8_t>(unit >> 8);
    }
    length = static_cast<size_t>(out - bytes.Bytes());
    bytes.SetLength(static_cast<uint32_t>(length));
    start = end;
  }
}

CLV_String ReadTemplate(const char* name) {
  std::ifstream file(std::string(LV_SOURCE_DIR "/lockvalewin/resources/lvsys/") + name, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read the template %s\n", name);
    std::exit(1);
  }
  std::stringstream text;
  text << file.rdbuf();
  return CLV_String(text.str());
}

void Open(CLV_Document& document, const CLV_MemoryBlock& file) {
  document.SetPassword(CLV_String(kPassword));
  if (document.ReadFromBlock(file) != 0) {
    std::fprintf(stderr, "the wallet did not open\n");
    std::exit(1);
  }
}

// 1. for one kind of export: makeText gives the export's text.
void CompareConversions(const char* label, uint32_t entries, double decryption,
                        const std::function<CLV_String()>& makeText) {
  const CLV_String text = makeText();
  CLV_MemoryBlock former;
  CLV_MemoryBlock present;
  const double formerTime = lvbench::BestCpu(3, [&] { FormerTextFileBytes(text, former); });
  const double presentTime = lvbench::BestCpu(3, [&] { LVTextFileBytes(text, present); });
  if (former.Length() != present.Length() ||
      !std::equal(former.Bytes(), former.Bytes() + former.Length(), present.Bytes())) {
    std::fprintf(stderr, "%s: the two conversions disagree\n", label);
    std::exit(1);
  }
  std::printf(
      "1. %s of %u entries, %.1f MB of file: the file's bytes the former way %.3f s (%.2f x decryption), "
      "now %.3f s (%.2f x), %.1fx faster\n",
      label, entries, present.Length() / 1e6, formerTime, formerTime / decryption, presentTime,
      presentTime / decryption, formerTime / presentTime);
}

// A wallet in which entry i's user name and password refer to entry (i * 7919 + 1) mod n's.
CLV_MemoryBlock WalletOfReferences(uint32_t n) {
  CLV_Document document;
  document.SetPassword(CLV_String(kPassword));
  for (uint32_t i = 0; i < n; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>();
    const std::string target = "[:Entry " + std::to_string((uint64_t{i} * 7919 + 1) % n) + ":]";
    entry->SetField(kLVFieldTitle, CLV_String("Entry " + std::to_string(i)));
    entry->SetField(kLVFieldUserName, CLV_String(i % 2 == 0 ? target : "user" + std::to_string(i)));
    entry->SetField(kLVFieldPassword, CLV_String(i % 2 == 1 ? target : "secret" + std::to_string(i)));
    document.AddEntry(std::move(entry));
  }
  CLV_MemoryBlock file;
  document.WriteToBlock(file);
  return file;
}

void CompareReferences() {
  double previousList = 0;
  double previousIndex = 0;
  for (const uint32_t n : {10000u, 30000u}) {
    CLV_Document document;
    Open(document, WalletOfReferences(n));
    size_t listBytes = 0;
    size_t indexBytes = 0;
    const double list = lvbench::BestCpu(1, [&] {
      for (const CLV_PasswordData* entry : document.AllEntries())
        listBytes += entry->ResolveField(true).Length() + entry->ResolveField(false).Length();
    });
    const double index = lvbench::BestCpu(3, [&] {
      const CLV_EntryTitles titles(document);
      indexBytes = 0;
      for (const CLV_PasswordData* entry : document.AllEntries())
        indexBytes +=
            entry->ResolveField(true, titles).Length() + entry->ResolveField(false, titles).Length();
    });
    if (listBytes != indexBytes) {
      std::fprintf(stderr, "the two resolutions disagree\n");
      std::exit(1);
    }
    std::printf("2. references of %u entries: along the list %.3f s, through the index %.4f s (%.0fx faster)",
                n, list, index, list / index);
    if (previousList > 0)
      std::printf(", growth x%.1f and x%.1f for x3 entries", list / previousList, index / previousIndex);
    std::printf("\n");
    previousList = list;
    previousIndex = index;
  }
}

// A line "NAME: n kB" of this process's status, in KiB.
long StatusKiB(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(name));
  }
  return 0;
}

struct ChildCost {
  double seconds = 1e30;  // processor time, best of the runs
  long peakAddedKiB = 0;  // the resident memory's peak over its start, largest of the runs
};

// Runs the action in child processes, each once. A child's peak is set back to what it holds
// when it starts, so that the peak says what the action itself adds.
ChildCost InChildren(int runs, const std::function<bool()>& action) {
  ChildCost cost;
  for (int i = 0; i < runs; ++i) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
      std::ofstream("/proc/self/clear_refs") << "5";
      const long start = StatusKiB("VmRSS:");
      const bool done = action();
      const long added = StatusKiB("VmHWM:") - start;
      const ssize_t ignored = ::write(pipeEnds[1], &added, sizeof added);
      (void)ignored;
      ::_exit(done ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    long added = 0;
    const ssize_t got = ::read(pipeEnds[0], &added, sizeof added);
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (got != sizeof added || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the export in the child failed\n");
      std::exit(1);
    }
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    cost.seconds = std::min(cost.seconds, seconds);
    cost.peakAddedKiB = std::max(cost.peakAddedKiB, added);
  }
  return cost;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The files of a folder (or the one file), name and contents, in name order.
std::vector<std::pair<std::string, std::string>> WrittenFiles(const std::filesystem::path& path) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!std::filesystem::is_directory(path)) return {{path.filename().string(), FileText(path)}};
  for (const auto& file : std::filesystem::directory_iterator(path))
    files.emplace_back(file.path().filename().string(), FileText(file.path()));
  std::sort(files.begin(), files.end());
  return files;
}

// The former way and the present one of an export into its file (or folder) at path, each in
// children; they must write the same bytes.
void CompareInChildren(const char* section, const std::string& label, double decryption,
                       const std::filesystem::path& path, int runs, const std::function<bool()>& former,
                       const std::function<bool()>& present) {
  const ChildCost whole = InChildren(runs, former);
  const auto formerFiles = WrittenFiles(path);
  std::filesystem::remove_all(path);
  const ChildCost streamed = InChildren(runs, present);
  const auto presentFiles = WrittenFiles(path);
  std::filesystem::remove_all(path);
  if (formerFiles != presentFiles) {
    std::fprintf(stderr, "%s: the two ways wrote different files\n", label.c_str());
    std::exit(1);
  }
  size_t bytes = 0;
  for (const auto& file : presentFiles) bytes += file.second.size();
  std::printf(
      "%s %s (%zu file%s, %.1f MB): now %.3f s (%.2f x decryption), peak +%.0f MB; the former way "
      "%.3f s (%.2f x), peak +%.0f MB\n",
      section, label.c_str(), presentFiles.size(), presentFiles.size() == 1 ? "" : "s",
      static_cast<double>(bytes) / 1e6, streamed.seconds, streamed.seconds / decryption,
      static_cast<double>(streamed.peakAddedKiB) / 1024.0, whole.seconds, whole.seconds / decryption,
      static_cast<double>(whole.peakAddedKiB) / 1024.0);
}

std::filesystem::path TemporaryFolder() {
  std::string folder = (std::filesystem::temp_directory_path() / "lockvale-bench-exports-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "no temporary folder\n");
    std::exit(1);
  }
  return folder;
}

// 3. The text and CSV exports as both programs write them now, and the desktop's former way.
void CompareTextFiles(const CLV_Document& document, uint32_t entries, double decryption) {
  const std::filesystem::path folder = TemporaryFolder();
  const std::filesystem::path file = folder / "export";
  const std::string count = " of " + std::to_string(entries) + " entries";
  CompareInChildren(
      "3.", "text export" + count, decryption, file, 3,
      [&] {
        CLV_String text;
        ExportAsText(document, text);
        CLV_MemoryBlock bytes;
        LVTextFileBytes(text, bytes);
        return LVWriteExportFile(file, bytes, LVExistingFile::kReplace) == 0;
      },
      [&] {
        CLV_MemoryBlock bytes;
        LVExportTextFileBytes(document, bytes);
        return LVWriteExportFile(file, bytes, LVExistingFile::kReplace) == 0;
      });
  CompareInChildren(
      "3.", "CSV export" + count, decryption, file, 3,
      [&] {
        CLV_String text;
        LVExportCsv(document, {}, text);
        return LVWriteExportFile(file, text, LVExistingFile::kReplace) == 0;
      },
      [&] {
        CLV_MemoryBlock bytes;
        LVExportCsvBytes(document, {}, bytes);
        return LVWriteExportFile(file, bytes, LVExistingFile::kReplace) == 0;
      });
  std::filesystem::remove_all(folder);
}

// 4. Every kind of HTML export into its files, made whole and written after, and written while made.
void CompareHtmlFiles(const CLV_Document& document, uint32_t entries, double decryption) {
  CLV_GenerateHTML generator(document, ReadTemplate("388-page.html"), ReadTemplate("389-link-wrapper.html"),
                             ReadTemplate("390-file-list.html"));
  generator.SetDefaults();
  const std::filesystem::path folder = TemporaryFolder();
  const std::filesystem::path page = folder / "page.html";
  const std::filesystem::path pages = folder / "pages";
  const std::string count = " of " + std::to_string(entries) + " entries";
  const auto writeWhole = [&generator, &page, &pages](int32_t kind) {
    const auto made = generator.GeneratePages(kind);
    std::vector<CLV_ExportFile> files;
    for (const CLV_GeneratedResult* result : *made) {
      CLV_MemoryBlock bytes;
      LVTextFileBytes(result->content, bytes);
      files.push_back({result->name.ToStdString() + ".html", std::move(bytes)});
    }
    if (kind != kLVHTMLPagesAndList)
      return LVWriteExportFile(page, files[0].bytes, LVExistingFile::kReplace) == 0;
    std::filesystem::path failed;
    return LVWriteExportFolder(pages, files, LVExistingFile::kReplace, failed) == 0;
  };
  const auto writeAsMade = [&generator, &page, &pages](int32_t kind) {
    const std::vector<CLV_PageToWrite> made = generator.PagesToWrite(kind);
    if (kind != kLVHTMLPagesAndList)
      return LVWriteExportTextFile(page, made[0].write, LVExistingFile::kReplace) == 0;
    std::vector<CLV_ExportTextFile> files;
    for (const CLV_PageToWrite& result : made)
      files.push_back({result.name.ToStdString() + ".html", result.write});
    std::filesystem::path failed;
    return LVWriteExportTextFolder(pages, files, LVExistingFile::kReplace, failed) == 0;
  };

  CompareInChildren(
      "4.", "HTML page" + count, decryption, page, 3, [&] { return writeWhole(kLVHTMLPlainPages); },
      [&] {
        return LVWriteExportTextFile(
                   page, [&generator](CLV_TextSink& sink) { generator.StreamPage(sink); },
                   LVExistingFile::kReplace) == 0;
      });
  CompareInChildren(
      "4.", "HTML data address" + count, decryption, page, 2, [&] { return writeWhole(kLVHTMLDataAddress); },
      [&] { return writeAsMade(kLVHTMLDataAddress); });
  CompareInChildren(
      "4.", "HTML link page" + count, decryption, page, 2, [&] { return writeWhole(kLVHTMLLinkWrapper); },
      [&] { return writeAsMade(kLVHTMLLinkWrapper); });
  generator.Options().entriesPerFile = 10000;
  CompareInChildren(
      "4.", "HTML pages in a folder (10,000 entries a page)" + count, decryption, pages, 2,
      [&] { return writeWhole(kLVHTMLPagesAndList); }, [&] { return writeAsMade(kLVHTMLPagesAndList); });
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t entries = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 100000;
  const uint32_t pageEntries = std::min<uint32_t>(entries, 10000);

  const CLV_MemoryBlock file = lvbench::MakeWallet(entries);
  const double decryption = lvbench::OpenSslDecryptTime(lvbench::EncryptedParts(file), 3, true);
  CLV_Document document;
  Open(document, file);
  document.ShowAll();  // the text export writes the shown entries
  std::printf("   %u entries: pure decryption %.3f s\n", entries, decryption);
  CompareConversions("text export", entries, decryption, [&] {
    CLV_String text;
    ExportAsText(document, text);
    return text;
  });

  const CLV_MemoryBlock pageFile = lvbench::MakeWallet(pageEntries);
  const double pageDecryption = lvbench::OpenSslDecryptTime(lvbench::EncryptedParts(pageFile), 3, true);
  CLV_Document pageDocument;
  Open(pageDocument, pageFile);
  CLV_GenerateHTML generator(pageDocument, ReadTemplate("388-page.html"),
                             ReadTemplate("389-link-wrapper.html"), ReadTemplate("390-file-list.html"));
  generator.SetDefaults();
  std::printf("   %u entries: pure decryption %.4f s\n", pageEntries, pageDecryption);
  CompareConversions("HTML page", pageEntries, pageDecryption, [&] {
    auto pages = generator.GeneratePages(kLVHTMLPlainPages);
    return (*pages)[0]->content;
  });

  CompareReferences();
  CompareTextFiles(document, entries, decryption);
  CompareHtmlFiles(document, entries, decryption);
  return 0;
}
