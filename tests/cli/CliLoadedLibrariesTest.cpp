// What the tool makes the dynamic loader map, in the loader's own account of it (LD_DEBUG=libs):
// the commands that work on wallets start without the network and keyring libraries, and only
// sync, which runs the helper beside the tool, brings them in. Also --version.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace e2e {
namespace {

// The libraries of the network (both libcurls and what they pull in) and of the keyring.
const std::vector<std::string> kNetworkAndKeyring = {
    "libcurl.so",        "libcurl-gnutls.so", "libssl.so",    "libnss3.so",    "libldap",
    "libgssapi_krb5.so", "librtmp.so",        "liboauth.so",  "libjansson.so", "libpugixml.so",
    "libsecret-1.so",    "libglib-2.0.so",    "libgio-2.0.so"};

// The file names in the loader's "file=NAME [N];  needed by ..." and "trying file=PATH" lines.
std::set<std::string> LoadedLibraries(const std::string& loaderLog) {
  std::set<std::string> names;
  std::istringstream lines(loaderLog);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t start = line.find("file=");
    if (start == std::string::npos) continue;
    const size_t end = line.find_first_of(" [;", start + 5);
    const std::string file =
        line.substr(start + 5, end == std::string::npos ? std::string::npos : end - start - 5);
    names.insert(std::filesystem::path(file).filename().string());
  }
  return names;
}

std::vector<std::string> NetworkAndKeyringAmong(const std::set<std::string>& loaded) {
  std::vector<std::string> found;
  for (const std::string& name : loaded) {
    for (const std::string& library : kNetworkAndKeyring) {
      if (name.starts_with(library)) found.push_back(name);
    }
  }
  return found;
}

class CliLoadedLibrariesTest : public CliTest {
 protected:
  RunResult RunWatched(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = "", std::vector<std::string> environment = {}) const {
    if (environment.empty()) environment = Environment(dir.Path());
    environment.push_back("LD_DEBUG=libs");
    return RunProgram(program, args, input, environment);
  }
};

TEST_F(CliLoadedLibrariesTest, CommandsOnWalletsLoadNeitherTheNetworkNorTheKeyring) {
  MakeWallet("w.lockvale4", "pw", {{"Mail", "ann", "secret", "Web"}, {"Bank", "bob", "hidden", "Money"}});
  const std::string wallet = PathOf("w.lockvale4");
  const std::vector<std::vector<std::string>> commands = {
      {"ls", wallet, "--password-stdin"},
      {"ls", wallet, "--json", "--password-stdin"},
      {"show", wallet, "Mail", "--password-stdin"},
      {"search", wallet, "an", "--json", "--password-stdin"},
      {"add", wallet, "--title", "Shop", "--password", "x", "--password-stdin"},
      {"info", wallet},
      {"generate", "--type", "3"},
      {"--version"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    const RunResult run = RunWatched(LV_CLI_PROGRAM, command, "pw\n");
    ASSERT_EQ(run.exitCode, kSuccess) << run.err;
    const std::set<std::string> loaded = LoadedLibraries(run.err);
    // The account is there: the C library itself is in it.
    EXPECT_TRUE(loaded.contains("libc.so.6")) << run.err;
    EXPECT_EQ(NetworkAndKeyringAmong(loaded), std::vector<std::string>{});
  }
}

TEST_F(CliLoadedLibrariesTest, SyncRunsTheHelperWithTheNetworkAndTheKeyring) {
  // Conflicting sources: the helper's own check of the options answers, after the loader has
  // mapped what sync needs, and before anything is asked or sent.
  const RunResult run = RunWatched(LV_CLI_PROGRAM, {"sync", "--dropbox", "--url", "http://127.0.0.1:9/"});
  EXPECT_EQ(run.exitCode, kUsage);
  EXPECT_NE(run.err.find("lockvale-cli: sync: give either --dropbox or --url or --source"), std::string::npos)
      << run.err;
  const std::set<std::string> loaded = LoadedLibraries(run.err);
  const std::vector<std::string> found = NetworkAndKeyringAmong(loaded);
  const auto has = [&](const std::string& prefix) {
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& name) { return name.starts_with(prefix); });
  };
  EXPECT_TRUE(has("libcurl.so")) << run.err;
  EXPECT_TRUE(has("libsecret-1.so")) << run.err;
}

TEST_F(CliLoadedLibrariesTest, WithoutTheHelperBesideItSyncFailsAndRunsNoProgramOfThatNameFromElsewhere) {
  // The tool alone in a folder of its own; a program named like the helper, first on PATH, would
  // leave a mark if it ran.
  const std::filesystem::path alone = dir.Path() / "bin";
  const std::filesystem::path planted = dir.Path() / "planted";
  std::filesystem::create_directories(alone);
  std::filesystem::create_directories(planted);
  std::filesystem::copy_file(LV_CLI_PROGRAM, alone / "lockvale-cli");
  const std::filesystem::path mark = dir.Path() / "planted-program-ran";
  {
    std::ofstream script(planted / "lockvale-cli-sync");
    script << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
  }
  ::chmod((planted / "lockvale-cli-sync").c_str(), 0755);
  std::vector<std::string> environment = Environment(dir.Path());
  for (std::string& variable : environment) {
    if (variable.starts_with("PATH=")) variable = "PATH=" + planted.string() + ":/usr/bin:/bin";
  }
  const RunResult run = RunProgram((alone / "lockvale-cli").string(),
                                   {"sync", "--dropbox", "--url", "http://127.0.0.1:9/"}, "", environment);
  EXPECT_EQ(run.exitCode, kFile);
  EXPECT_NE(run.err.find("sync: cannot run " + (alone / "lockvale-cli-sync").string()), std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(mark));
  // The other commands do not need it.
  const RunResult version = RunProgram((alone / "lockvale-cli").string(), {"--version"}, "", environment);
  EXPECT_EQ(version.exitCode, kSuccess) << version.err;
}

TEST_F(CliLoadedLibrariesTest, VersionPrintsTheToolsNameAndTheProjectsVersion) {
  const RunResult run = Run({"--version"});
  EXPECT_EQ(run.exitCode, kSuccess);
  EXPECT_EQ(run.out, std::string("lockvale-cli ") + LV_PROJECT_VERSION + "\n");
  EXPECT_EQ(run.err, "");
  // The help names it.
  EXPECT_NE(Run({"--help"}).out.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace e2e
