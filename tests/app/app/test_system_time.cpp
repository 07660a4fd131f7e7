// The 16-byte time record of the preference file.

#include <gtest/gtest.h>

#include "app/SystemTime.h"

namespace {

// Each case converts Unix milliseconds into fields and back, then sends the fields through the
// 16-byte form and back. The fields are year, month, day of week (Sunday is 0), day, hour, minute,
// second and millisecond.
TEST(SystemTimeTest, CalendarFieldsAndBytesOfKnownInstants) {
  struct Case {
    int64_t unixMilliseconds;
    SYSTEMTIME fields;
  };
  const Case cases[] = {
      {946684800000, {2000, 1, 6, 1, 0, 0, 0, 0}},          // the year 2000 default, a Saturday
      {1709214330123, {2024, 2, 4, 29, 13, 45, 30, 123}},   // a leap day, a Thursday
      {0, {1970, 1, 4, 1, 0, 0, 0, 0}},                     // a Thursday
      {4102444799999, {2099, 12, 4, 31, 23, 59, 59, 999}},  // a Thursday
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.unixMilliseconds);
    const SYSTEMTIME time = SystemTimeFromUnixMilliseconds(test.unixMilliseconds);
    EXPECT_EQ(time, test.fields);
    EXPECT_EQ(SystemTimeToUnixMilliseconds(time), test.unixMilliseconds);
    const auto bytes = SystemTimeToBytes(time);
    EXPECT_EQ(SystemTimeFromBytes(bytes.data()), time);
  }
  // The year-2000 default is midnight UTC on 1 January 2000.
  EXPECT_EQ(SystemTimeYear2000(), SystemTimeFromUnixMilliseconds(946684800000));

  const auto bytes = SystemTimeToBytes(SystemTimeFromUnixMilliseconds(1709214330123));
  // Fixes the exact byte layout for one instant, so a change of field order or byte order fails
  // here.
  const uint8_t expected[16] = {0xE8, 0x07, 2, 0, 4, 0, 29, 0, 13, 0, 45, 0, 30, 0, 123, 0};
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected));
}

}  // namespace
