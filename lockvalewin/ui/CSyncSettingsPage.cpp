/*
 * Fills the Synchronization settings page and carries its edits to the settings record and to the
 * stored sync sources. FillSources copies the sources under their lock into rows keyed by each
 * source's address. That key lets check boxes survive a refresh, and lets the menu commands detect
 * a row whose source has moved or gone. Rename and the removals change the sources and save them
 * at once, checking the selection again under the lock after their dialogs. AcceptInto writes the
 * interval, the accept box and the checks back. A timer polls the discovered devices only while
 * the page is shown.
 */
#include "ui/CSyncSettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>
#include <iterator>
#include <map>
#include <vector>

#include "app/CAppSettings.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "sync/CLV_SyncPreferences.h"
#include "ui/CNewCategory.h"
#include "ui/LVGuarded.h"
#include "ui/LVSettingsStringIds.h"
#include "ui/SecureText.h"

namespace {

// Six positions, used both for the number of list entries and for bounding the index read back in
// AcceptInto.
constexpr int kIntervalCount = static_cast<int>(std::size(CSyncSettingsPage::kIntervals));
// The row's source, by address: only ever compared with the sources the tree holds now.
constexpr int kSourceRole = Qt::UserRole;

// The only server kinds for which Make Master goes ahead; any other kind gets an information box
// instead.
bool IsInternetKind(int32_t kind) {
  return kind == kLVServerMobileMe || kind == kLVServerWebDAV || kind == kLVServerDropbox;
}

}  // namespace

// Linear search of kIntervals: 1800 gives position 3, while 600, which is not offered, falls
// through to 0 (off).
int CSyncSettingsPage::IntervalPosition(int32_t seconds) {
  for (int position = 0; position < kIntervalCount; ++position) {
    if (kIntervals[position] == seconds) return position;
  }
  return 0;
}

CSyncSettingsPage::CSyncSettingsPage(Services services, QWidget* parent)
    : CLVSettingsPage(parent),
      services_(std::move(services)),
      acceptRequests_(Register(kAcceptRequests, new QCheckBox(LVString(IDS_SYNC_ACCEPT_REQUESTS)))),
      interval_(Register(kInterval, NumberedList(IDS_SYNC_INTERVAL_OFF, kIntervalCount))),
      sources_(Register(kSources, new QListWidget)),
      devices_(Register(kDevices, new QListWidget)),
      menu_(new QMenu(this)) {
  // The box is only hidden, not disabled; AcceptInto also skips it in that case.
  acceptRequests_->setVisible(services_.discoveryAvailable);
  connect(acceptRequests_, &QAbstractButton::clicked, this, [this](bool on) {
    // A click before LoadFrom has given the page a record changes nothing.
    if (settings_ == nullptr) return;
    {
      // The guard is scoped so the record's lock is released before the server is told to re-apply
      // the value.
      const CAppSettings::Guard guard = settings_->Lock();
      settings_->acceptSyncRequests = on;
    }
    if (services_.applyAcceptSyncRequests) services_.applyAcceptSyncRequests();
  });

  BuildSourceMenu();

  deviceTimer_.setInterval(kDeviceRefreshMs);
  connect(&deviceTimer_, &QTimer::timeout, this, [this] { RefreshDevices(); });

  LayOut();
}

void CSyncSettingsPage::BuildSourceMenu() {
  // Each pair is a command id and its string id; the array order is the menu order.
  const std::pair<uint32_t, uint32_t> items[] = {
      {kRenameCommand, IDS_SYNC_MENU_RENAME},
      {kRemoveCommand, IDS_SYNC_MENU_REMOVE},
      {kRemoveAllCommand, IDS_SYNC_MENU_REMOVE_ALL},
      {kMakeMasterCommand, IDS_SYNC_MENU_MAKE_MASTER},
  };
  for (const auto& [command, text] : items) {
    // A separator sets Make Master apart from the three editing commands.
    if (command == kMakeMasterCommand) menu_->addSeparator();
    QAction* action = menu_->addAction(LVString(text));
    // The command number becomes the action's name, which the aboutToShow handler compares to find
    // Remove All.
    action->setObjectName(QString::number(command));
    connect(action, &QAction::triggered, this, [this, command] {
      Guarded([&] {
        switch (command) {
          case kRenameCommand:
            OnRename();
            break;
          case kRemoveCommand:
            OnRemove();
            break;
          case kRemoveAllCommand:
            OnRemoveAll();
            break;
          // Make Master is the only command left in the array, so the default branch handles it.
          default:
            OnMakeMaster();
            break;
        }
      });
    });
  }
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    // This is worked out each time the menu opens. Remove All needs any row; the others need a
    // selected row whose source still matches its place in the tree.
    const bool selected = SelectedRow() >= 0;
    for (QAction* action : menu_->actions()) {
      if (!action->isSeparator())
        action->setEnabled(action->objectName() == QString::number(kRemoveAllCommand) ? sources_->count() > 0
                                                                                      : selected);
    }
  });
  sources_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The request position is in viewport coordinates, so it is mapped to global coordinates for the
  // popup.
  connect(sources_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->popup(sources_->viewport()->mapToGlobal(at)); });
}

void CSyncSettingsPage::LayOut() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(acceptRequests_);
  auto* intervalRow = new QHBoxLayout;
  auto* intervalLabel = new QLabel(LVString(IDS_SYNC_INTERVAL_LABEL));
  intervalLabel->setBuddy(interval_);
  intervalRow->addWidget(intervalLabel);
  intervalRow->addWidget(interval_);
  intervalRow->addStretch(1);
  layout->addLayout(intervalRow);
  auto* sourcesLabel = new QLabel(LVString(IDS_SYNC_SOURCES_LABEL));
  sourcesLabel->setWordWrap(true);
  sourcesLabel->setBuddy(sources_);
  layout->addWidget(sourcesLabel);
  layout->addWidget(sources_, 2);
  auto* devicesLabel = new QLabel(LVString(IDS_SYNC_DEVICES_LABEL));
  devicesLabel->setBuddy(devices_);
  layout->addWidget(devicesLabel);
  layout->addWidget(devices_, 1);
  devices_->setSelectionMode(QAbstractItemView::NoSelection);
  // Without a discoveredDevices function, the device list and its label stay hidden, and
  // RefreshDevices and the timer do nothing.
  const bool listsDevices = static_cast<bool>(services_.discoveredDevices);
  devicesLabel->setVisible(listsDevices);
  devices_->setVisible(listsDevices);
}

CLV_SyncAllSourcesInfo& CSyncSettingsPage::Sources() const {
  // A null sources pointer in Services falls back to the process-wide SyncSources().
  return services_.sources != nullptr ? *services_.sources : SyncSources();
}

void CSyncSettingsPage::LoadFrom(CAppSettings& settings) {
  // The pointer is kept because the accept box's handler writes through it on every later click.
  settings_ = &settings;
  acceptRequests_->setChecked(settings.acceptSyncRequests);
  interval_->setCurrentIndex(IntervalPosition(settings.syncInterval));
  // Clearing first drops any checks from an earlier load, so every row shows its source's own
  // acceptNewFiles. Refresh skips this and so keeps the user's checks.
  sources_->clear();
  FillSources();
}

void CSyncSettingsPage::AcceptInto(CAppSettings& settings) {
  const int position = interval_->currentIndex();
  // Position -1, when the list shows nothing, leaves syncInterval as stored.
  if (position >= 0 && position < kIntervalCount) settings.syncInterval = kIntervals[position];
  if (services_.discoveryAvailable) settings.acceptSyncRequests = acceptRequests_->isChecked();
  // The checks are copied into the sources before they are saved, so the saved file carries them.
  StoreChecks();
  SaveSources();
}

void CSyncSettingsPage::Refresh() {
  FillSources();
}

void CSyncSettingsPage::FillSources() {
  // A source already listed keeps the check the user gave it; a new one shows its own.
  std::map<quintptr, Qt::CheckState> shown;
  // Records each listed source's current check state, keyed by the source's address.
  for (int row = 0; row < sources_->count(); ++row) {
    const QListWidgetItem* item = sources_->item(row);
    shown[item->data(kSourceRole).value<quintptr>()] = item->checkState();
  }
  // The rows are copied under the sources' lock and shown after it.
  struct Row {
    quintptr key;
    QString text;
    bool acceptNewFiles;
  };
  std::vector<Row> rows;
  {
    // Only text, key and flag are copied while locked; the widget items are created after the lock
    // is released.
    const CLV_SyncSourcesLock lock(Sources());
    for (const CLV_SyncOneSourceInfo* source : Sources().sources)
      rows.push_back(
          {reinterpret_cast<quintptr>(source), LVQString(source->LastSyncText()), source->acceptNewFiles});
  }
  // The selection is restored by row number, not by source, and only if that row still exists
  // after the refill.
  const int selected = sources_->currentRow();
  sources_->clear();
  for (const Row& row : rows) {
    auto* item = new QListWidgetItem(row.text, sources_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(kSourceRole, QVariant::fromValue(row.key));
    const auto kept = shown.find(row.key);
    // A source the user unchecked stays unchecked even if its acceptNewFiles is true; a source not
    // listed before shows its acceptNewFiles.
    item->setCheckState(kept != shown.end() ? kept->second
                                            : (row.acceptNewFiles ? Qt::Checked : Qt::Unchecked));
  }
  if (selected >= 0 && selected < sources_->count()) sources_->setCurrentRow(selected);
}

void CSyncSettingsPage::StoreChecks() {
  std::map<quintptr, bool> checked;
  for (int row = 0; row < sources_->count(); ++row) {
    const QListWidgetItem* item = sources_->item(row);
    checked[item->data(kSourceRole).value<quintptr>()] = item->checkState() == Qt::Checked;
  }
  const CLV_SyncSourcesLock lock(Sources());
  for (CLV_SyncOneSourceInfo* source : Sources().sources) {
    const auto found = checked.find(reinterpret_cast<quintptr>(source));
    // A source with no row, one added after the last fill, keeps its acceptNewFiles untouched.
    if (found != checked.end()) source->acceptNewFiles = found->second;
  }
}

void CSyncSettingsPage::SaveSources() {
  Sources().Save();
}

CLV_String CSyncSettingsPage::DisplayNameAt(int row) const {
  const CLV_SyncSourcesLock lock(Sources());
  // A row outside the tree gives an empty name rather than an index past the end.
  if (row < 0 || static_cast<uint32_t>(row) >= Sources().sources.Count()) return {};
  return Sources().sources[static_cast<uint32_t>(row)]->displayName;
}

int CSyncSettingsPage::SelectedRow() const {
  const int row = sources_->currentRow();
  // A current row that is not selected counts as no row.
  if (row < 0 || row >= sources_->count() || !sources_->item(row)->isSelected()) return -1;
  // The row counts only while its source is still the one at that place in the tree.
  const CLV_SyncAllSourcesInfo& all = Sources();
  const CLV_SyncSourcesLock lock(all);
  if (static_cast<uint32_t>(row) >= all.sources.Count()) return -1;
  const auto key = sources_->item(row)->data(kSourceRole).value<quintptr>();
  // The row's stored key must equal the address at the same index. If a source was removed or
  // inserted so that another now sits there, the result is -1 and the commands do nothing.
  return reinterpret_cast<quintptr>(all.sources[static_cast<uint32_t>(row)]) == key ? row : -1;
}

void CSyncSettingsPage::OnRename() {
  const int row = SelectedRow();
  if (row < 0) return;
  CNewCategory dialog(this, LVQString(DisplayNameAt(row)), IDS_SYNC_RENAME_PROMPT, IDS_SYNC_RENAME_CAPTION);
  if (dialog.DoModal() != IDOK) return;
  {
    const CLV_SyncSourcesLock lock(Sources());
    // The dialog ran an event loop: the source may have gone meanwhile.
    if (SelectedRow() != row) return;
    // The index is valid here because SelectedRow just matched it under this same lock.
    Sources().sources[static_cast<uint32_t>(row)]->displayName = LVCoreString(dialog.Name());
    SaveSources();
  }
  // The refill takes the sources' lock itself, so it runs after this block has released it.
  FillSources();
}

void CSyncSettingsPage::OnRemove() {
  const int row = SelectedRow();
  if (row < 0) return;
  const QString text = LVString(IDS_SYNC_REMOVE_SOURCE).arg(LVQString(DisplayNameAt(row)));
  // Only Yes goes on; No or closing the box leaves the sources as they are.
  if (LVMessageBox(text, QString(), MB_YESNO | MB_ICONQUESTION, this) != IDYES) return;
  {
    const CLV_SyncSourcesLock lock(Sources());
    if (SelectedRow() != row) return;
    Sources().sources.RemoveObjectAtIndex(static_cast<uint32_t>(row));
    SaveSources();
  }
  FillSources();
}

void CSyncSettingsPage::OnRemoveAll() {
  // With no sources there is nothing to confirm, and no question is shown.
  if (Sources().Count() == 0) return;
  if (LVMessageBoxIds(IDS_SYNC_REMOVE_ALL, 0, MB_YESNO | MB_ICONQUESTION, this) != IDYES) return;
  {
    const CLV_SyncSourcesLock lock(Sources());
    Sources().sources.RemoveAllObjects();
    SaveSources();
  }
  FillSources();
}

void CSyncSettingsPage::OnMakeMaster() {
  int32_t kind = 0;
  int row = -1;
  {
    const CLV_SyncSourcesLock lock(Sources());
    row = SelectedRow();
    if (row < 0) return;
    // Only the kind is read under the lock; the message boxes that follow run without it.
    kind = Sources().sources[static_cast<uint32_t>(row)]->serverInfo.serverKind;
  }
  if (!IsInternetKind(kind)) {
    LVMessageBoxIds(IDS_SYNC_MASTER_NOT_INTERNET, 0, MB_OK | MB_ICONINFORMATION, this);
    return;
  }
  if (LVMessageBoxIds(IDS_SYNC_MASTER_CONFIRM, IDS_SYNC_MASTER_CAPTION, MB_YESNO | MB_ICONQUESTION, this) !=
      IDYES)
    return;
  // The row index doubles as the source index because SelectedRow matched the two. With no
  // makeMaster function set, the confirmed request does nothing.
  if (services_.makeMaster) services_.makeMaster(row);
}

void CSyncSettingsPage::RefreshDevices() {
  if (!services_.discoveredDevices) return;
  const QStringList names = services_.discoveredDevices();
  QStringList shown;
  for (int row = 0; row < devices_->count(); ++row) shown.append(devices_->item(row)->text());
  // A poll that finds the same names in the same order leaves the list as it is.
  if (shown == names) return;
  devices_->clear();
  devices_->addItems(names);
}

void CSyncSettingsPage::showEvent(QShowEvent* event) {
  CLVSettingsPage::showEvent(event);
  // Refreshing at once fills the list without waiting for the first timer tick, kDeviceRefreshMs
  // later.
  RefreshDevices();
  if (services_.discoveredDevices) deviceTimer_.start();
}

void CSyncSettingsPage::hideEvent(QHideEvent* event) {
  // Stopping the timer on hide ends polling until showEvent starts it again.
  deviceTimer_.stop();
  CLVSettingsPage::hideEvent(event);
}
