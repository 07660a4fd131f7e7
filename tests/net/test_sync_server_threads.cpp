// The sync server beside the other users of the stored sync sources: phones pair with the real
// server over HTTP on 127.0.0.1 (its workers store them) and paired phones ask to be let in,
// while this computer's sync thread runs background synchronizations with a stored source and
// stores what they made of it, and the settings page removes the phones it lists. All of them
// keep to the sources' lock; run under ThreadSanitizer, a change outside it is reported.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "LoopbackServerOptions.h"
#include "RawHttp.h"
#include "RecordingServerHost.h"
#include "core/sync/MemoryRemote.h"
#include "core/sync/MemoryRemoteSource.h"
#include "core/sync/SyncTestFolder.h"
#include "core/sync/SyncWallets.h"
#include "net/LVServer.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

using nettest::Exchange;

constexpr int kPhones = 25;
constexpr int kRuns = 8;
const std::string kWallet = "Personal.lockvale4";

std::string StartSync(const std::string& pid, const std::string& name, int welcome) {
  std::string target = "/StartSync.cgi?mode=2";
  if (welcome != 0) target += "&welcome=" + std::to_string(welcome);
  return "GET " + target + " HTTP/1.1\r\nHost: a\r\nPid: " + pid + "\r\nFrom: " + name +
         "\r\nVersion: 1\r\n\r\n";
}

TEST(SyncServerThreads, PairingRunsAndTheSettingsPageShareTheSources) {
  SyncTestFolder folder;
  CLV_System::SetPreferenceFile(folder / "prefs");
  MemoryRemote remote;
  remote.MakeFolder(lvtest::kRemoteBase);
  lvtest::RemoteFactory factory(remote);
  lvtest::SyncComputer computer("A", folder / "A", factory, lvtest::WebDAVSource());
  lvtest::WriteWallet(computer.Offer(kWallet), {"mine"});
  CLV_SyncAllSourcesInfo& sources = computer.Sources();

  nettest::RecordingServerHost host;
  LVServer server(
      nettest::LoopbackServerOptions("9A1C7E00-0000-4000-8000-00000000A11C", "computer-a.local.", &sources),
      host);
  server.EnableServer(true);
  ASSERT_TRUE(server.WaitUntilStarted());
  const int port = server.Port();

  // Phones pair one after the other, each with the number shown for it, and then come back (a
  // phone the settings page removed meanwhile is refused then).
  int paired = 0;
  std::thread pairing([&] {
    for (int phone = 0; phone < kPhones; ++phone) {
      const std::string pid = "phone-pid-" + std::to_string(phone);
      const std::string name = "Phone " + std::to_string(phone % 5);
      if (Exchange(port, StartSync(pid, name, 0)).status != 404) continue;
      if (Exchange(port, StartSync(pid, name, host.LastNumber())).status != 200) continue;
      ++paired;
      Exchange(port, StartSync(pid, name, 0));
    }
  });
  // The settings page: lists the sources and removes the last phone now and then.
  std::thread page([&] {
    for (int round = 0; round < kPhones * 4; ++round) {
      const CLV_SyncSourcesLock lock(sources);
      std::string shown;
      for (const CLV_SyncOneSourceInfo* source : sources.sources)
        shown += source->LastSyncText().ToStdString();
      const uint32_t count = sources.sources.Count();
      if (round % 5 == 4 && count > 1 &&
          sources.sources[count - 1]->serverInfo.serverKind == kLVServerDevice) {
        sources.sources.RemoveObjectAtIndex(count - 1);
        sources.Save();
      }
      std::this_thread::yield();
    }
  });
  // The interface starts background runs; the sync thread runs them with the stored source.
  for (int run = 0; run < kRuns; ++run) {
    ASSERT_TRUE(computer.Driver().StartBackgroundSync()) << run;
    ASSERT_EQ(computer.UI().AwaitPage(), StepRecentSyncs) << run;
  }
  pairing.join();
  page.join();
  server.EnableServer(false);

  EXPECT_EQ(paired, kPhones) << "every phone paired with the number shown for it";
  EXPECT_TRUE(computer.UI().reportedErrors.empty());
  EXPECT_EQ(lvtest::TitlesOfBytes(remote.Read(lvtest::kRemoteFolder + kWallet)),
            std::vector<std::string>{"mine"});
  int webDAV = 0;
  for (const CLV_SyncOneSourceInfo* source : sources.sources)
    webDAV += source->serverInfo.serverKind == kLVServerWebDAV;
  EXPECT_EQ(webDAV, 1) << "the runs stored their source's values in the one stored source";
  CLV_SyncAllSourcesInfo reloaded;
  reloaded.Load();
  EXPECT_EQ(reloaded.Count(), sources.Count()) << "the file holds the last state of the sources";
  CLV_System::SetPreferenceFile({});
}

}  // namespace
