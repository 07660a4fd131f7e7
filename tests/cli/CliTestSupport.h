#pragma once
// The fixture of the command-line tests: a private folder for wallets and settings, and the
// program run from it.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "support/IndependentWallet.h"
#include "support/TempDir.h"

namespace e2e {

// The independent reader and writer of wallet files, by the names these tests use.
using Bytes = std::vector<uint8_t>;
using lvtest::EncryptedPartOffsets;
using lvtest::Entry;
using lvtest::ReadWallet;
using lvtest::Wallet;
using lvtest::WriteWallet;

// The documented exit codes.
enum Exit { kSuccess = 0, kUsage = 1, kPassword = 2, kDamaged = 3, kFile = 4 };

class CliTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir / name).string(); }

  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                std::chrono::seconds limit = std::chrono::seconds(60)) const {
    return RunProgram(LV_CLI_PROGRAM, args, input, Environment(dir.Path()), limit);
  }
  // The command with --password-stdin and the lines on standard input.
  RunResult RunWith(std::vector<std::string> args, const std::string& lines) const {
    args.push_back("--password-stdin");
    return Run(args, lines);
  }
  TerminalRun RunOnTerminal(const std::vector<std::string>& args,
                            const std::vector<Exchange>& exchanges) const {
    return e2e::RunOnTerminal(LV_CLI_PROGRAM, args, exchanges, Environment(dir.Path()));
  }

  Bytes FileBytes(const std::string& name) const { return ReadFileBytes(dir / name); }
  void WriteFile(const std::string& name, const Bytes& bytes) const { WriteFileBytes(dir / name, bytes); }
  Wallet ReadBack(const std::string& name, const std::string& password) const {
    return ReadWallet(FileBytes(name), password);
  }

  // A wallet made by the tool with the given entries (title, user name, password, category).
  void MakeWallet(const std::string& name, const std::string& password,
                  const std::vector<std::vector<std::string>>& entries) const {
    ASSERT_EQ(RunWith({"create", PathOf(name)}, password + "\n").exitCode, kSuccess);
    for (const auto& e : entries) {
      const RunResult added = RunWith({"add", PathOf(name), "--title", e.at(0), "--username", e.at(1),
                                       "--password", e.at(2), "--category", e.at(3)},
                                      password + "\n");
      ASSERT_EQ(added.exitCode, kSuccess) << added.err;
    }
  }

  TempDir dir;
};

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The JSON string literal the tool writes for a text without control characters.
inline std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// A stored date (seconds since 1970) as the tool shows it.
inline std::string IsoTime(uint32_t unixSeconds) {
  const time_t t = unixSeconds;
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace e2e
