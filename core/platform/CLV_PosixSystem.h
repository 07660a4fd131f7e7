#pragma once
// The Linux side of the system services: clock, locale dates, random bytes, the program's
// folder, thread numbers, the default beep and atomic whole-file writes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/CLV_MemoryBlock.h"

class CLV_PosixSystem {
 public:
  // Keeps secrets out of core files: the process becomes undumpable and its core size limit 0.
  // Both programs call it first thing in main, before any secret exists. False when either
  // setting failed.
  static bool ForbidCoreDumps();

  static int64_t UnixMillisecondsNow();
  static void RandomBytes(void* buffer, size_t n);  // getrandom(); never fails silently
  static std::filesystem::path ExecutableFolder();
  static int32_t ThreadNumber();
  static void DefaultBeep();
  // Formats a UTC instant (seconds since 1970) in the user's locale and time zone with an ICU
  // pattern; an empty pattern means the locale's default short date.
  static std::u16string FormatLocalTime(int64_t unixSeconds, const std::u16string& icuPattern);
  static void LocalDate(int64_t unixSeconds, int& year, int& month, int& day);
  // Writes bytes to a temporary file beside the target, flushes and renames it over the target.
  // Returns 0 or errno.
  static int32_t WriteFileAtomically(const std::filesystem::path& path, const void* bytes, size_t n);
  // Reads a whole file; returns 0 or errno.
  static int32_t ReadWholeFile(const std::filesystem::path& path, CLV_MemoryBlock& bytes);
};
