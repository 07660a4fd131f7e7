#pragma once
// Step 7: the devices that publish Lockvale's sync service on the local network, browsed while
// the page is shown, or an address typed in (then port 5756). Without the discovery library the
// list and its button are hidden and the page says why.

#include <QTimer>

#include "ui/CSyncWizPropertyPage.h"

class CLVBonjour;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CSyncWizFindDevice : public CSyncWizPropertyPage {
  Q_OBJECT

 public:
  static constexpr int32_t kManualPort = 5756;
  static constexpr int kRefreshMs = 1000;

  explicit CSyncWizFindDevice(QWidget* parent = nullptr);
  ~CSyncWizFindDevice() override;

  // The discovery object to browse with; by default the tray window's.
  void SetDiscovery(CLVBonjour* discovery) { discovery_ = discovery; }

  void Load(CLV_SyncDriver& driver) override;
  void Collect(CLV_SyncDriver& driver) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Fills the list from the machines found so far.
  void RefreshList();
  QListWidget* Devices() const { return devices_; }
  QLabel* NoDiscoveryText() const { return noDiscovery_; }

 private:
  CLVBonjour* Discovery() const;
  bool DiscoveryAvailable() const;

  CLVBonjour* discovery_ = nullptr;
  QListWidget* devices_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QLabel* noDiscovery_ = nullptr;
  QCheckBox* manual_ = nullptr;
  QLineEdit* address_ = nullptr;
  QTimer timer_;
  bool browsing_ = false;
};
