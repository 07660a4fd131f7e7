// The find-device page and this computer's DNS-SD service with a real Avahi daemon in a private
// network namespace (tests/net/AvahiNamespace.h): other computers published there by Avahi's
// own tools are shown by their host names and stored by host name and published port; one whose
// host has no address is never stored with a port 0; this computer publishes its server identity
// and never its installation identifier, and still knows its own record. Without namespaces or
// Avahi those tests are skipped with the reason; the row texts and stored addresses of hostile
// names need no daemon.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QSettings>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ShellWorld.h"
#include "core/sync/QuietSyncUI.h"
#include "core/sync/SyncTestFolder.h"
#include "net/AvahiNamespace.h"
#include "net/CLVBonjour.h"
#include "net/LVServer.h"
#include "net/LVServerIdentity.h"
#include "support/TestProcess.h"
#include "sync/CLV_SyncDriver.h"
#include "sync/CLV_SyncPreferences.h"
#include "ui/CAppTray.h"
#include "ui/CSyncWizFindDevice.h"

namespace {

using Record = CLVBonjour::MachineRecord;

Record Machine(std::string serviceName, std::string hostTarget = {}, uint16_t port = 0,
               bool hasAddress = false) {
  Record record;
  record.serviceName = std::move(serviceName);
  record.hostTarget = std::move(hostTarget);
  record.port = port;
  record.hasAddress = hasAddress;
  if (hasAddress) record.address = {127, 0, 0, 1};
  return record;
}

// Another computer's discovery object, with its server identity.
CLVBonjour::Options Identified(const std::string& installation) {
  CLVBonjour::Options options;
  options.ownIdentity = LVServerIdentity(installation);
  return options;
}

TEST(FindDeviceRows, ShowTheHostNameOnceKnownElseAShortenedServiceNameAndNeverNetworkFormatting) {
  struct Case {
    Record machine;
    QString shown;
  };
  const Case cases[] = {
      {Machine("Lockvale4 Sync (3F2A9C01-AAAA-4BBB-8CCC-DDDDEEEEFFFF)", "alice-laptop.local.", 5756, true),
       QStringLiteral("alice-laptop")},
      {Machine("x", "Bob-Desktop.LOCAL", 5756), QStringLiteral("Bob-Desktop")},
      {Machine("x", "files.example.org.", 5756), QStringLiteral("files.example.org")},
      // Not resolved yet: the service name, its identity shortened.
      {Machine("Lockvale4 Sync (3F2A9C01-AAAA-4BBB-8CCC-DDDDEEEEFFFF)"),
       QStringLiteral("Lockvale4 Sync (3F2A9C01\u2026)")},
      {Machine("Lockvale4 Sync (3F2A)"), QStringLiteral("Lockvale4 Sync (3F2A)")},
      {Machine("Lucy's Phone"), QStringLiteral("Lucy's Phone")},
      // Line breaks, control and direction characters from the network make no second line and
      // turn no text around.
      {Machine("Evil\nPhone\t\x07"), QStringLiteral("Evil Phone")},
      {Machine("\u202Eenohp\u200B"), QStringLiteral("enohp")},
      {Machine("<b>Bold</b> &amp;"), QStringLiteral("<b>Bold</b> &amp;")},
      {Machine(std::string(200, 'n')), QString(63, u'n') + QChar(u'\u2026')},
      // Never an empty row.
      {Machine(""), QStringLiteral("\u2026")},
      {Machine("\u200B\u200B"), QStringLiteral("\u2026")},
      {Machine("", ".local."), QStringLiteral("\u2026")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSyncWizFindDevice::ShownName(c.machine), c.shown)
        << c.machine.serviceName << " / " << c.machine.hostTarget;
  }
}

TEST(FindDeviceRows, StoreOnlyAResolvedMachineByAHostNameThatStaysAHostInTheUrl) {
  struct Case {
    Record machine;
    std::string address;
  };
  const Case cases[] = {
      {Machine("s", "alice-laptop.local.", 5756, true), "alice-laptop.local."},
      {Machine("s", "alice-laptop.local", 40123, true), "alice-laptop.local."},
      // Not resolved: no host, no port or no address.
      {Machine("s", "", 5756, true), ""},
      {Machine("s", "alice-laptop.local.", 0, true), ""},
      {Machine("s", "alice-laptop.local.", 5756, false), ""},
      // A host name that would end the URL's host part early.
      {Machine("s", "evil.example.org/x?.local.", 5756, true), ""},
      {Machine("s", "me@evil.local.", 5756, true), ""},
      {Machine("s", "evil.local.:80", 5756, true), ""},
      {Machine("s", "evil local.", 5756, true), ""},
      {Machine("s", "evil%2flocal.", 5756, true), ""},
      {Machine("s", ".", 5756, true), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSyncWizFindDevice::DeviceAddress(c.machine), c.address)
        << c.machine.hostTarget << " port " << c.machine.port << " address " << c.machine.hasAddress;
  }
}

// A record published with Avahi's own tool while the object lives ("avahi-publish"), as another
// computer's daemon would announce it; stopped by its process id.
class Published {
 public:
  Published(const std::vector<std::string>& arguments, const std::filesystem::path& output)
      : output_(output) {
    std::vector<std::string> argv{"avahi-publish"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = nettest::Spawn(argv, output_);
  }
  ~Published() { nettest::Stop(pid_); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Established() const {
    return nettest::WaitFor([&] { return Output().find("Established under name") != std::string::npos; });
  }
  std::string Output() const { return SyncTestFolder::ReadText(output_); }

 private:
  std::filesystem::path output_;
  pid_t pid_ = -1;
};

// Waits while the page's own refresh timer runs.
template <class Condition>
bool WaitShowing(Condition condition) {
  return nettest::WaitFor(
      [&] {
        QCoreApplication::processEvents();
        return condition();
      },
      800);
}

int RowShowing(const QListWidget* list, const QString& text) {
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->text() == text) return row;
  }
  return -1;
}

class FindDevicePage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!avahi_.Ready()) GTEST_SKIP() << "no private Avahi daemon: " << avahi_.Why();
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kLVServerDevice;
    driver_.SelectSource(sources_.sources.AddObject(std::move(source)));
  }

  // Another computer "host" (at 127.0.0.1 unless withAddress is false) that publishes the sync
  // service on port.
  bool PublishComputer(const std::string& host, const std::string& identity, uint16_t port,
                       bool withAddress = true) {
    const std::string fullHost = host + ".local";
    if (withAddress) {
      published_.push_back(std::make_unique<Published>(
          std::vector<std::string>{"-a", "-R", fullHost, "127.0.0.1"}, folder_ / (host + "-address.txt")));
    }
    published_.push_back(std::make_unique<Published>(
        std::vector<std::string>{"-s", "-H", fullHost, "Lockvale4 Sync (" + identity + ")", "_lockvale._tcp",
                                 std::to_string(port)},
        folder_ / (host + "-service.txt")));
    for (const auto& record : published_) {
      if (!record->Started()) {
        ADD_FAILURE() << "avahi-publish (avahi-utils) cannot be started";
        return false;
      }
      if (!record->Established()) {
        ADD_FAILURE() << "not published: " << record->Output() << "\n" << avahi_.Log();
        return false;
      }
    }
    return true;
  }

  CLV_SyncServerInfo& Server() { return driver_.CurSource().serverInfo; }

  nettest::AvahiNamespace avahi_;
  SyncTestFolder folder_;
  std::vector<std::unique_ptr<Published>> published_;
  QuietSyncUI ui_;
  CLV_SyncAllSourcesInfo sources_;
  CLV_SyncDriver driver_{ui_, sources_};
};

TEST_F(FindDevicePage, AComputerFoundOnTheNetworkIsShownByItsNameAndStoredByHostNameAndItsPort) {
  ASSERT_TRUE(PublishComputer("alice-laptop", "3F2A9C01-AAAA-4BBB-8CCC-DDDDEEEEFFFF", 40123));
  ASSERT_TRUE(PublishComputer("bob-desktop", "77D3E5F0-1111-4222-8333-444455556666", 40555));
  CLVBonjour discovery(Identified("this-installation-id"));
  CSyncWizFindDevice page;
  page.SetDiscovery(&discovery);
  page.Load(driver_);
  page.OnActivated();

  QListWidget* devices = page.Devices();
  // Every row is readable from the moment it shows, and becomes the computer's name.
  std::vector<QString> seen;
  ASSERT_TRUE(WaitShowing([&] {
    for (int row = 0; row < devices->count(); ++row) seen.push_back(devices->item(row)->text());
    return RowShowing(devices, QStringLiteral("alice-laptop")) >= 0 &&
           RowShowing(devices, QStringLiteral("bob-desktop")) >= 0;
  })) << avahi_.Log();
  for (const QString& text : seen) {
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("-AAAA-"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("-1111-"))) << text.toStdString();
  }

  // The user picks Bob's computer; it stays picked, on the same row item, while the list is
  // refreshed through further browse replies.
  const int bobRow = RowShowing(devices, QStringLiteral("bob-desktop"));
  devices->setCurrentRow(bobRow);
  QListWidgetItem* bob = devices->currentItem();
  const uint64_t replies = discovery.BrowseReplies();
  ASSERT_TRUE(WaitShowing([&] { return discovery.BrowseReplies() >= replies + 4; }));
  page.RefreshList();
  EXPECT_EQ(devices->currentItem(), bob);
  EXPECT_EQ(bob->text(), QStringLiteral("bob-desktop"));
  EXPECT_EQ(devices->count(), 2);

  page.Collect(driver_);
  EXPECT_FALSE(Server().manualAddress);
  EXPECT_EQ(Server().address.ToStdString(), "bob-desktop.local.");
  EXPECT_EQ(Server().port, 40555);

  devices->setCurrentRow(RowShowing(devices, QStringLiteral("alice-laptop")));
  page.Collect(driver_);
  EXPECT_EQ(Server().address.ToStdString(), "alice-laptop.local.");
  EXPECT_EQ(Server().port, 40123);
  page.OnDeactivated();
}

TEST_F(FindDevicePage, AComputerWhoseAddressCannotBeFoundIsNotStoredWithAPortOfZero) {
  ASSERT_TRUE(PublishComputer("ghost", "0BADF00D-AAAA-4BBB-8CCC-DDDDEEEEFFFF", 40777, false));
  CLVBonjour discovery(Identified("this-installation-id"));
  CSyncWizFindDevice page;
  page.SetDiscovery(&discovery);
  Server().address = CLV_String("old-address.local.");
  Server().port = 1025;
  page.Load(driver_);
  page.OnActivated();

  // The service shows up; resolving it never finds its host's address.
  const QString shown = QStringLiteral("Lockvale4 Sync (0BADF00D\u2026)");
  ASSERT_TRUE(WaitShowing([&] {
    for (const Record& record : discovery.Machines()) {
      if (record.failedResolves > 0) return RowShowing(page.Devices(), shown) >= 0;
    }
    return false;
  })) << avahi_.Log();
  page.Devices()->setCurrentRow(RowShowing(page.Devices(), shown));
  page.Collect(driver_);
  // An empty address stops the run with the driver's error; nothing is sent to a port 0, nor
  // to the address the source had before.
  EXPECT_TRUE(Server().address.IsEmpty()) << Server().address.ToStdString();
  EXPECT_EQ(Server().port, 1025);
  page.OnDeactivated();
}

// This computer's service, published by the running program when it accepts sync requests.
class OwnService : public ShellWorld {
 protected:
  void SetUp() override {
    if (!avahi_.Ready()) GTEST_SKIP() << "no private Avahi daemon: " << avahi_.Why();
    ShellWorld::SetUp();
    QSettings settings(QStringLiteral("Quillfield Software"), QStringLiteral("Lockvale"));
    settings.setValue(QStringLiteral("Settings/SyncServerPort"), 0);
    settings.setValue(QStringLiteral("Settings/SyncServerAddress"), QStringLiteral("127.0.0.1"));
  }

  nettest::AvahiNamespace avahi_;
};

TEST_F(OwnService, PublishesTheServerIdentityNeverTheInstallationIdentifierAndKnowsItsOwnRecord) {
  ClockvalewinApp& app = StartApp();
  const std::string installation = app.Settings().pdata_uuid.toStdString();
  ASSERT_FALSE(installation.empty());
  const std::string identity = LVServerIdentity(installation);
  app.Settings().acceptSyncRequests = true;
  app.TrayFrame()->OnSyncServerMessage(0);
  ASSERT_NE(app.TrayFrame()->SyncServer(), nullptr);
  ASSERT_TRUE(app.TrayFrame()->SyncServer()->WaitUntilStarted());
  CLVBonjour* own = app.TrayFrame()->Discovery();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->ServiceName(), "Lockvale4 Sync (" + identity + ")");

  // What a stranger on the network reads.
  CLVBonjour stranger(Identified("stranger-installation-id"));
  stranger.StartBrowsing();
  const auto published = [&] {
    for (const Record& record : stranger.Machines()) {
      if (record.serviceName.find(identity) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitShowing(published)) << avahi_.Log();
  for (const Record& record : stranger.Machines()) {
    EXPECT_EQ(record.serviceName.find(installation), std::string::npos) << record.serviceName;
    EXPECT_EQ(record.hostTarget.find(installation), std::string::npos) << record.hostTarget;
  }
  stranger.StopBrowsing();

  // The program still recognises its own record.
  own->StartBrowsing();
  EXPECT_TRUE(WaitShowing([&] {
    for (const Record& record : own->Machines()) {
      if (record.serviceName == own->ServiceName() && record.own) return true;
    }
    return false;
  }));
  own->StopBrowsing();
}

}  // namespace
