// Another Lockvale computer for the device sync tests: a process of its own with its own data
// folder that offers the wallets named on its command line through the sync server and accepts
// sync requests. What it would show the user (the pairing number, the device's visit) goes to
// its standard output, one line each, for the test to read.
//
//   lv_sync_server_peer DATA_FOLDER IDENTITY WALLET...
//
// It prints "port N" once it listens on 127.0.0.1 and runs until SIGTERM.

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "net/LVServer.h"
#include "net/LVServerHost.h"
#include "net/LVServerIdentity.h"
#include "runtime/CLV_System.h"

namespace {

class PrintingHost : public LVServerHost {
 public:
  explicit PrintingHost(std::vector<std::string> offered) : offered_(std::move(offered)) {}
  void DeviceSyncStarting() override { Say("starting"); }
  void DeviceSyncEnded() override { Say("ended"); }
  void ShowPairing(int number, const std::string& deviceName) override {
    Say("pair " + std::to_string(number) + " " + deviceName);
  }
  void ClosePairing() override { Say("close"); }
  void PairingPaused(std::chrono::seconds left, int wrongNumbers, int addresses) override {
    Say("paused " + std::to_string(left.count()) + " " + std::to_string(wrongNumbers) + " " +
        std::to_string(addresses));
  }
  std::vector<std::string> OfferedWallets() override { return offered_; }

  static void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::vector<std::string> offered_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATA_FOLDER IDENTITY WALLET...\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // Blocked before any thread starts, so that only the wait below takes them.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const std::filesystem::path data = argv[1];
  std::filesystem::create_directories(data);
  CLV_System::SetPreferenceFile(data / "pdata");
  PrintingHost host(std::vector<std::string>(argv + 3, argv + argc));
  LVServerOptions options;
  options.port = 0;
  options.bindAddress = "127.0.0.1";
  // The identity its server presents, as the program derives it from the installation's.
  options.serverIdentity = LVServerIdentity(argv[2]);
  options.ownName = [] { return std::string("peer-computer.local."); };
  LVServer server(options, host);
  server.EnableServer(true);
  if (!server.WaitUntilStarted()) {
    std::fprintf(stderr, "the sync server did not start\n");
    return 1;
  }
  PrintingHost::Say("port " + std::to_string(server.Port()));
  int received = 0;
  sigwait(&stop, &received);
  server.EnableServer(false);
  return 0;
}
