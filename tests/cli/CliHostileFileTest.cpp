// Files made to cost the tool memory, opened as a user would open them but with the program's
// address space limited (RLIMIT_AS) to 256 MiB: a gigabyte that is no wallet is refused as no
// wallet (it used to be read whole first), and a wallet of half a million empty records is read,
// every record counted as damaged (those took some 90 times the file's size).

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "support/AddressSpace.h"

namespace e2e {
namespace {

constexpr rlim_t kAddressSpace = rlim_t{256} << 20;

class CliHostileFile : public CliTest {
 protected:
  void SetUp() override {
    if (!lvtest::kAddressSpaceLimitWorks) GTEST_SKIP() << "AddressSanitizer reserves the address space";
  }

  RunResult RunLimited(const std::vector<std::string>& args, const std::string& input = "") const {
    return RunProgram(LV_CLI_PROGRAM, args, input, Environment(dir.Path()), std::chrono::seconds(120),
                      kAddressSpace);
  }
};

TEST_F(CliHostileFile, GigabyteThatIsNoWalletIsRefusedWithoutBeingReadWhole) {
  MakeWallet("real.lockvale4", "pw", {{"Kept", "user", "secret", ""}});
  const Bytes real = FileBytes("real.lockvale4");
  const std::string zeros = PathOf("zeros.lockvale4");
  {
    const int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // sparse: no room taken on the disk
    ::close(fd);
  }
  const std::vector<std::vector<std::string>> commands = {
      {"info", zeros},
      {"ls", zeros, "--password-stdin"},
      {"add", zeros, "--title", "New", "--password-stdin"},
      {"merge", PathOf("real.lockvale4"), zeros, "--password-stdin"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    const RunResult result = RunLimited(command, "pw\n");
    EXPECT_EQ(result.exitCode, kDamaged) << result.err;
    EXPECT_NE(result.err.find(zeros + ": not a readable wallet (expected blowfish reference buffer)"),
              std::string::npos)
        << result.err;
  }
  EXPECT_EQ(FileBytes("real.lockvale4"), real);
}

TEST_F(CliHostileFile, HalfAMillionEmptyRecordsAreReadAndCounted) {
  MakeWallet("damaged.lockvale4", "pw", {{"Kept", "user", "secret", "Mail"}});
  Bytes bytes = FileBytes("damaged.lockvale4");
  constexpr size_t kRecords = 500000;
  const Bytes empty = {'P', 'd', 'a', 't', 0, 0, 0, 0};
  bytes.reserve(bytes.size() + kRecords * empty.size());
  for (size_t i = 0; i < kRecords; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
  WriteFile("damaged.lockvale4", bytes);

  const RunResult info = RunLimited({"info", PathOf("damaged.lockvale4"), "--json"});
  EXPECT_EQ(info.exitCode, kDamaged) << info.err;
  EXPECT_NE(info.out.find("\"read_errors\":500000"), std::string::npos) << info.out;

  const RunResult listed = RunLimited({"ls", PathOf("damaged.lockvale4"), "--password-stdin"}, "pw\n");
  EXPECT_EQ(listed.exitCode, kDamaged) << listed.err;
  EXPECT_NE(listed.err.find("(500000 read errors)"), std::string::npos) << listed.err;
  EXPECT_NE(listed.out.find("Kept"), std::string::npos) << listed.out;
  EXPECT_EQ(FileBytes("damaged.lockvale4"), bytes);
}

}  // namespace
}  // namespace e2e
