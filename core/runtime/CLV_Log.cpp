// The diagnostic log: one UTF-16LE line per event, opened, appended and closed for every line so
// that lines of several threads never interleave within a line.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_System.h"

namespace {

// Both flags start false, so nothing is written until SetLogFlags is called. They are atomic
// because any thread reads them without a lock.
std::atomic<bool> gLogToFile{false};
std::atomic<bool> gLogToDebugger{false};

std::filesystem::path& LogPath() {
  // This is a function-local static, so it is built on first use. The default path is relative to
  // the working directory's parent folder.
  static std::filesystem::path path = std::filesystem::path("..") / "lvlog.txt";
  return path;
}

// Text pieces of about 8 K characters are written one after the other; only the first carries
// the prefix.
constexpr size_t kPieceUnits = 8192;

// Each unit is written low byte first: u'A' (0x0041) becomes 0x41, 0x00.
void AppendUtf16LE(std::string& out, std::u16string_view text) {
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A failed or zero-byte write returns false, and the caller then gives up on the rest of the
    // line.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The prefix gives the time in UTC to the second, then the calling thread's number, then two
// spaces.
std::u16string Prefix() {
  const int64_t ms = CLV_PosixSystem::UnixMillisecondsNow();
  const time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d t(%d)  ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                CLV_PosixSystem::ThreadNumber());
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

void WriteToFile(const std::u16string& text) {
  // With O_APPEND, each write lands at the file's current end. A newly created file gets mode
  // 0600.
  const int fd = ::open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;  // a log that cannot be opened is skipped
  struct stat info {};
  std::string bytes;
  // The byte order mark goes in only when the file is still empty.
  if (::fstat(fd, &info) == 0 && info.st_size == 0) bytes.append("\xFF\xFE", 2);
  AppendUtf16LE(bytes, Prefix());
  std::u16string withReturns;
  withReturns.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone "\n" becomes "\r\n", while a "\n" that already follows "\r" is left alone.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) withReturns.push_back(u'\r');
    withReturns.push_back(text[i]);
  }
  // The first piece goes out with the mark and the prefix; later pieces go alone. For example,
  // 20000 units are written as 8192, 8192 and 3616.
  for (size_t start = 0; start < withReturns.size(); start += kPieceUnits) {
    AppendUtf16LE(bytes, std::u16string_view(withReturns).substr(start, kPieceUnits));
    if (!WriteAll(fd, bytes)) break;
    bytes.clear();
  }
  // This runs for empty text, where the loop never runs and only the prefix is written, or after a
  // failed write, which is tried once more.
  if (!bytes.empty()) WriteAll(fd, bytes);
  ::close(fd);
}

void WriteToDebugger(const std::u16string& text) {
  // The text is converted to UTF-8 before it goes to stderr.
  const std::string utf8 = CLV_String::FromUtf16(text).ToStdString();
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void CLV_System::SetLogFlags(bool toFile, bool toDebugger) {
  gLogToFile = toFile;
  gLogToDebugger = toDebugger;
}
bool CLV_System::LogToFile() {
  return gLogToFile;
}
bool CLV_System::LogToDebugger() {
  return gLogToDebugger;
}
void CLV_System::SetLogFile(const std::filesystem::path& path) {
  LogPath() = path;
}
const std::filesystem::path& CLV_System::LogFile() {
  return LogPath();
}

void CLV_System::LogWrite(std::u16string_view a, std::u16string_view b, std::u16string_view c,
                          std::u16string_view d) {
  // This returns early, before any text is built, when both outputs are off.
  if (!gLogToFile && !gLogToDebugger) return;
  std::u16string text;
  text.reserve(a.size() + b.size() + c.size() + d.size() + 4);
  text.append(a).append(u" ").append(b).append(u" ").append(c).append(u" ").append(d).append(u"\n");
  if (gLogToFile) WriteToFile(text);
  if (gLogToDebugger) WriteToDebugger(text);
}

void CLV_System::LogWriteNarrow(const char* a, const char* b, const char* c, const char* d) {
  if (!gLogToFile && !gLogToDebugger) return;
  // A null part becomes an empty one, and its separating space is still written.
  auto wide = [](const char* text) { return text ? CLV_String(text).ToU16String() : std::u16string(); };
  LogWrite(wide(a), wide(b), wide(c), wide(d));
}

void CLV_System::LogWriteWithLine(const char* message, const char* file, const char* function, int32_t line) {
  if (!gLogToFile && !gLogToDebugger) return;
  const std::string number = std::to_string(line);
  LogWriteNarrow(message, file, function, number.c_str());
}

void CLV_System::LogWriteWithString(std::u16string_view label, const CLV_String& text) {
  if (!gLogToFile && !gLogToDebugger) return;
  std::u16string line;
  // The label and its space are added only when a label is given.
  if (!label.empty()) line.append(label).append(u" ");
  line.append(text.ToU16String()).append(u"\n");
  LogWrite(line);
}
