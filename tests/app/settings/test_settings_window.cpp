// The settings window in the running program: one window at most, opened by the application's
// Settings command and at the synchronization page by a wallet window's Sync Settings; OK stores
// every page in the preference file and redraws the open wallets, Cancel stores nothing; the
// wallet window's Sync With File refreshes the synchronization page while it is open.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "WalletWindowDriver.h"
#include "app/app/PrefFileReader.h"
#include "framework/CLVMultiDocTemplate.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncPreferences.h"
#include "ui/CEntryListSettingsPage.h"
#include "ui/CGeneralSettingsPage.h"
#include "ui/CLVTreeView.h"
#include "ui/CSettingsDlg.h"
#include "ui/CSyncSettingsPage.h"
#include "ui/CTimingsSettingsPage.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"
#include "ui/SecureText.h"

namespace {

class SettingsWindowTest : public ShellWorld, protected WalletWindowDriver {
 protected:
  QString PrefPath() const { return Path("data") + QStringLiteral("/Lockvale/pdata"); }

  // Numbers stored in the preference file before the program starts.
  void StoreBeforeStart(const std::vector<std::pair<std::u16string, int32_t>>& numbers) {
    ASSERT_TRUE(QDir().mkpath(Path("data") + QStringLiteral("/Lockvale")));
    CLV_System::SetPreferenceFile(PrefPath().toStdString());
    for (const auto& [key, value] : numbers) CLV_System::SetPreferenceInt(key, value);
  }
  std::optional<int32_t> Stored(std::u16string_view key) const {
    const std::optional<QByteArray> data =
        PrefFileReader::Find(PrefFileReader::Read(ReadFileBytes(PrefPath())), key);
    if (!data.has_value() || data->size() != 4) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->constData());
    return static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24));
  }

  ClockvalewinDoc* OpenWallet() {
    const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
    EXPECT_TRUE(WriteWallet(path, "pw", {{"Mail", "me", "x", ""}}));
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    return qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  }
  CSettingsDlg* Window() const { return App()->SettingsWindow(); }
  static void Press(CSettingsDlg* window, QDialogButtonBox::StandardButton which) {
    auto* buttons = window->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(which)->click();
    Flush();
  }
  // Settings windows of the application that exist now.
  static int WindowCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      count += qobject_cast<CSettingsDlg*>(widget) != nullptr;
    return count;
  }
};

}  // namespace

TEST_F(SettingsWindowTest, OneWindowOpensAtItsPageAndSyncSettingsSwitchesItToSynchronization) {
  StartApp();
  ClockvalewinDoc* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  EXPECT_EQ(Window(), nullptr);

  Command(wallet, ID_APP_SETTINGS);
  CSettingsDlg* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->CurrentPageId(), CGeneralSettingsPage::IDD);
  EXPECT_EQ(window->Tabs()->count(), 5);
  EXPECT_EQ(window->Tabs()->tabText(4), QStringLiteral("Synchronization"));
  for (int tab = 0; tab < 5; ++tab) EXPECT_FALSE(window->Tabs()->tabIcon(tab).isNull()) << tab;

  // The user looks at the timings, then asks a wallet window for the sync settings.
  window->Tabs()->setCurrentIndex(1);
  Command(wallet, ID_SYNC_SETTINGS);
  EXPECT_EQ(Window(), window);
  EXPECT_EQ(window->CurrentPageId(), CSyncSettingsPage::IDD);
  // Settings again keeps the page shown.
  Command(wallet, ID_APP_SETTINGS);
  EXPECT_EQ(Window(), window);
  EXPECT_EQ(window->CurrentPageId(), CSyncSettingsPage::IDD);
  EXPECT_EQ(WindowCount(), 1);

  // Closed, it is gone; Sync Settings then opens a new one at the synchronization page.
  Press(window, QDialogButtonBox::Cancel);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(WindowCount(), 0);
  Command(wallet, ID_SYNC_SETTINGS);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->CurrentPageId(), CSyncSettingsPage::IDD);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(SettingsWindowTest, EveryPagesTabIsShownWholeWhenTheWindowOpens) {
  StartApp();
  ClockvalewinDoc* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  Command(wallet, ID_APP_SETTINGS);
  CSettingsDlg* window = Window();
  ASSERT_NE(window, nullptr);
  Flush();

  // A tab hidden behind scroll arrows is a page a new user never finds.
  QTabBar* bar = window->Tabs()->tabBar();
  for (int tab = 0; tab < bar->count(); ++tab) {
    EXPECT_TRUE(bar->rect().contains(bar->tabRect(tab))) << bar->tabText(tab).toStdString();
  }
  Press(window, QDialogButtonBox::Cancel);
}

TEST_F(SettingsWindowTest, OkStoresEveryPageAndRedrawsTheWallets) {
  StoreBeforeStart({{u"SCCB", 45}, {u"SISC", 1200}, {u"LFSZ", 3}});
  StartApp();
  ClockvalewinDoc* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  CLVTreeView* tree = ViewOf(wallet)->Tree();
  EXPECT_EQ(tree->font().pointSize(), 10);

  App()->OpenSettings(0);
  CSettingsDlg* window = Window();
  ASSERT_NE(window, nullptr);
  auto* timings = window->TimingsPage();
  // 45 seconds show as one minute, 1200 as thirty.
  EXPECT_EQ(timings->ControlAs<QComboBox>(CTimingsSettingsPage::kClearClipboard)->currentIndex(), 1);
  EXPECT_EQ(timings->ControlAs<QComboBox>(CTimingsSettingsPage::kIdleSaveAndClose)->currentIndex(), 5);
  window->EntryListPage()->ControlAs<QComboBox>(CEntryListSettingsPage::kFontSize)->setCurrentIndex(5);
  Press(window, QDialogButtonBox::Ok);

  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(Stored(u"SCCB"), 60);
  EXPECT_EQ(Stored(u"SISC"), 1800);
  EXPECT_EQ(Stored(u"LFSZ"), 6);
  EXPECT_EQ(App()->Settings().secsClearClipboard, 60);
  // The open wallet took the new list font at once.
  EXPECT_EQ(tree->font().pointSize(), 13);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(SettingsWindowTest, CancelStoresNothing) {
  StoreBeforeStart({{u"SCCB", 45}, {u"LFSZ", 3}, {u"IVSI", 900}});
  StartApp();
  ClockvalewinDoc* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  const QByteArray before = ReadFileBytes(PrefPath());

  App()->OpenSettings(0);
  CSettingsDlg* window = Window();
  ASSERT_NE(window, nullptr);
  window->EntryListPage()->ControlAs<QComboBox>(CEntryListSettingsPage::kFontSize)->setCurrentIndex(0);
  window->TimingsPage()->ControlAs<QComboBox>(CTimingsSettingsPage::kClearClipboard)->setCurrentIndex(6);
  window->SyncPage()->ControlAs<QComboBox>(CSyncSettingsPage::kInterval)->setCurrentIndex(5);
  Press(window, QDialogButtonBox::Cancel);

  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(ReadFileBytes(PrefPath()), before);
  EXPECT_EQ(App()->Settings().secsClearClipboard, 45);
  EXPECT_EQ(App()->Settings().listFontSize, 3);
  EXPECT_EQ(App()->Settings().syncInterval, 900);
  EXPECT_EQ(ViewOf(wallet)->Tree()->font().pointSize(), 10);
}

TEST_F(SettingsWindowTest, SyncWithFileRefreshesTheOpenSynchronizationPage) {
  StartApp();
  ClockvalewinDoc* wallet = OpenWallet();
  ASSERT_NE(wallet, nullptr);
  Command(wallet, ID_SYNC_SETTINGS);
  ASSERT_NE(Window(), nullptr);
  auto* list = Window()->SyncPage()->ControlAs<QListWidget>(CSyncSettingsPage::kSources);
  const int shown = list->count();

  // A source stored meanwhile (a device paired with the sync server) shows once the page is
  // refreshed.
  CLV_SyncAllSourcesInfo& sources = SyncSources();
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->displayName = CLV_String("Tablet");
  source->serverInfo.serverKind = kLVServerDevice;
  sources.sources.AddObject(source.release());
  EXPECT_EQ(list->count(), shown);
  Command(wallet, ID_SYNC_WITH_FILE);
  ASSERT_EQ(list->count(), shown + 1);
  EXPECT_EQ(list->item(shown)->text(), QStringLiteral("Tablet,  n/a"));
  // The list is the process's: what this test added goes again.
  sources.sources.RemoveObjectAtIndex(sources.sources.Count() - 1);
}
