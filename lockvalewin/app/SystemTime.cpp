/*
 * Converts between the 16-byte calendar record, Unix milliseconds and the record's stored byte
 * form. Times go through std::chrono's civil calendar in UTC. Bytes go through the two
 * little-endian helpers, one field per two bytes.
 */
#include "app/SystemTime.h"

#include <chrono>

namespace {

uint16_t ReadLittle16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void WriteLittle16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

SYSTEMTIME SystemTimeNow() {
  const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
  return SystemTimeFromUnixMilliseconds(now.time_since_epoch().count());
}

SYSTEMTIME SystemTimeYear2000() {
  // Hour, minute, second and millisecond stay zero from the member defaults.
  SYSTEMTIME time;
  time.wYear = 2000;
  time.wMonth = 1;
  time.wDayOfWeek = 6;
  time.wDay = 1;
  return time;
}

SYSTEMTIME SystemTimeFromUnixMilliseconds(int64_t unixMilliseconds) {
  using namespace std::chrono;
  const sys_time<milliseconds> instant{milliseconds{unixMilliseconds}};
  // floor, not a truncating cast, keeps times before 1970 on the right day: -1 gives 31 December
  // 1969 23:59:59.999.
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{instant - day};
  SYSTEMTIME time;
  time.wYear = static_cast<uint16_t>(static_cast<int>(date.year()));
  time.wMonth = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
  // c_encoding numbers Sunday 0, as the record does; 0 ms is 1 January 1970, a Thursday, so 4.
  time.wDayOfWeek = static_cast<uint16_t>(weekday{day}.c_encoding());
  time.wDay = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
  time.wHour = static_cast<uint16_t>(clock.hours().count());
  time.wMinute = static_cast<uint16_t>(clock.minutes().count());
  time.wSecond = static_cast<uint16_t>(clock.seconds().count());
  time.wMilliseconds = static_cast<uint16_t>(clock.subseconds().count());
  return time;
}

int64_t SystemTimeToUnixMilliseconds(const SYSTEMTIME& time) {
  using namespace std::chrono;
  const sys_days day{year{time.wYear} / month{time.wMonth} / std::chrono::day{time.wDay}};
  const milliseconds sinceMidnight =
      hours{time.wHour} + minutes{time.wMinute} + seconds{time.wSecond} + milliseconds{time.wMilliseconds};
  // Example: SystemTimeYear2000 gives 946684800000.
  return (time_point_cast<milliseconds>(day) + sinceMidnight).time_since_epoch().count();
}

std::array<uint8_t, kSystemTimeBytes> SystemTimeToBytes(const SYSTEMTIME& time) {
  std::array<uint8_t, kSystemTimeBytes> bytes{};
  // The record's field order; the year 2000 is 0x07D0 and is stored as D0 07.
  const uint16_t fields[8] = {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                              time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
  for (int i = 0; i < 8; ++i) WriteLittle16(bytes.data() + 2 * i, fields[i]);
  return bytes;
}

// Reads the eight fields back in the same order and at the same two-byte offsets that
// SystemTimeToBytes writes them.
SYSTEMTIME SystemTimeFromBytes(const uint8_t* bytes) {
  SYSTEMTIME time;
  time.wYear = ReadLittle16(bytes);
  time.wMonth = ReadLittle16(bytes + 2);
  time.wDayOfWeek = ReadLittle16(bytes + 4);
  time.wDay = ReadLittle16(bytes + 6);
  time.wHour = ReadLittle16(bytes + 8);
  time.wMinute = ReadLittle16(bytes + 10);
  time.wSecond = ReadLittle16(bytes + 12);
  time.wMilliseconds = ReadLittle16(bytes + 14);
  return time;
}
