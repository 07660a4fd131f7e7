#include "export/CLV_CsvReader.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_MemoryBlock.h"

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

// libcsv keeps the field being read in a buffer of its own; ours remember their size in front
// of the bytes, so that every buffer is wiped before it goes back to the heap, and refuse to
// grow past the field limit (libcsv then reports CSV_ENOMEM).
constexpr size_t kSizeHeader = 16;

void* WipingRealloc(void* old, size_t size) {
  if (size > kLVCsvFieldLimit) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kSizeHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  if (old != nullptr) {
    unsigned char* oldBlock = static_cast<unsigned char*>(old) - kSizeHeader;
    size_t oldSize = 0;
    std::memcpy(&oldSize, oldBlock, sizeof oldSize);
    std::memcpy(block + kSizeHeader, old, std::min(oldSize, size));
    LVSecureZero(oldBlock, oldSize + kSizeHeader);
    std::free(oldBlock);
  }
  return block + kSizeHeader;
}

void WipingFree(void* buffer) {
  if (buffer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(buffer) - kSizeHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  LVSecureZero(block, size + kSizeHeader);
  std::free(block);
}

// RFC 4180: spaces belong to the field, so nothing is trimmed.
int NoSpaces(unsigned char) {
  return 0;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return false;  // overlong
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Line breaks inside a field, CR LF counted once.
uint32_t LineBreaks(std::string_view text) {
  uint32_t breaks = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++breaks;
    } else if (text[i] == '\r') {
      ++breaks;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return breaks;
}

// What the callbacks build. They run inside libcsv's C code, so they never throw: the first
// problem is kept and everything after it is ignored.
struct ParseState {
  std::vector<CLV_CsvRecord> records;
  CLV_ImportRow row;
  uint32_t fieldCount = 0;
  uint32_t line = 1;     // the line the next field starts on
  uint32_t rowLine = 1;  // the line the current row started on
  bool rowStarted = false;
  bool lastEndWasCR = false;
  CLV_CsvError error;

  void Fail(CLV_CsvProblem problem, uint32_t where) {
    if (error.problem != CLV_CsvProblem::kNone) return;
    error.problem = problem;
    error.line = where;
  }
  bool Failed() const { return error.problem != CLV_CsvProblem::kNone; }
};

void OnField(void* data, size_t length, void* opaque) {
  auto& state = *static_cast<ParseState*>(opaque);
  if (state.Failed()) return;
  try {
    const std::string_view text(static_cast<const char*>(data), data == nullptr ? 0 : length);
    if (!state.rowStarted) {
      state.rowStarted = true;
      state.rowLine = state.line;
    }
    state.lastEndWasCR = false;
    if (!IsValidUtf8(text)) return state.Fail(CLV_CsvProblem::kMalformedUtf8, state.line);
    if (++state.fieldCount > kLVCsvFieldCountLimit)
      return state.Fail(CLV_CsvProblem::kTooManyRows, state.line);
    state.line += LineBreaks(text);
    state.row.emplace_back(text);
  } catch (...) {
    state.Fail(CLV_CsvProblem::kFieldTooLong, state.line);
  }
}

// c is the character that ended the row (CR or LF), or -1 at the end of the file. With
// CSV_REPALL_NL every line break outside a field is reported, also the LF of a CR LF and those
// of blank lines, so the line count stays true.
void OnRowEnd(int c, void* opaque) {
  auto& state = *static_cast<ParseState*>(opaque);
  if (state.Failed()) return;
  if (!state.rowStarted) {
    if (c == -1) return;
    if (c == '\n' && state.lastEndWasCR) {
      state.lastEndWasCR = false;
      return;
    }
    ++state.line;
    state.lastEndWasCR = c == '\r';
    return;
  }
  try {
    state.records.push_back({state.rowLine, std::move(state.row)});
  } catch (...) {
    return state.Fail(CLV_CsvProblem::kTooManyRows, state.rowLine);
  }
  state.row = CLV_ImportRow();
  state.rowStarted = false;
  if (state.records.size() > static_cast<size_t>(kLVCsvRowLimit) + 1) {
    return state.Fail(CLV_CsvProblem::kTooManyRows, state.rowLine);
  }
  if (c != -1) {
    ++state.line;
    state.lastEndWasCR = c == '\r';
  }
}

// libcsv's parser, released (and its buffer wiped) on every way out.
class CsvParser {
 public:
  CsvParser() {
    csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL);
    csv_set_space_func(&parser_, NoSpaces);
    csv_set_realloc_func(&parser_, WipingRealloc);
    csv_set_free_func(&parser_, WipingFree);
  }
  ~CsvParser() { csv_free(&parser_); }
  CsvParser(const CsvParser&) = delete;
  CsvParser& operator=(const CsvParser&) = delete;
  csv_parser* operator->() { return &parser_; }
  csv_parser* Get() { return &parser_; }

 private:
  csv_parser parser_{};
};

CLV_CsvProblem ParserProblem(csv_parser* parser) {
  return csv_error(parser) == CSV_EPARSE ? CLV_CsvProblem::kBadQuoting : CLV_CsvProblem::kFieldTooLong;
}

// Reads what is there, up to the buffer's size; 0 at the end, -1 with errno on an error.
ssize_t ReadSome(int fd, uint8_t* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

CLV_CsvError LVReadCsv(int fd, CLV_CsvTable& table) {
  table = CLV_CsvTable();
  ParseState state;
  CsvParser parser;
  CLV_MemoryBlock chunk(kChunkBytes);
  uint64_t total = 0;
  uint32_t linesBefore = 0;  // line feeds in the chunks already parsed
  bool atStart = true;
  size_t kept = 0;  // bytes at the start of the chunk not yet parsed (a byte-order mark's start)
  for (;;) {
    const ssize_t got = ReadSome(fd, chunk.Bytes() + kept, chunk.Length() - kept);
    if (got < 0) {
      CLV_CsvError error;
      error.problem = CLV_CsvProblem::kReadFailed;
      error.systemError = errno;
      return error;
    }
    total += static_cast<uint64_t>(got);
    if (total > kLVCsvByteLimit) return {CLV_CsvProblem::kTooLarge, 0, 0};
    size_t length = kept + static_cast<size_t>(got);
    const uint8_t* bytes = chunk.Bytes();
    if (atStart) {
      // The mark may arrive in pieces from a pipe: wait for three bytes or the end.
      if (length < 3 && got > 0) {
        kept = length;
        continue;
      }
      atStart = false;
      kept = 0;
      if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        length -= 3;
      }
    }
    if (length == 0 && got == 0) break;
    const std::string_view view(reinterpret_cast<const char*>(bytes), length);
    const auto linesIn = [&view](size_t end) {
      return static_cast<uint32_t>(
          std::count(view.begin(), view.begin() + static_cast<ptrdiff_t>(end), '\n'));
    };
    if (const size_t zero = view.find('\0'); zero != std::string_view::npos) {
      return {CLV_CsvProblem::kNotText, linesBefore + linesIn(zero) + 1, 0};
    }
    const size_t parsed = csv_parse(parser.Get(), bytes, length, OnField, OnRowEnd, &state);
    if (state.Failed()) return state.error;
    if (parsed != length) return {ParserProblem(parser.Get()), linesBefore + linesIn(parsed) + 1, 0};
    linesBefore += linesIn(length);
    if (got == 0) break;
  }
  if (csv_fini(parser.Get(), OnField, OnRowEnd, &state) != 0) {
    return {ParserProblem(parser.Get()), state.line, 0};
  }
  if (state.Failed()) return state.error;
  if (state.records.empty()) return {CLV_CsvProblem::kEmpty, 0, 0};
  table.header = std::move(state.records.front());
  table.rows.reserve(state.records.size() - 1);
  for (size_t i = 1; i < state.records.size(); ++i) table.rows.push_back(std::move(state.records[i]));
  return {};
}

CLV_CsvError LVReadCsvFile(const std::string& path, CLV_CsvTable& table) {
  table = CLV_CsvTable();
  int fd = -1;
  struct stat info {};
  if (const int32_t error = CLV_PosixSystem::OpenRegularFile(path, fd, info); error != 0) {
    CLV_CsvError failure;
    failure.problem = CLV_CsvProblem::kReadFailed;
    failure.systemError = error;
    return failure;
  }
  const CLV_CsvError result = LVReadCsv(fd, table);
  ::close(fd);
  return result;
}

std::string LVCsvErrorText(const CLV_CsvError& error) {
  const std::string where = error.line > 0 ? "line " + std::to_string(error.line) + ": " : "";
  switch (error.problem) {
    case CLV_CsvProblem::kNone:
      return "no error";
    case CLV_CsvProblem::kReadFailed:
      return CLV_PosixSystem::FileErrorText(error.systemError);
    case CLV_CsvProblem::kEmpty:
      return "the file is empty; a CSV export starts with a header line";
    case CLV_CsvProblem::kNotText:
      return where + "a zero byte: this is not a CSV text file";
    case CLV_CsvProblem::kBadQuoting:
      return where +
             "not CSV: a double quote inside a field that is not quoted, text after a closing quote, or a "
             "quoted field that never ends";
    case CLV_CsvProblem::kMalformedUtf8:
      return where + "bytes that are not UTF-8 text";
    case CLV_CsvProblem::kTooLarge:
      return "the file is larger than " + std::to_string(kLVCsvByteLimit) +
             " bytes, more than any export of passwords";
    case CLV_CsvProblem::kTooManyRows:
      return "the file has more than " + std::to_string(kLVCsvRowLimit) + " rows or " +
             std::to_string(kLVCsvFieldCountLimit) + " fields";
    case CLV_CsvProblem::kFieldTooLong:
      return where + "a field longer than " + std::to_string(kLVCsvFieldLimit) + " bytes";
  }
  return "unknown error";
}
