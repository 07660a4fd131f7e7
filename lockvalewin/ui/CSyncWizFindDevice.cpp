#include "ui/CSyncWizFindDevice.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "framework/CLVStrings.h"
#include "net/CLVBonjour.h"
#include "sync/CLV_SyncDriver.h"
#include "ui/CAppTray.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/ClockvalewinApp.h"
#include "ui/SecureText.h"

CSyncWizFindDevice::CSyncWizFindDevice(QWidget* parent)
    : CSyncWizPropertyPage(StepFindDevice, IDS_SYNCWIZ_FIND_HINT, parent) {
  devices_ = new QListWidget(this);
  devices_->setObjectName(QStringLiteral("devices"));
  Layout()->addWidget(devices_);
  refresh_ = new QPushButton(QStringLiteral("\u21bb"), this);
  refresh_->setObjectName(QStringLiteral("refresh"));
  Layout()->addWidget(refresh_, 0, Qt::AlignLeft);
  noDiscovery_ = new QLabel(LVString(IDS_SYNC_NO_DISCOVERY), this);
  noDiscovery_->setObjectName(QStringLiteral("noDiscovery"));
  noDiscovery_->setWordWrap(true);
  noDiscovery_->hide();
  Layout()->addWidget(noDiscovery_);
  manual_ = new QCheckBox(LVString(IDS_SYNCWIZ_FIND_MANUAL), this);
  manual_->setObjectName(QStringLiteral("manualAddress"));
  Layout()->addWidget(manual_);
  auto* form = new QFormLayout;
  address_ = new QLineEdit(this);
  address_->setObjectName(QStringLiteral("address"));
  form->addRow(LVString(IDS_SYNCWIZ_FIND_ADDRESS), address_);
  Layout()->addLayout(form);
  Layout()->addStretch();
  timer_.setInterval(kRefreshMs);
  connect(&timer_, &QTimer::timeout, this, &CSyncWizFindDevice::RefreshList);
  connect(refresh_, &QPushButton::clicked, this, &CSyncWizFindDevice::RefreshList);
  connect(manual_, &QCheckBox::toggled, address_, &QWidget::setEnabled);
}

CSyncWizFindDevice::~CSyncWizFindDevice() {
  OnDeactivated();
}

CLVBonjour* CSyncWizFindDevice::Discovery() const {
  if (discovery_ != nullptr) return discovery_;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  return app != nullptr && app->TrayFrame() != nullptr ? app->TrayFrame()->Discovery() : nullptr;
}

bool CSyncWizFindDevice::DiscoveryAvailable() const {
  CLVBonjour* discovery = Discovery();
  return discovery != nullptr && discovery->Available();
}

void CSyncWizFindDevice::Load(CLV_SyncDriver& driver) {
  const bool available = DiscoveryAvailable();
  devices_->setVisible(available);
  refresh_->setVisible(available);
  noDiscovery_->setVisible(!available);
  const CLV_SyncServerInfo& server = driver.CurSource().serverInfo;
  const bool manual = server.manualAddress || !available;
  manual_->setChecked(manual);
  address_->setEnabled(manual);
  address_->setText(manual ? LVQString(server.address) : QString());
  RefreshList();
}

void CSyncWizFindDevice::Collect(CLV_SyncDriver& driver) {
  CLV_SyncServerInfo& server = driver.CurSource().serverInfo;
  server.manualAddress = manual_->isChecked();
  if (server.manualAddress) {
    server.address = LVCoreString(address_->text().trimmed());
    server.port = kManualPort;
    return;
  }
  const QListWidgetItem* selected = devices_->currentItem();
  const QString host = selected != nullptr ? selected->text() : QString();
  server.address = LVCoreString(host);
  std::array<uint8_t, 4> address{};
  uint16_t port = 0;
  if (CLVBonjour* discovery = Discovery(); discovery != nullptr && !host.isEmpty())
    discovery->ResolveHostAddress(host.toStdString(), address, port);
  server.port = port;
}

void CSyncWizFindDevice::OnActivated() {
  if (!DiscoveryAvailable() || browsing_) return;
  Discovery()->StartBrowsing();
  browsing_ = true;
  timer_.start();
}

void CSyncWizFindDevice::OnDeactivated() {
  timer_.stop();
  if (!browsing_) return;
  browsing_ = false;
  if (CLVBonjour* discovery = Discovery()) discovery->StopBrowsing();
}

void CSyncWizFindDevice::RefreshList() {
  CLVBonjour* discovery = Discovery();
  if (discovery == nullptr || !discovery->Available()) return;
  const QString selected = devices_->currentItem() != nullptr ? devices_->currentItem()->text() : QString();
  devices_->clear();
  for (const CLVBonjour::MachineRecord& machine : discovery->Machines()) {
    if (machine.own) continue;
    const std::string& name = machine.hostTarget.empty() ? machine.serviceName : machine.hostTarget;
    devices_->addItem(QString::fromStdString(name));
  }
  const QList<QListWidgetItem*> again = devices_->findItems(selected, Qt::MatchExactly);
  if (!again.isEmpty()) {
    devices_->setCurrentItem(again.first());
  } else if (devices_->count() > 0) {
    devices_->setCurrentRow(0);
  }
}
