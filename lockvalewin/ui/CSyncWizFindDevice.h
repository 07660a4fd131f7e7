#pragma once
// Step 7: the devices that publish Lockvale's sync service on the local network, browsed while
// the page is shown, or an address typed in (then port 5756). Without the discovery library the
// list and its button are hidden and the page says why.
//
// A row shows the machine's host name once the browse thread has resolved it ("alice-laptop"),
// before that a shortened service name; everything in it comes from the network and is shown
// as plain text. A chosen machine is stored by its host name ("alice-laptop.local.") and the
// port it publishes, which the transports resolve again when they connect; one that is not
// resolved leaves the address empty, so that the run stops with an error instead of calling a
// port 0.

#include <QString>
#include <QTimer>
#include <string>

#include "net/CLVBonjour.h"
#include "ui/CSyncWizPropertyPage.h"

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

  // Fills the list from the machines found so far; rows are updated in place and the chosen
  // machine stays chosen.
  void RefreshList();
  // The text of a machine's row: its host name without ".local.", else its service name
  // shortened; never empty, without control or formatting characters.
  static QString ShownName(const CLVBonjour::MachineRecord& machine);
  // The address a source stores for a resolved machine ("name.local."); empty when the machine
  // is not resolved or its host name could not stand in a URL.
  static std::string DeviceAddress(const CLVBonjour::MachineRecord& machine);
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
