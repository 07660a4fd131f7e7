// The pages of the settings window over a settings record loaded from and saved to a real
// preference file in a private folder, read back with an independent reader of the file: what
// each control shows for the stored values, what accepting the page stores, the steps of the
// Timings lists, values outside the lists, the default wallet's Browse and Clear, the sync-with-
// file dialog, and the Synchronization page's stored sources (renamed and removed for good).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "DialogTest.h"
#include "app/CAppSettings.h"
#include "app/app/PrefFileReader.h"
#include "framework/CLVCommandIds.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncPreferences.h"
#include "ui/CEntryListSettingsPage.h"
#include "ui/CGeneralSettingsPage.h"
#include "ui/CNewCategory.h"
#include "ui/CSettingsDlg.h"
#include "ui/CSyncSettingsPage.h"
#include "ui/CSyncWithFileDlg.h"
#include "ui/CTimingsSettingsPage.h"
#include "ui/SecureText.h"

namespace {

using General = CGeneralSettingsPage;
using Timings = CTimingsSettingsPage;
using EntryList = CEntryListSettingsPage;
using SyncPage = CSyncSettingsPage;

// The settings record's values as the preference file holds them.
class SettingsPagesTest : public DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    CLV_System::SetPreferenceFile(PrefPath().toStdString());
  }
  void TearDown() override { CLV_System::SetPreferenceFile({}); }

  QString PrefPath() const { return folder_.filePath(QStringLiteral("pdata")); }
  QString FolderPath() const { return folder_.path(); }

  // The record as the program loads it, after the given numbers were stored under their keys.
  void LoadWith(const std::vector<std::pair<std::u16string, int32_t>>& numbers) {
    for (const auto& [key, value] : numbers) CLV_System::SetPreferenceInt(key, value);
    settings_.SetDefaults();
    settings_.Load();
  }
  // The number a key holds in the file now.
  std::optional<int32_t> Stored(std::u16string_view key) const {
    QFile file(PrefPath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<QByteArray> data = PrefFileReader::Find(PrefFileReader::Read(file.readAll()), key);
    if (!data.has_value() || data->size() != 4) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->constData());
    return static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24));
  }
  // Lets windows closed with deleteLater go.
  static void Flush() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
  }

  QTemporaryDir folder_;
  CAppSettings settings_;
};

// One control of a page: where it is, the key it shows, and two stored values with what the
// control shows for each.
struct ControlCase {
  int control;
  std::u16string key;
  int32_t first, second;
};

template <class Page>
void ExpectShown(const Page& page, int control, int32_t shownAs) {
  QWidget* widget = page.Control(control);
  ASSERT_NE(widget, nullptr) << control;
  if (auto* list = qobject_cast<QComboBox*>(widget)) {
    EXPECT_EQ(list->currentIndex(), shownAs) << "list " << control;
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    EXPECT_EQ(button->isChecked(), shownAs != 0) << "button " << control;
  } else {
    ADD_FAILURE() << "control " << control << " is neither a list nor a button";
  }
}

}  // namespace

// Two values that nothing in the program acts on have no box on the General page (a box that
// looks live and does nothing misleads); the page still carries their stored values through.
TEST_F(SettingsPagesTest, TheGeneralPageShowsNoBoxThatWouldDoNothing) {
  General page;
  page.LoadFrom(settings_);
  page.show();
  for (int control : {General::kCollapseRows, General::kAutoTypeShowGlobal}) {
    ASSERT_NE(page.Control(control), nullptr) << control;
    EXPECT_FALSE(page.Control(control)->isVisible()) << control;
  }
  for (int control : {General::kQuitAfterLastClosed, General::kAutoTypeShowInstructions}) {
    EXPECT_TRUE(page.Control(control)->isVisible()) << control;
  }
}

// Every check box and list of the three pages: a stored value shows, and a page accepted after
// the user changed the control stores the other value in the file.
TEST_F(SettingsPagesTest, EveryControlShowsItsStoredValueAndStoresTheChangedOne) {
  // control, key, stored value A, stored value B; a list shows a value at position (value - 1)
  // for the lists here, a check box checked for 1.
  struct Case {
    int page;  // 0 General, 1 Timings, 2 Entry List
    int control;
    std::u16string key;
    int32_t a, shownA, b, shownB;
    int partner = 0;  // a radio button's partner
  };
  const Case cases[] = {
      {0, General::kDisplayType, u"IDTP", 1, 0, 3, 2},
      {0, General::kCollapseRows, u"CLRR", 1, 1, 0, 0},
      {0, General::kQuitAfterLastClosed, u"KQALC", 0, 0, 1, 1},
      {0, General::kFocusSearch, u"IDCF", 1, 1, 2, 0, General::kFocusList},
      {0, General::kFocusList, u"IDCF", 2, 1, 1, 0, General::kFocusSearch},
      {0, General::kUpdateModifiedOnOpen, u"ULMO", 0, 0, 1, 1},
      {0, General::kRecordAccessDate, u"RIAD", 1, 1, 0, 0},
      {0, General::kAutoTypeSubstitute, u"AUTS", 0, 0, 1, 1},
      {0, General::kAutoTypeStartBeep, u"ATSB", 1, 1, 0, 0},
      {0, General::kAutoTypeEndBeep, u"ATEB", 0, 0, 1, 1},
      {0, General::kAutoTypeShowGlobal, u"ATSG", 1, 1, 0, 0},
      {0, General::kAutoTypeShowInstructions, u"ATSI", 0, 0, 1, 1},
      {1, Timings::kClearAutoType, u"SCAT", 30, 0, -1, 6},
      {1, Timings::kRevertToBullets, u"SRTB", 60, 1, 900, 4},
      {1, Timings::kClearClipboard, u"SCCB", 120, 2, 300, 3},
      {1, Timings::kCloseFullScreen, u"SCFS", 1800, 5, 30, 0},
      {1, Timings::kIdleSaveAndClose, u"SISC", -1, 6, 120, 2},
      {1, Timings::kCheckForUpdates, u"CHFU", 1, 1, 0, 0},
      {1, Timings::kUpdateInterval, u"UPID", 1, 0, 31, 2},
      {2, EntryList::kShowURLShortcut, u"SURL", 0, 0, 1, 1},
      {2, EntryList::kShowUsernameShortcut, u"SUSR", 1, 1, 0, 0},
      {2, EntryList::kShowPasswordShortcut, u"SPWS", 0, 0, 1, 1},
      {2, EntryList::kShowAutoTypeShortcut, u"SAUT", 1, 1, 0, 0},
      {2, EntryList::kShowCategoriesInRows, u"SCIN", 0, 0, 1, 1},
      {2, EntryList::kTabToSearch, u"LTBH", 1, 1, 2, 0, EntryList::kTabToNext},
      {2, EntryList::kTabToNext, u"LTBH", 2, 1, 1, 0, EntryList::kTabToSearch},
      {2, EntryList::kEditInWindow, u"LEBH", 1, 1, 2, 0, EntryList::kEditWithCtrl},
      {2, EntryList::kEditWithCtrl, u"LEBH", 2, 1, 1, 0, EntryList::kEditInWindow},
      {2, EntryList::kFontSize, u"LFSZ", 1, 0, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.control << " of page " << c.page);
    LoadWith({{c.key, c.a}});
    General general;
    Timings timings;
    EntryList entryList;
    general.LoadFrom(settings_);
    timings.LoadFrom(settings_);
    entryList.LoadFrom(settings_);
    CLVSettingsPage* page = c.page == 0   ? static_cast<CLVSettingsPage*>(&general)
                            : c.page == 1 ? static_cast<CLVSettingsPage*>(&timings)
                                          : static_cast<CLVSettingsPage*>(&entryList);
    ExpectShown(*page, c.control, c.shownA);

    // The user sets the control as value B shows; the page accepted stores B.
    QWidget* widget = page->Control(c.control);
    if (auto* list = qobject_cast<QComboBox*>(widget)) {
      list->setCurrentIndex(c.shownB);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      // A radio button is unchecked by checking its partner.
      page->ControlAs<QRadioButton>(c.shownB != 0 ? c.control : c.partner)->setChecked(true);
      EXPECT_EQ(radio->isChecked(), c.shownB != 0);
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      box->setChecked(c.shownB != 0);
    }
    general.AcceptInto(settings_);
    timings.AcceptInto(settings_);
    entryList.AcceptInto(settings_);
    settings_.Save();
    EXPECT_EQ(Stored(c.key), c.b);

    // And B, loaded again, shows as the user left it.
    settings_.Load();
    General general2;
    Timings timings2;
    EntryList entryList2;
    general2.LoadFrom(settings_);
    timings2.LoadFrom(settings_);
    entryList2.LoadFrom(settings_);
    const CLVSettingsPage* again = c.page == 0   ? static_cast<CLVSettingsPage*>(&general2)
                                   : c.page == 1 ? static_cast<CLVSettingsPage*>(&timings2)
                                                 : static_cast<CLVSettingsPage*>(&entryList2);
    ExpectShown(*again, c.control, c.shownB);
  }
}

TEST_F(SettingsPagesTest, TimingsShowTheNextLongerStepAndStoreIt) {
  struct Case {
    int32_t stored;
    int step;
    int32_t accepted;
  };
  const Case cases[] = {
      {-1, 6, -1},   {-5, 0, 30},    {0, 0, 30},      {30, 0, 30},     {31, 1, 60},      {45, 1, 60},
      {60, 1, 60},   {61, 2, 120},   {120, 2, 120},   {121, 3, 300},   {300, 3, 300},    {301, 4, 900},
      {900, 4, 900}, {901, 5, 1800}, {1200, 5, 1800}, {1800, 5, 1800}, {86400, 5, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Timings::StepOf(c.stored), c.step);
    LoadWith({{u"SCCB", c.stored}, {u"SISC", c.stored}});
    Timings page;
    page.LoadFrom(settings_);
    EXPECT_EQ(page.ControlAs<QComboBox>(Timings::kClearClipboard)->currentIndex(), c.step);
    EXPECT_EQ(page.ControlAs<QComboBox>(Timings::kIdleSaveAndClose)->currentIndex(), c.step);
    page.AcceptInto(settings_);
    settings_.Save();
    EXPECT_EQ(Stored(u"SCCB"), c.accepted);
    EXPECT_EQ(Stored(u"SISC"), c.accepted);
  }

  const std::pair<int32_t, int> intervals[] = {{-3, 0}, {1, 0}, {6, 0}, {7, 1}, {28, 1}, {29, 2}, {365, 2}};
  for (const auto& [days, position] : intervals) {
    SCOPED_TRACE(days);
    LoadWith({{u"UPID", days}});
    Timings page;
    page.LoadFrom(settings_);
    EXPECT_EQ(page.ControlAs<QComboBox>(Timings::kUpdateInterval)->currentIndex(), position);
  }
}

// A display type or font size that no list item shows leaves the list without a selection, and
// accepting the page leaves the stored value alone; radio pairs with no match check nothing.
TEST_F(SettingsPagesTest, ValuesOutsideTheListsKeepTheirOldValue) {
  // itemDisplayType is offered for 1 to 3, listFontSize for 1 to 6.
  const std::pair<int32_t, int32_t> odd[] = {{0, 0}, {4, 7}, {-1, -1}, {99, 99}};
  for (const auto& [displayType, fontSize] : odd) {
    SCOPED_TRACE(testing::Message() << displayType << ", " << fontSize);
    LoadWith({{u"IDTP", displayType}, {u"LFSZ", fontSize}});
    General general;
    EntryList entryList;
    general.LoadFrom(settings_);
    entryList.LoadFrom(settings_);
    EXPECT_EQ(general.ControlAs<QComboBox>(General::kDisplayType)->currentIndex(), -1);
    EXPECT_EQ(entryList.ControlAs<QComboBox>(EntryList::kFontSize)->currentIndex(), -1);
    general.AcceptInto(settings_);
    entryList.AcceptInto(settings_);
    settings_.Save();
    EXPECT_EQ(Stored(u"IDTP"), displayType);
    EXPECT_EQ(Stored(u"LFSZ"), fontSize);
  }

  LoadWith({{u"IDCF", 5}, {u"LTBH", 0}, {u"LEBH", 3}});
  General general;
  EntryList entryList;
  general.LoadFrom(settings_);
  entryList.LoadFrom(settings_);
  for (int id : {General::kFocusSearch, General::kFocusList})
    EXPECT_FALSE(general.ControlAs<QRadioButton>(id)->isChecked()) << id;
  for (int id :
       {EntryList::kTabToSearch, EntryList::kTabToNext, EntryList::kEditInWindow, EntryList::kEditWithCtrl})
    EXPECT_FALSE(entryList.ControlAs<QRadioButton>(id)->isChecked()) << id;
  // Accepted so, the pairs store their "otherwise" value.
  general.AcceptInto(settings_);
  entryList.AcceptInto(settings_);
  settings_.Save();
  EXPECT_EQ(Stored(u"IDCF"), 2);
  EXPECT_EQ(Stored(u"LTBH"), 2);
  EXPECT_EQ(Stored(u"LEBH"), 2);
}

TEST_F(SettingsPagesTest, TheDefaultWalletIsChosenWithBrowseAndEmptiedWithClear) {
  const QString chosen = folder_.filePath(QStringLiteral("Chosen.lockvale4"));
  {
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  LoadWith({});
  settings_.defaultFile = folder_.filePath(QStringLiteral("Old.lockvale4"));
  General page;
  page.LoadFrom(settings_);
  auto* field = page.ControlAs<QLineEdit>(General::kDefaultFile);
  EXPECT_EQ(field->text(), settings_.defaultFile);

  // The file dialog starts in the current wallet's folder and offers wallets first.
  QString startFolder;
  QString filter;
  NewDriver().Expect([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    startFolder = dialog->directory().absolutePath();
    filter = dialog->selectedNameFilter();
    // The user types the wallet's path into the name field and presses Enter.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(chosen);
    QTest::keyClick(name, Qt::Key_Return);
  });
  Click(page.ControlAs<QAbstractButton>(General::kBrowse));
  EXPECT_TRUE(driver_->AllDone());
  EXPECT_EQ(startFolder, QDir(FolderPath()).absolutePath());
  EXPECT_EQ(filter, QStringLiteral("Lockvale wallets (*.lockvale4)"));
  EXPECT_EQ(field->text(), chosen);

  // Cancelling the dialog changes nothing.
  NewDriver().Expect([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  Click(page.ControlAs<QAbstractButton>(General::kBrowse));
  EXPECT_EQ(field->text(), chosen);

  page.AcceptInto(settings_);
  settings_.Save();
  settings_.Load();
  EXPECT_EQ(settings_.defaultFile, chosen);

  Click(page.ControlAs<QAbstractButton>(General::kClear));
  EXPECT_TRUE(field->text().isEmpty());
  page.AcceptInto(settings_);
  settings_.Save();
  settings_.Load();
  EXPECT_TRUE(settings_.defaultFile.isEmpty());
}

TEST_F(SettingsPagesTest, TheSyncWithFileDialogOffersThreeModes) {
  struct Case {
    int32_t stored;
    int shown;
    int chosen;
    int32_t accepted;
  };
  // Mode 3 is not offered: it shows no selection and stays unless the user picks another.
  const Case cases[] = {{0, 0, 2, 2}, {1, 1, 0, 0}, {2, 2, 1, 1}, {3, -1, -1, 3}, {3, -1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " -> " << c.chosen);
    LoadWith({{u"SYFS", c.stored}});
    settings_.syncFileName = QStringLiteral("old.lockvale4");
    CSyncWithFileDlg dialog(settings_);
    auto* modes = dialog.ControlAs<QComboBox>(CSyncWithFileDlg::kMode);
    ASSERT_EQ(modes->count(), 3);
    EXPECT_EQ(modes->currentIndex(), c.shown);
    EXPECT_EQ(dialog.ControlAs<QLineEdit>(CSyncWithFileDlg::kPath)->text(), QStringLiteral("old.lockvale4"));
    NewDriver().Expect([&](QWidget* modal) {
      auto* shown = qobject_cast<CSyncWithFileDlg*>(modal);
      ASSERT_NE(shown, nullptr);
      if (c.chosen >= 0) shown->ControlAs<QComboBox>(CSyncWithFileDlg::kMode)->setCurrentIndex(c.chosen);
      ModalDriver::Type(modal, CSyncWithFileDlg::kPath, QStringLiteral("other.lockvale4"));
      ModalDriver::PressOk(modal);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Stored(u"SYFS"), c.accepted);
    settings_.Load();
    EXPECT_EQ(settings_.syncFileName, QStringLiteral("other.lockvale4"));
  }
}

namespace {

// The Synchronization page over sync sources of its own, saved in the test's preference file.
class SyncPageTest : public SettingsPagesTest {
 protected:
  void SetUp() override {
    SettingsPagesTest::SetUp();
    LoadWith({});
    AddSource(u"Office server", kLVServerWebDAV, true);
    AddSource(u"Phone", kLVServerDevice, false);
    AddSource(u"Dropbox", kLVServerDropbox, true);
    sources_.Save();
  }

  void AddSource(std::u16string_view name, int32_t kind, bool acceptNewFiles) {
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->displayName = LVCoreString(QString::fromStdU16String(std::u16string(name)));
    source->serverInfo.serverKind = kind;
    source->acceptNewFiles = acceptNewFiles;
    sources_.sources.AddObject(source.release());
  }

  std::unique_ptr<SyncPage> MakePage(bool discovery = true) {
    SyncPage::Services services;
    services.sources = &sources_;
    services.discoveryAvailable = discovery;
    services.applyAcceptSyncRequests = [this] { applied_.push_back(settings_.acceptSyncRequests); };
    services.makeMaster = [this](int row) {
      ++masterRequests_;
      masterRow_ = row;
    };
    auto page = std::make_unique<SyncPage>(services);
    page->LoadFrom(settings_);
    page->show();
    return page;
  }

  // The names of the sources as the preference file holds them now.
  static QStringList SavedNames() {
    CLV_SyncAllSourcesInfo saved;
    saved.Load();
    QStringList names;
    for (const CLV_SyncOneSourceInfo* source : saved.sources) names.append(LVQString(source->displayName));
    return names;
  }
  static QStringList Rows(const SyncPage& page) {
    QStringList rows;
    auto* list = page.ControlAs<QListWidget>(SyncPage::kSources);
    for (int row = 0; row < list->count(); ++row) rows.append(list->item(row)->text().section(u',', 0, 0));
    return rows;
  }
  static void Choose(SyncPage& page, int row, uint32_t command) {
    page.ControlAs<QListWidget>(SyncPage::kSources)->setCurrentRow(row);
    emit page.SourceMenu()->aboutToShow();
    QAction* action = page.SourceMenu()->findChild<QAction*>(QString::number(command));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << command;
    action->trigger();
  }

  CLV_SyncAllSourcesInfo sources_;
  std::vector<bool> applied_;
  int masterRequests_ = 0;
  int masterRow_ = -1;
};

}  // namespace

TEST_F(SyncPageTest, TheIntervalListMapsToTheBackgroundInterval) {
  const std::pair<int32_t, int> shown[] = {{-1, 0},   {120, 1},   {900, 2}, {1800, 3},
                                           {3600, 4}, {86400, 5}, {600, 0}, {0, 0}};
  for (const auto& [seconds, position] : shown) {
    SCOPED_TRACE(seconds);
    LoadWith({{u"IVSI", seconds}});
    auto page = MakePage();
    auto* list = page->ControlAs<QComboBox>(SyncPage::kInterval);
    EXPECT_EQ(list->currentIndex(), position);
    list->setCurrentIndex(5 - position);
    page->AcceptInto(settings_);
    settings_.Save();
    EXPECT_EQ(Stored(u"IVSI"), SyncPage::kIntervals[5 - position]);
  }
}

TEST_F(SyncPageTest, TheSourcesShowTheirLastSyncAndStoreTheirCheckBoxesOnAccept) {
  auto page = MakePage();
  auto* list = page->ControlAs<QListWidget>(SyncPage::kSources);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Office server,  n/a"));
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
  list->item(0)->setCheckState(Qt::Unchecked);
  list->item(1)->setCheckState(Qt::Checked);
  // Nothing is stored before the page is accepted.
  EXPECT_TRUE(sources_.sources[0]->acceptNewFiles);
  page->AcceptInto(settings_);
  CLV_SyncAllSourcesInfo saved;
  saved.Load();
  ASSERT_EQ(saved.sources.Count(), 3u);
  EXPECT_FALSE(saved.sources[0]->acceptNewFiles);
  EXPECT_TRUE(saved.sources[1]->acceptNewFiles);
  EXPECT_TRUE(saved.sources[2]->acceptNewFiles);
}

TEST_F(SyncPageTest, RenameAndRemoveSaveTheSourcesAtOnce) {
  auto page = MakePage();
  auto* list = page->ControlAs<QListWidget>(SyncPage::kSources);
  // A check box changed before a rename is still the user's, and still unsaved.
  list->item(2)->setCheckState(Qt::Unchecked);

  QString prompt;
  NewDriver().Expect([&](QWidget* modal) {
    auto* dialog = qobject_cast<CNewCategory*>(modal);
    ASSERT_NE(dialog, nullptr);
    prompt = dialog->windowTitle();
    EXPECT_EQ(ModalDriver::Field(modal, CNewCategory::kNameField)->text(), QStringLiteral("Phone"));
    ModalDriver::Type(modal, CNewCategory::kNameField, QStringLiteral("My phone"));
    ModalDriver::PressOk(modal);
  });
  Choose(*page, 1, SyncPage::kRenameCommand);
  EXPECT_EQ(prompt, QStringLiteral("Rename Sync Source"));
  EXPECT_EQ(SavedNames(), (QStringList{"Office server", "My phone", "Dropbox"}));
  EXPECT_EQ(Rows(*page), (QStringList{"Office server", "My phone", "Dropbox"}));
  EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);

  // A rename cancelled, and a removal answered No, change nothing.
  NewDriver().Expect(ModalDriver::Cancel());
  Choose(*page, 0, SyncPage::kRenameCommand);
  NewDriver().Expect(ModalDriver::No());
  Choose(*page, 0, SyncPage::kRemoveCommand);
  EXPECT_EQ(driver_->MessageTexts().back(),
            QStringLiteral("Remove the sync source \"Office server\"? Its file pairs are forgotten too."));
  EXPECT_EQ(SavedNames(), (QStringList{"Office server", "My phone", "Dropbox"}));

  NewDriver().Expect(ModalDriver::Yes());
  Choose(*page, 0, SyncPage::kRemoveCommand);
  EXPECT_EQ(SavedNames(), (QStringList{"My phone", "Dropbox"}));
  EXPECT_EQ(Rows(*page), (QStringList{"My phone", "Dropbox"}));

  NewDriver().Expect(ModalDriver::Yes());
  Choose(*page, 0, SyncPage::kRemoveAllCommand);
  EXPECT_EQ(driver_->MessageTexts().back(),
            QStringLiteral("Remove every stored sync source? Their file pairs are forgotten too."));
  EXPECT_TRUE(SavedNames().isEmpty());
  EXPECT_EQ(list->count(), 0);
  EXPECT_TRUE(driver_->Unexpected().empty());
}

TEST_F(SyncPageTest, OnlyAnInternetSourceCanTakeThisComputerAsMaster) {
  auto page = MakePage();
  // The device: only the explanation, no question.
  NewDriver().Expect(ModalDriver::Ok());
  Choose(*page, 1, SyncPage::kMakeMasterCommand);
  EXPECT_EQ(driver_->MessageTexts().back().left(25), QStringLiteral("Only a WebDAV server or a"));
  EXPECT_EQ(masterRequests_, 0);
  // A WebDAV server: the question, answered No, then Yes.
  NewDriver().Expect(ModalDriver::No());
  Choose(*page, 0, SyncPage::kMakeMasterCommand);
  EXPECT_EQ(driver_->MessageTitles().back(), QStringLiteral("Make This Computer the Master"));
  EXPECT_EQ(masterRequests_, 0);
  NewDriver().Expect(ModalDriver::Yes());
  Choose(*page, 2, SyncPage::kMakeMasterCommand);
  EXPECT_EQ(masterRequests_, 1);
  EXPECT_EQ(masterRow_, 2);
  EXPECT_TRUE(driver_->Unexpected().empty());
}

TEST_F(SyncPageTest, TheAcceptBoxAppliesAtOnceAndShowsOnlyWithDiscovery) {
  auto page = MakePage(true);
  auto* box = page->ControlAs<QCheckBox>(SyncPage::kAcceptRequests);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isChecked());
  Click(box);
  EXPECT_EQ(applied_, (std::vector<bool>{true}));
  Click(box);
  EXPECT_EQ(applied_, (std::vector<bool>{true, false}));

  auto without = MakePage(false);
  EXPECT_FALSE(without->ControlAs<QCheckBox>(SyncPage::kAcceptRequests)->isVisible());
}

TEST_F(SyncPageTest, AWindowStopsOnlyTheBrowsingItStarted) {
  // Browsing counts its users, as the discovery object does; another user (the sync wizard's
  // device page) browses throughout.
  int users = 1;
  CSettingsDlg::Services services;
  services.settings = &settings_;
  services.startBrowsing = [&users] { ++users; };
  services.stopBrowsing = [&users] { users = std::max(0, users - 1); };
  services.sync.sources = &sources_;
  auto* window = new CSettingsDlg(services);
  window->show();
  EXPECT_EQ(users, 2);
  window->hide();
  EXPECT_EQ(users, 1);
  window->show();
  EXPECT_EQ(users, 2);
  window->OnCancel();
  Flush();
  EXPECT_EQ(users, 1);

  // Destroyed while shown, it still lets its use go.
  auto* shown = new CSettingsDlg(services);
  shown->show();
  EXPECT_EQ(users, 2);
  delete shown;
  EXPECT_EQ(users, 1);
}

TEST_F(SyncPageTest, TheDevicesFoundAreListedWhileThePageIsShown) {
  QStringList found = {QStringLiteral("office-pc.local.")};
  SyncPage::Services services;
  services.sources = &sources_;
  services.discoveredDevices = [&found] { return found; };
  SyncPage page(services);
  page.LoadFrom(settings_);
  auto* devices = page.ControlAs<QListWidget>(SyncPage::kDevices);
  EXPECT_FALSE(page.DeviceTimer().isActive());
  page.show();
  ASSERT_EQ(devices->count(), 1);
  EXPECT_EQ(devices->item(0)->text(), QStringLiteral("office-pc.local."));
  EXPECT_TRUE(page.DeviceTimer().isActive());

  // The refresh timer picks up what browsing found since.
  found.append(QStringLiteral("phone.local."));
  ASSERT_TRUE(QMetaObject::invokeMethod(&page.DeviceTimer(), "timeout"));
  ASSERT_EQ(devices->count(), 2);
  EXPECT_EQ(devices->item(1)->text(), QStringLiteral("phone.local."));
  page.hide();
  EXPECT_FALSE(page.DeviceTimer().isActive());

  // Without discovery there is no device list at all.
  SyncPage::Services none;
  none.sources = &sources_;
  SyncPage without(none);
  without.LoadFrom(settings_);
  without.show();
  EXPECT_FALSE(without.ControlAs<QListWidget>(SyncPage::kDevices)->isVisible());
}
