// Speed of a whole synchronization run against the sum of its parts, through a local Apache
// httpd with mod_dav (Basic authentication on 127.0.0.1, started and stopped by this program):
// two wallets of 10,000 entries that drifted apart from one ancestor (each side deleted 300 and
// added 500 entries of its own) are synchronized by the sync driver in a quick run on its own
// thread with the WebDAV transport, exactly as lockvale-cli sync runs it. Measured side by side
// in one run, each the best of several rounds (wall-clock time: the server is another process):
//   run    the driver's run, from the release of its start page until it shows the results:
//          listing, lock, download, reading, merge, writing, upload, local write, unlock,
//          saving the sources
//   parts  the same bytes moved and merged alone: the download of the source's wallet, the
//          merge (both wallets read kept encrypted, merged and written, as the run does), and
//          the upload of the merged wallet
// and prints run / (download + merge + upload), of the best times and as the median of each
// round's own ratio (the two differ when the machine is busy). Target: <= 1.5.
// Beside the download, libcurl alone fetches the same file from the same server in each round
// (a handle of its own, the body into a plain buffer): the download / curl ratio, as the median
// of the rounds' own ratios, says what the transport adds to the transfer. Target: <= 1.2.
// Usage: bench_sync [rounds] (default 5). Needs Apache httpd (scripts/install-deps.sh).

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "BenchWallets.h"
#include "net/CWebDavNetworkDelegate.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"
#include "support/DavServers.h"
#include "support/TempDir.h"
#include "sync/CLV_SyncClientNotificationOfFileUseChangeInfo.h"
#include "sync/CLV_SyncDelegateFactory.h"
#include "sync/CLV_SyncThread.h"
#include "sync/CLV_Synchronize.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t CollectBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// libcurl on its own: a GET with Basic authentication into a string; the body's length, or 0.
size_t CurlFetch(const std::string& url, std::string& body) {
  body.clear();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  const std::string credentials = std::string(nettest::kDavUser) + ":" + nettest::kDavPassword;
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_USERPWD, credentials.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 60L);
  long status = 0;
  if (curl_easy_perform(handle.get()) != CURLE_OK) return 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  return status == 200 ? body.size() : 0;
}

constexpr uint32_t kEntries = 10000;
constexpr const char* kWalletName = "bench.lockvale4";
constexpr const char* kIdentity = "bench-installation";

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The ancestor, then one side's drift: its own 300 deletions and 500 new entries.
CLV_MemoryBlock Drifted(const CLV_MemoryBlock& ancestor, uint32_t seed) {
  CLV_Document document;
  document.SetPassword(CLV_String(lvbench::kPassword));
  if (document.ReadFromBlock(ancestor) != 0) std::abort();
  std::mt19937 random(seed);
  std::vector<CLV_PasswordData*> doomed;
  for (uint32_t i = 0; i < 300; ++i)
    doomed.push_back(document.AllEntries()[(seed * 7919u + i * 31u) % document.AllEntries().Count()]);
  std::sort(doomed.begin(), doomed.end());
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  document.DeleteEntries(doomed);
  for (uint32_t i = 0; i < 500; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>();
    entry->SetField(kLVFieldTitle,
                    CLV_String("Side " + std::to_string(seed) + " account " + std::to_string(i)));
    entry->SetField(kLVFieldUserName, CLV_String("someone" + std::to_string(i) + "@mail.example.org"));
    entry->SetField(kLVFieldPassword, CLV_String(lvbench::RandomText(random, 16)));
    document.AddEntry(std::move(entry));
  }
  CLV_MemoryBlock file;
  document.WriteToBlock(file);
  return file;
}

// The user interface of a run without pages: the local wallet, and a hand-over that tells the
// measuring thread when the driver stops at a page.
class BenchUI : public CLV_SyncClientUIDelegate {
 public:
  explicit BenchUI(std::filesystem::path wallet) : wallet_(std::move(wallet)) {}

  void AwaitStop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  void WaitForUser() override {
    {
      std::lock_guard lock(mutex_);
      waiting_ = true;
    }
    changed_.notify_all();
    CLV_SyncClientUIDelegate::WaitForUser();
  }
  void ReleaseDriver() override {
    {
      std::lock_guard lock(mutex_);
      waiting_ = false;
    }
    CLV_SyncClientUIDelegate::ReleaseDriver();
  }
  bool failed = false;

  void ReportError(const CLV_Exception& error) override {
    failed = true;
    std::fprintf(stderr, "the run failed: %s (%d)\n", error.what(), error.Code());
  }
  void SetProgress(int32_t) override {}
  void ShowStep(CLV_SyncUISteps) override {}
  void LoadStoredPassword(CLV_SyncOneSourceInfo&) override {}
  void StoreSourcePassword(const CLV_SyncOneSourceInfo&) override {}
  CLV_Array<CLV_String> GetLocalFiles() override {
    CLV_Array<CLV_String> files;
    files.AddObject(std::make_unique<CLV_String>(wallet_.string()));
    return files;
  }
  void LocalFileWritten(const CLV_String&) override {}
  CLV_String ChooseLocalPath(const CLV_String& name) override {
    return CLV_String((wallet_.parent_path() / name.ToStdString()).string());
  }
  CLV_String FormatLogLine(int32_t type, const CLV_String&) override {
    return CLV_String(std::to_string(type));
  }
  void FormatError(const CLV_Exception& error, CLV_String& title, CLV_String&) override {
    title = CLV_String(error.what());
  }
  void SetBackgroundMode(bool) override {}
  void FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo&) override {}
  bool IsVisible() override { return false; }

 private:
  std::filesystem::path wallet_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  nettest::ApacheDav server;
  if (!server.Start()) {
    std::fprintf(stderr, "Apache httpd did not start:\n%s\n", server.Log().c_str());
    return 1;
  }
  TempDir folder;
  CLV_System::SetPreferenceFile(folder.Path() / "pdata");
  CLV_System::SetNetworkDelegateFactory(LVNetworkDelegateFactory(
      [] { return std::make_shared<CWebDavNetworkDelegate>(CLV_String(kIdentity)); }, nullptr));

  const CLV_MemoryBlock ancestor = lvbench::MakeWallet(kEntries);
  const CLV_MemoryBlock local = Drifted(ancestor, 1);
  const CLV_MemoryBlock remote = Drifted(ancestor, 2);
  const std::filesystem::path wallet = folder.Path() / kWalletName;
  const std::string base = server.BaseUrl();
  const CLV_String syncFolder((base + "Lockvale/").c_str());
  const CLV_String name(kWalletName);

  CLV_SyncAllSourcesInfo sources;
  {
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kLVServerWebDAV;
    source->serverInfo.address = CLV_String(base.c_str());
    source->serverInfo.userName = CLV_String(nettest::kDavUser);
    source->UpdateDisplayName();
    sources.sources.AddObject(std::move(source));
    sources.Save();
  }
  CWebDavNetworkDelegate transport{CLV_String(kIdentity)};
  CLV_SyncOneSourceInfo credentials;
  credentials.serverInfo.serverKind = kLVServerWebDAV;
  credentials.serverInfo.userName = CLV_String(nettest::kDavUser);
  credentials.serverInfo.password = CLV_String(nettest::kDavPassword);
  transport.source = &credentials;
  CLV_Array<CLV_String> listing;
  transport.ListFolder(CLV_String(base.c_str()), listing);
  transport.CreateFolder(CLV_String(base.c_str()), CLV_String("Lockvale"));

  auto madeUI = std::make_unique<BenchUI>(wallet);
  BenchUI& ui = *madeUI;
  CLV_SyncThread thread(std::move(madeUI), sources);
  CLV_SyncDriver& driver = thread.Driver();
  ui.AwaitStop();

  double bestRun = 1e9, bestDownload = 1e9, bestMerge = 1e9, bestUpload = 1e9;
  std::vector<double> roundRatios;
  double bestCurl = 1e9;
  std::vector<double> downloadRatios;
  // Round 0 warms up (the CA bundle, the server's workers) and is not counted.
  for (int round = 0; round <= rounds; ++round) {
    // The same start every round: the drifted wallets on both sides.
    if (SaveBytesToFile(wallet, local.Bytes(), local.Length()) != 0 ||
        transport.PutFile(syncFolder, name, remote, CLV_SyncPutCondition::Always()) != 0) {
      std::fprintf(stderr, "cannot reset the wallets\n");
      return 1;
    }
    // A wallet on a source was written long before a run, as in use: Apache tags a file changed
    // within its clock's second weakly, and an upload waits for the strong tag (about a second)
    // only right after another write.
    std::error_code aged;
    std::filesystem::last_write_time(server.Folder() / "Lockvale" / kWalletName,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1),
                                     aged);
    if (aged) {
      std::fprintf(stderr, "cannot age the source's wallet: %s\n", aged.message().c_str());
      return 1;
    }

    sources.sources[0]->serverInfo.password = CLV_String(nettest::kDavPassword);
    driver.runMode = kLVRunQuick;
    driver.currentSourceIndex = 0;
    driver.currentStep = StepRecentSyncs;
    const auto runStart = Clock::now();
    ui.ReleaseDriver();
    ui.AwaitStop();
    const double run = Seconds(Clock::now() - runStart);
    if (ui.failed) return 1;

    // The parts, on the same bytes: the source's wallet was replaced by the merge, so it is put
    // back first.
    transport.PutFile(syncFolder, name, remote, CLV_SyncPutCondition::Always());
    CLV_MemoryBlock downloaded;
    std::string etag;
    const auto downloadStart = Clock::now();
    if (transport.GetFile(syncFolder, name, downloaded, etag) != 0 || downloaded.Length() != remote.Length())
      return 1;
    const double download = Seconds(Clock::now() - downloadStart);
    std::string fetched;
    const auto curlStart = Clock::now();
    if (CurlFetch(base + "Lockvale/" + kWalletName, fetched) != remote.Length()) return 1;
    const double curl = Seconds(Clock::now() - curlStart);

    const auto mergeStart = Clock::now();
    CLV_Document localDocument(true);
    CLV_Document remoteDocument(true);
    if (localDocument.ReadFromBlock(local) != 0 || remoteDocument.ReadFromBlock(downloaded) != 0) return 1;
    const CLV_Synchronize merged(remoteDocument, localDocument, CLV_SyncMergeMode::Merge);
    (void)merged;
    CLV_MemoryBlock mergedLocal, mergedRemote;
    localDocument.WriteToBlock(mergedLocal);
    remoteDocument.WriteToBlock(mergedRemote);
    const double merge = Seconds(Clock::now() - mergeStart);

    const auto uploadStart = Clock::now();
    if (transport.PutFile(syncFolder, name, mergedRemote, CLV_SyncPutCondition::Always()) != 0) return 1;
    const double upload = Seconds(Clock::now() - uploadStart);

    std::printf("round %d: run %.1f ms; download %.1f ms (curl %.1f ms), merge %.1f ms, upload %.1f ms%s\n",
                round, run * 1e3, download * 1e3, curl * 1e3, merge * 1e3, upload * 1e3,
                round == 0 ? " (warm-up, not counted)" : "");
    if (round == 0) continue;
    roundRatios.push_back(run / (download + merge + upload));
    downloadRatios.push_back(download / curl);
    bestCurl = std::min(bestCurl, curl);
    bestRun = std::min(bestRun, run);
    bestDownload = std::min(bestDownload, download);
    bestMerge = std::min(bestMerge, merge);
    bestUpload = std::min(bestUpload, upload);
  }
  const double parts = bestDownload + bestMerge + bestUpload;
  std::printf("\nwallets of %u entries each, %u bytes on the source\n", kEntries, remote.Length());
  std::printf("run: %.1f ms; parts: %.1f ms (download %.1f + merge %.1f + upload %.1f)\n", bestRun * 1e3,
              parts * 1e3, bestDownload * 1e3, bestMerge * 1e3, bestUpload * 1e3);
  std::sort(roundRatios.begin(), roundRatios.end());
  std::printf(
      "overhead ratio run / parts: %.2f of the best times, %.2f the median of the rounds' own ratios "
      "(target <= 1.5)\n",
      bestRun / parts, roundRatios[roundRatios.size() / 2]);
  std::sort(downloadRatios.begin(), downloadRatios.end());
  std::printf(
      "download / curl fetching the same file: %.1f ms / %.1f ms = %.2f of the best times, %.2f the median "
      "of "
      "the rounds' own ratios (target <= 1.2)\n",
      bestDownload * 1e3, bestCurl * 1e3, bestDownload / bestCurl, downloadRatios[downloadRatios.size() / 2]);
  CLV_System::SetNetworkDelegateFactory(nullptr);
  return 0;
}
