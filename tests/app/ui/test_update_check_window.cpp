// The update check as the user meets it: the progress window over a real check against a feed
// served on 127.0.0.1, on demand and automatically, and the once-per-run rule of the automatic
// check.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>

#include "ModalDriver.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "net/CLVCaBundle.h"
#include "net/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "ui/CAsyncCommDlg.h"
#include "ui/CUpdateCheck.h"

namespace {

using nettest::ScriptedAnswer;
using nettest::ScriptedHttpServer;

// Tests the update check as the user sees it. Each test serves a scripted RSS feed from
// ScriptedHttpServer on a local port and builds a CUpdateCheck::Context aimed at it, with fixed
// program facts and a counter as recordCheck. It then calls CheckForUpdates on demand (false) or
// automatically (true). When a window is expected, the queued ModalDriver action starts a 5 ms
// timer on that window, which waits for the button named "1" to show, reads a label and clicks the
// button. Feed wraps the given enclosure attributes in a one-item feed answered with status 200.
ScriptedAnswer Feed(const std::string& enclosure) {
  return ScriptedAnswer{
      200,
      {"Content-Type: application/rss+xml"},
      "<?xml version=\"1.0\"?><rss><channel><item><enclosure " + enclosure + "/></item></channel></rss>",
      std::nullopt};
}

class UpdateCheckWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    // The strings must be loaded so LVString comparisons match the text the window shows.
    ASSERT_TRUE(CLVStrings::Load(QStringLiteral(LV_UI_BUNDLE), &error)) << error.toStdString();
  }

  CUpdateCheck::Context Context(const std::string& feedAddress) {
    CUpdateCheck::Context context;
    context.feedAddress = feedAddress;
    context.facts = CUpdateCheck::ProgramFacts(QStringLiteral("4.8.1.412"), 7);
    context.services.caBundle = &bundle_;
    // Counts each time the check records itself; tests reset or read it.
    context.recordCheck = [this] { ++recorded_; };
    return context;
  }

  TempDir folder_;
  // Declared after folder_, so the bundle is built once the temporary folder exists.
  CLVCaBundle bundle_{folder_.Path(), {}};
  std::atomic<int> recorded_{0};
  ModalDriver driver_;
};

TEST_F(UpdateCheckWindowTest, OnDemandANewerBuildShowsTheDownloadLinkAndIsRecorded) {
  ScriptedHttpServer server({Feed(
      "sparkle:version=\"413\" sparkle:shortVersionString=\"4.9\" url=\"https://dl.test/lv_4.9.deb\"")});
  QString link;
  driver_.Expect([&](QWidget* modal) {
    auto* poll = new QTimer(modal);
    // Polls until the button shows, because the result arrives after the network answer.
    QObject::connect(poll, &QTimer::timeout, modal, [modal, &link] {
      auto* ok = modal->findChild<QPushButton*>(QStringLiteral("1"));
      if (ok->isHidden()) return;
      link = modal->findChild<QLabel*>(QStringLiteral("1130"))->text();
      ok->click();
    });
    poll->start(5);
  });

  // A build number of 413 above the program's 412 returns 1.
  EXPECT_EQ(
      CUpdateCheck::CheckForUpdates(false, Context(server.Url("/cgi-bin/SharewareAppCast.pl?")), nullptr), 1);

  EXPECT_TRUE(link.contains(QStringLiteral("<a href=\"https://dl.test/lv_4.9.deb\">"))) << link.toStdString();
  EXPECT_TRUE(link.contains(QStringLiteral("4.9"))) << link.toStdString();
  EXPECT_EQ(recorded_, 1);
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string system = LVEncodeUpdateQueryValue(LVKernelRelease());
  // The query carries the program facts in this order, with sys set to the encoded kernel release.
  EXPECT_EQ(server.Requests()[0].target,
            "/cgi-bin/SharewareAppCast.pl?bld=412&freq=7&prd=lvw&end=i386&ver=4.8.1&mac=&sys=" + system);
  EXPECT_TRUE(driver_.Unexpected().empty());
}

TEST_F(UpdateCheckWindowTest, AutomaticChecksWithoutANewerBuildNeverShowAWindow) {
  struct Case {
    const char* what;
    std::optional<ScriptedAnswer> answer;  // none: nobody listens
    int32_t result;
    int recorded;
  } cases[] = {
      {"equal build", Feed("sparkle:version=\"412\" url=\"https://dl.test/a\""), 0, 1},
      {"older build", Feed("sparkle:version=\"17\" url=\"https://dl.test/a\""), 0, 1},
      {"no build number", Feed("sparkle:shortVersionString=\"9.0\" url=\"https://dl.test/a\""), -1, 0},
      {"not a feed", ScriptedAnswer{200, {}, "<html>maintenance</html>", std::nullopt}, -1, 0},
      {"network failure", std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    recorded_ = 0;
    std::string address;
    std::unique_ptr<ScriptedHttpServer> server;
    // A case with an answer serves it once at /feed?.
    if (c.answer) {
      server = std::make_unique<ScriptedHttpServer>(std::vector<ScriptedAnswer>{*c.answer});
      address = server->Url("/feed?");
    } else {
      // The server lives only inside this block, so the address points at a port nobody listens on
      // anymore.
      ScriptedHttpServer gone({Feed("")});
      address = gone.Url("/feed?");
    }
    // No newer build returns 0 and is recorded. A feed without a build number, or no feed at all,
    // returns -1 and is not recorded. A network failure returns 0 and is not recorded.
    EXPECT_EQ(CUpdateCheck::CheckForUpdates(true, Context(address), nullptr), c.result) << c.what;
    EXPECT_EQ(recorded_, c.recorded) << c.what;
  }
  EXPECT_TRUE(driver_.Unexpected().empty()) << "a window appeared";
}

TEST_F(UpdateCheckWindowTest, OnDemandANetworkFailureIsReportedAndNotRecorded) {
  std::string address;
  {
    // Same trick: the server is gone once the block ends.
    ScriptedHttpServer gone({Feed("")});
    address = gone.Url("/feed?");
  }
  QString shown;
  driver_.Expect([&](QWidget* modal) {
    auto* poll = new QTimer(modal);
    QObject::connect(poll, &QTimer::timeout, modal, [modal, &shown] {
      auto* ok = modal->findChild<QPushButton*>(QStringLiteral("1"));
      if (ok->isHidden()) return;
      shown = modal->findChild<QLabel*>(QStringLiteral("1129"))->text();
      ok->click();
    });
    poll->start(5);
  });
  // On demand, a network failure shows its message in the window and still returns 0.
  EXPECT_EQ(CUpdateCheck::CheckForUpdates(false, Context(address), nullptr), 0);
  EXPECT_EQ(shown, LVString(IDS_UPDATE_NETWORK_FAILED));
  EXPECT_EQ(recorded_, 0);
}

TEST_F(UpdateCheckWindowTest, CancelAbortsTheTransferAndReportsTheCancel) {
  ScriptedAnswer stalled = Feed("sparkle:version=\"999\" url=\"https://dl.test/a\"");
  // Stalls the answer so the transfer is still running when the button named "2" is clicked.
  stalled.stallAfter = 5;
  ScriptedHttpServer server({stalled});
  QString statusAfterCancel;
  QString shown;
  driver_.Expect([&](QWidget* modal) {
    auto* poll = new QTimer(modal);
    // The lambda is copied into the connection and is not mutable, so the flag is shared through a
    // pointer to survive between ticks.
    auto cancelled = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, modal, [&, modal, cancelled] {
      if (!*cancelled) {
        // Waits until the server has the request, so the click lands mid-transfer.
        if (server.Requests().empty()) return;
        *cancelled = true;
        modal->findChild<QPushButton*>(QStringLiteral("2"))->click();
        // Read right after the click, to see the status shown while cancelling.
        statusAfterCancel = modal->findChild<QLabel*>(QStringLiteral("1128"))->text();
        return;
      }
      auto* ok = modal->findChild<QPushButton*>(QStringLiteral("1"));
      if (ok->isHidden()) return;
      shown = modal->findChild<QLabel*>(QStringLiteral("1129"))->text();
      ok->click();
    });
    poll->start(5);
  });
  EXPECT_EQ(CUpdateCheck::CheckForUpdates(false, Context(server.Url("/feed?")), nullptr), 0);
  EXPECT_EQ(statusAfterCancel, LVString(IDS_UPDATE_CANCELLING));
  EXPECT_EQ(shown, LVString(IDS_UPDATE_CANCELLED));
  EXPECT_EQ(recorded_, 0);
}

TEST(UpdateCheckTrigger, OnlyTheFirstIdleMomentOfARunConsidersTheCheck) {
  const SYSTEMTIME now = SystemTimeFromUnixMilliseconds(1'800'000'000'000);
  // Moves back from now by whole days of 86,400,000 ms.
  const auto daysAgo = [&](int days) {
    return SystemTimeFromUnixMilliseconds(1'800'000'000'000 - int64_t{days} * 86'400'000);
  };
  struct Case {
    bool enabled;
    int daysAgo;
    bool starts;
  } cases[] = {{true, 6, false}, {true, 7, true}, {false, 30, false}, {true, 400, true}};
  for (const auto& c : cases) {
    // A fresh trigger per case stands for a new run of the program.
    CUpdateCheckTrigger trigger;
    EXPECT_EQ(trigger.ConsiderOnIdle(c.enabled, daysAgo(c.daysAgo), now, 7), c.starts) << c.daysAgo;
    // The same trigger refuses a second time even when enabled and long overdue.
    EXPECT_FALSE(trigger.ConsiderOnIdle(true, daysAgo(400), now, 7))
        << "a second idle moment of the same run";
  }
}

}  // namespace
