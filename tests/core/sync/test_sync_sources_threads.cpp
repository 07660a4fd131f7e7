// The stored sync sources between the three threads that share them: the sync thread runs
// background synchronizations with a stored source (and stores what the runs made of it), the
// sync server's worker pairs devices and admits them, the settings page removes sources and shows
// the list. Each keeps to the sources' lock; run under ThreadSanitizer, a change outside it is
// reported.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "MemoryRemote.h"
#include "MemoryRemoteSource.h"
#include "SyncTestFolder.h"
#include "SyncWallets.h"
#include "runtime/CLV_System.h"

namespace {

const std::string kSharedWallet = "Personal.lockvale4";
constexpr int kRuns = 12;
constexpr int kPairings = 150;

CLV_MemoryBlock StoredForm(const CLV_SyncAllSourcesInfo& sources) {
  CLV_MemoryBlock bytes;
  CLV_MemoryStream stream(bytes);
  const CLV_SyncSourcesLock lock(sources);
  sources.WriteToStream(stream);
  return bytes;
}

class SyncSourcesThreads : public ::testing::Test {
 protected:
  SyncSourcesThreads() {
    CLV_System::SetPreferenceFile(folder_ / "prefs");
    remote_.MakeFolder(lvtest::kRemoteBase);
  }

  SyncTestFolder folder_;
  MemoryRemote remote_;
  lvtest::RemoteFactory factory_{remote_};
};

TEST_F(SyncSourcesThreads, RunsPairingAndTheSettingsPageShareTheSourcesAndTheFileKeepsTheLast) {
  lvtest::SyncComputer a("A", folder_ / "A", factory_, lvtest::WebDAVSource());
  lvtest::WriteWallet(a.Offer(kSharedWallet), {"mine"});
  CLV_SyncAllSourcesInfo& sources = a.Sources();

  // The sync server's worker: devices pair (a known name again, or a new one) and ask to be let in.
  std::thread server([&] {
    for (int i = 0; i < kPairings; ++i) {
      const CLV_String pid("pid-" + std::to_string(i));
      sources.RememberDevice(CLV_String("Phone " + std::to_string(i % 7)), pid);
      sources.IsPairedDevice(pid);
    }
  });
  // The settings page: removes the last device it shows, and shows the list again.
  std::thread page([&] {
    for (int i = 0; i < kPairings; ++i) {
      const CLV_SyncSourcesLock lock(sources);
      std::string shown;
      for (const CLV_SyncOneSourceInfo* source : sources.sources)
        shown += source->LastSyncText().ToStdString();
      const uint32_t count = sources.sources.Count();
      if (i % 3 == 0 && count > 1 && sources.sources[count - 1]->serverInfo.serverKind == kLVServerDevice) {
        sources.sources.RemoveObjectAtIndex(count - 1);
        sources.Save();
      }
    }
  });
  // The interface starts background runs; the sync thread runs them with the stored source.
  for (int run = 0; run < kRuns; ++run) {
    ASSERT_TRUE(a.Driver().StartBackgroundSync()) << run;
    ASSERT_EQ(a.UI().AwaitPage(), StepRecentSyncs) << run;
  }
  server.join();
  page.join();

  EXPECT_TRUE(a.UI().reportedErrors.empty());
  EXPECT_EQ(lvtest::TitlesOfBytes(remote_.Read(lvtest::kRemoteFolder + kSharedWallet)),
            std::vector<std::string>{"mine"});
  // The runs stored their source's values in the one stored source, not in copies of it.
  int webDAV = 0;
  for (const CLV_SyncOneSourceInfo* source : sources.sources) {
    if (source->serverInfo.serverKind != kLVServerWebDAV) continue;
    ++webDAV;
    EXPECT_GT(source->lastSyncTime, 0u);
    ASSERT_EQ(source->pairs.Count(), 1u);
    EXPECT_EQ(source->pairs[0]->name.ToStdString(), kSharedWallet);
  }
  EXPECT_EQ(webDAV, 1);
  // Every change was saved under the lock it was made under: the file holds the last state.
  CLV_SyncAllSourcesInfo reloaded;
  reloaded.Load();
  EXPECT_EQ(StoredForm(reloaded).Compare(StoredForm(sources)), 0);
}

// A run works on a copy of its source: what others change in the stored source meanwhile (the
// settings page's check box, the credential of a device that paired with the sync server) stays
// when the run stores its values; a source removed meanwhile comes back with the run's values.
TEST_F(SyncSourcesThreads, ARunStoresItsValuesAndKeepsWhatOthersChangedMeanwhile) {
  CLV_SyncAllSourcesInfo sources;
  auto device = std::make_unique<CLV_SyncOneSourceInfo>();
  device->serverInfo.serverKind = kLVServerDevice;
  device->serverInfo.address = CLV_String("phone.local");
  device->UpdateDisplayName();
  sources.sources.AddObject(std::move(device));

  const CLV_Ref<CLV_SyncOneSourceInfo> run = sources.CopyForRun(0);
  ASSERT_TRUE(run);
  EXPECT_NE(run.Get(), sources.sources[0]);
  EXPECT_FALSE(sources.CopyForRun(1));
  EXPECT_FALSE(sources.CopyForRun(-1));

  // Meanwhile: the user clears the check box, the phone pairs with this computer's server.
  sources.sources[0]->acceptNewFiles = false;
  sources.RememberDevice(CLV_String("phone.local"), CLV_String("paired-credential"));
  // The run: the device's own identifier, a file pair, the time.
  run->serverInfo.pairingID = CLV_String("device-own-pid");
  run->pairs.AddObject(std::make_unique<CLV_SyncFilePair>())->name = CLV_String(kSharedWallet);
  run->lastSyncTime = 1234;
  EXPECT_EQ(sources.sources[0]->pairs.Count(), 0u);  // the stored source waits for the run's end

  sources.StoreRunSource(*run);
  ASSERT_EQ(sources.sources.Count(), 1u);
  const CLV_SyncOneSourceInfo& stored = *sources.sources[0];
  EXPECT_EQ(stored.serverInfo.pairingID.ToStdString(), "device-own-pid");
  EXPECT_EQ(stored.lastSyncTime, 1234u);
  ASSERT_EQ(stored.pairs.Count(), 1u);
  EXPECT_EQ(stored.pairs[0]->name.ToStdString(), kSharedWallet);
  EXPECT_FALSE(stored.acceptNewFiles);
  EXPECT_TRUE(sources.IsPairedDevice(CLV_String("paired-credential")));
  CLV_SyncAllSourcesInfo reloaded;
  reloaded.Load();
  EXPECT_EQ(StoredForm(reloaded).Compare(StoredForm(sources)), 0);

  // Removed on the settings page while the run went on: the run's end stores it again, once.
  sources.sources.RemoveAllObjects();
  sources.StoreRunSource(*run);
  sources.StoreRunSource(*run);
  ASSERT_EQ(sources.sources.Count(), 1u);
  EXPECT_EQ(sources.sources[0]->lastSyncTime, 1234u);
  // A run's copy of a source no longer listed changes nothing when it only updates.
  sources.sources.RemoveAllObjects();
  sources.UpdateStoredSource(*run);
  EXPECT_EQ(sources.sources.Count(), 0u);
}

}  // namespace
