// Loaded into lockvale-cli by a test (LD_PRELOAD): when the program ends through _exit, all of its
// memory is searched for the text whose hexadecimal digits LV_EXIT_SCAN_HEX holds, and the number
// of places where it lies is written to the file LV_EXIT_SCAN_RESULT; then the process ends with
// its exit code. The text itself is made only in a mapping of its own, which the search leaves out.

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/ProcessMemory.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void WriteResult(const char* path, const std::string& text) {
  if (FILE* file = std::fopen(path, "w")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" [[noreturn]] void _exit(int status) {
  const char* hex = std::getenv("LV_EXIT_SCAN_HEX");
  const char* result = std::getenv("LV_EXIT_SCAN_RESULT");
  if (hex != nullptr && result != nullptr) {
    const size_t n = std::strlen(hex) / 2;
    lvtest::OwnMapping text(n);
    bool valid = n > 0;
    for (size_t i = 0; valid && i < n; ++i) {
      const int high = HexDigit(hex[2 * i]);
      const int low = HexDigit(hex[2 * i + 1]);
      valid = high >= 0 && low >= 0;
      text.Data()[i] = static_cast<uint8_t>(high * 16 + low);
    }
    WriteResult(result, valid ? std::to_string(lvtest::FindInMemory(text.Data(), n, {&text}).size())
                              : std::string("bad pattern"));
  }
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}
