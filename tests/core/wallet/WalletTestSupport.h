#pragma once
// Helpers shared by the wallet tests: checking raised errors and building byte strings.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_System.h"

namespace lvtest {

// Runs the action and expects a message error with the given text raised in the given function.
inline void ExpectMessageError(const std::function<void()>& action, const std::string& message,
                               const std::string& function) {
  try {
    action();
    ADD_FAILURE() << "expected \"" << message << "\" from " << function;
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Message().ToStdString(), message);
    EXPECT_EQ(error.Function().ToStdString(), function);
    EXPECT_EQ(error.Code(), 0);
  }
}

// Runs the action and expects a numbered error raised in the given function.
inline void ExpectCodeError(const std::function<void()>& action, int32_t code, const std::string& function) {
  try {
    action();
    ADD_FAILURE() << "expected code " << code << " from " << function;
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Code(), code);
    EXPECT_EQ(error.Function().ToStdString(), function);
    EXPECT_TRUE(error.Message().IsEmpty());
  }
}

inline std::vector<uint8_t> Bytes(const CLV_MemoryBlock& block) {
  return std::vector<uint8_t>(block.Bytes(), block.Bytes() + block.Length());
}

inline CLV_MemoryBlock ToBlock(const std::vector<uint8_t>& bytes) {
  return CLV_MemoryBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

inline std::string ToHex(const CLV_MemoryBlock& block) {
  return ToHex(block.Bytes(), block.Length());
}

// Leaves the process-wide callbacks of the core as it found them (none).
class WalletTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CLV_System::SetQueryCallback(nullptr);
    CLV_System::SetAskPasswordCallback(nullptr);
    CLV_System::SetBeepCallback(nullptr);
    CLV_System::ClearRememberedPassword();
    CLV_System::SetLogFlags(false, false);
  }
};

}  // namespace lvtest
