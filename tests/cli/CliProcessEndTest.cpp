// The end of a run: the tool keeps the wallets it opened to the end of the process, which wipes
// all of its secret memory at once; no decrypted secret may be left when the process is gone.

#include <fstream>
#include <random>

#include "CliTestSupport.h"

namespace e2e {
namespace {

class ProcessEnd : public CliTest {};

// A password of the wallet, decrypted by a listing or a search (which never print it), is found
// nowhere in the tool's memory as it leaves: the search runs in the tool itself, in its last call.
TEST_F(ProcessEnd, AListingOrASearchLeavesNoDecryptedPasswordInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime must come first; there the tool ends the ordinary way";
#endif
  std::mt19937 random(std::random_device{}());
  std::string secret = "kept-to-the-end ";
  for (int i = 0; i < 24; ++i) secret += static_cast<char>('a' + random() % 26);
  Wallet wallet;
  wallet.documentUUID = "DOCUMENT-UUID";
  for (int i = 0; i < 3000; ++i) {
    Entry entry;
    entry.uuid = "ENTRY-" + std::to_string(i);
    entry.title = "Entry " + std::to_string(i);
    entry.password = i == 1500 ? secret : "other " + std::to_string(i);
    entry.notes = std::string(static_cast<size_t>(i % 300), 'n');
    wallet.entries.push_back(entry);
  }
  WriteFile("end.lockvale4", WriteWallet(wallet, "pw"));

  // The number of places where the text lies in the tool's memory as a run of it ends.
  const auto copiesAtTheEnd = [this](const std::vector<std::string>& args, const std::string& text) {
    std::string hex;
    for (const char c : text) {
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[static_cast<uint8_t>(c) >> 4];
      hex += kDigits[static_cast<uint8_t>(c) & 15];
    }
    const std::filesystem::path result = dir.Path() / "scan-result";
    std::filesystem::remove(result);
    std::vector<std::string> environment = Environment(dir.Path());
    environment.push_back(std::string("LD_PRELOAD=") + LV_CLI_EXIT_SCAN);
    environment.push_back("LV_EXIT_SCAN_HEX=" + hex);
    environment.push_back("LV_EXIT_SCAN_RESULT=" + result.string());
    const RunResult run = RunProgram(LV_CLI_PROGRAM, args, "pw\n", environment);
    EXPECT_EQ(run.exitCode, kSuccess) << run.err;
    EXPECT_FALSE(Contains(run.out, text));
    std::ifstream found(result);
    std::string count;
    std::getline(found, count);
    return count;
  };
  const std::vector<std::string> listing = {"ls", PathOf("end.lockvale4"), "--password-stdin"};
  // The search sees what the tool still holds: the wallet's name, in its arguments.
  const std::string name = copiesAtTheEnd(listing, PathOf("end.lockvale4"));
  ASSERT_FALSE(name.empty()) << "the search did not run";
  EXPECT_NE(name, "0");
  // A listing, and a search, which reads every entry's texts folded.
  for (const std::vector<std::string>& command :
       {listing, {"search", PathOf("end.lockvale4"), "Entry 15", "--json", "--password-stdin"}}) {
    EXPECT_EQ(copiesAtTheEnd(command, secret), "0") << command[0] << ": copies of a decrypted password left";
  }
}

}  // namespace
}  // namespace e2e
