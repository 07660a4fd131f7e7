#pragma once
// The Synchronization page of the settings window: whether this computer accepts sync requests
// from devices (applied at once: the sync server starts or stops), how often the stored internet
// sources are synchronized in the background, the stored sync sources with their "accept new
// files" check boxes and a menu to rename or remove them or to make this computer the master of
// one, and the computers and devices found on the network while the window is shown.
//
// Renaming and removing change the sync sources at once and save them; the check boxes, the
// interval and the accept box are stored when the settings window accepts the page.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "runtime/CLV_String.h"
#include "ui/CLVSettingsPage.h"

class CAppSettings;
class CLV_SyncAllSourcesInfo;
class QCheckBox;
class QComboBox;
class QListWidget;
class QMenu;

// Template 394.
class CSyncSettingsPage : public CLVSettingsPage {
  Q_OBJECT

 public:
  static constexpr int IDD = 394;
  static constexpr int kAcceptRequests = 1080;
  static constexpr int kInterval = 1081;
  static constexpr int kSources = 1082;
  static constexpr int kDevices = 1083;
  // The commands of the sources' menu (also the object names of its actions).
  static constexpr uint32_t kRenameCommand = 32970;
  static constexpr uint32_t kRemoveCommand = 32971;
  static constexpr uint32_t kRemoveAllCommand = 32972;
  static constexpr uint32_t kMakeMasterCommand = 32973;
  // List positions 0 to 5: off, then the seconds between background synchronizations.
  static constexpr int32_t kIntervals[] = {-1, 120, 900, 1800, 3600, 86400};
  static constexpr int kDeviceRefreshMs = 1000;

  // What the page reaches beyond its own controls.
  struct Services {
    // The stored sources; null: the process-wide ones.
    CLV_SyncAllSourcesInfo* sources = nullptr;
    // Whether network discovery works here; without it the accept box is hidden.
    bool discoveryAvailable = false;
    // Re-applies "accept sync requests" to the sync server.
    std::function<void()> applyAcceptSyncRequests;
    // Makes this computer the master of the stored source at that index.
    std::function<void(int)> makeMaster;
    // The names of the computers and devices found on the network.
    std::function<QStringList()> discoveredDevices;
  };

  explicit CSyncSettingsPage(Services services, QWidget* parent = nullptr);

  // Shows the record's values and the stored sources. The accept box changes the record (and the
  // server) at once; the record must outlive the page.
  void LoadFrom(CAppSettings& settings);
  // Writes the interval, the accept box and the sources' check boxes; saves the sources.
  void AcceptInto(CAppSettings& settings);
  // Shows the stored sources again, keeping the check boxes the user changed.
  void Refresh();
  // Shows the devices found on the network now.
  void RefreshDevices();

  // The list position of an interval (an interval not offered shows as off).
  static int IntervalPosition(int32_t seconds);

  // The menu of the sources list, for its selected row.
  QMenu* SourceMenu() const { return menu_; }
  void OnRename();
  void OnRemove();
  void OnRemoveAll();
  void OnMakeMaster();
  // The row of the list the menu works on; -1 when none is selected.
  int SelectedRow() const;
  QTimer& DeviceTimer() { return deviceTimer_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The sources list's menu (rename, remove, remove all, make master) and when its items apply.
  void BuildSourceMenu();
  // The accept box, the interval row, the sources list and the devices list, top to bottom.
  void LayOut();
  CLV_SyncAllSourcesInfo& Sources() const;
  // The sources' check boxes into their acceptNewFiles.
  void StoreChecks();
  void FillSources();
  void SaveSources();
  // The display name of the source at the row now (empty when there is none).
  CLV_String DisplayNameAt(int row) const;

  Services services_;
  CAppSettings* settings_ = nullptr;
  QCheckBox* acceptRequests_;
  QComboBox* interval_;
  QListWidget* sources_;
  QListWidget* devices_;
  QMenu* menu_;
  QTimer deviceTimer_;
};
