#include <gtest/gtest.h>

#include <string>

#include "runtime/CLV_WipeString.h"

namespace {

TEST(WipeString, OverwritesTheWholeBufferNotOnlyTheCurrentText) {
  // A token that was longer once: its tail stays in the buffer behind the shorter text.
  std::string secret(200, 'S');
  secret.resize(12);
  const char* buffer = secret.data();
  const size_t capacity = secret.capacity();
  ASSERT_GE(capacity, 200u);
  LVWipeString(secret);
  EXPECT_TRUE(secret.empty());
  ASSERT_EQ(secret.data(), buffer) << "clearing keeps the buffer, so the check reads the wiped one";
  for (size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << "byte " << i;
}

TEST(WipeString, AShortStringInsideTheObjectIsWipedToo) {
  std::string secret = "pin 1234";
  const char* buffer = secret.data();
  const size_t capacity = secret.capacity();
  LVWipeString(secret);
  for (size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << "byte " << i;
}

}  // namespace
