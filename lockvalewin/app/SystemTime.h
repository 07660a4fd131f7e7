#pragma once
// The 16-byte calendar time record that the preference file stores for "LTSD" and "CHLU": eight
// little-endian 16-bit fields in the order of the Windows structure, always in UTC, so files move
// between this program and its Windows sibling unchanged.

#include <array>
#include <cstdint>

struct SYSTEMTIME {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;      // 1 ... 12
  uint16_t wDayOfWeek = 0;  // 0 Sunday ... 6 Saturday
  uint16_t wDay = 0;        // 1 ... 31
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;

  friend bool operator==(const SYSTEMTIME&, const SYSTEMTIME&) = default;
};
static_assert(sizeof(SYSTEMTIME) == 16, "the stored record is exactly 16 bytes");

constexpr uint32_t kSystemTimeBytes = 16;

// The current UTC time, to the millisecond.
SYSTEMTIME SystemTimeNow();
// 1 January 2000 00:00:00.000 UTC, a Saturday: the "never" of the timed synchronization.
SYSTEMTIME SystemTimeYear2000();
SYSTEMTIME SystemTimeFromUnixMilliseconds(int64_t unixMilliseconds);
// Milliseconds since 1970 of the record's calendar fields (the day of the week is not consulted).
int64_t SystemTimeToUnixMilliseconds(const SYSTEMTIME& time);

std::array<uint8_t, kSystemTimeBytes> SystemTimeToBytes(const SYSTEMTIME& time);
// The caller guarantees 16 readable bytes.
SYSTEMTIME SystemTimeFromBytes(const uint8_t* bytes);
