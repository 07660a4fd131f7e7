#include "ui/CSyncWizFindDevice.h"

#include <strings.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "framework/CLVStrings.h"
#include "sync/CLV_SyncDriver.h"
#include "ui/CAppTray.h"
#include "ui/CSyncWizStringIds.h"
#include "ui/ClockvalewinApp.h"
#include "ui/SecureText.h"

namespace {

// A row's service name (its bytes as the network gave them): which machine the row is.
constexpr int kServiceNameRole = Qt::UserRole;
// The longest text a row shows: a DNS label's length.
constexpr qsizetype kLongestShownName = 63;
// How much of another computer's identity a row shows until its host name is known.
constexpr qsizetype kShownIdentity = 8;
constexpr QChar kEllipsis{u'\u2026'};

// Network text made fit for one row: formatting characters (direction overrides, invisible
// marks) dropped, control characters and line breaks made spaces, and the length bounded.
QString Readable(const QString& text) {
  QString shown;
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Format) continue;
    shown += c.category() == QChar::Other_Control ? QChar(u' ') : c;
  }
  shown = shown.simplified();
  if (shown.size() > kLongestShownName) {
    shown.truncate(kLongestShownName);
    if (shown.back().isHighSurrogate()) shown.chop(1);
    shown += kEllipsis;
  }
  return shown;
}

// "Lockvale4 Sync (3F2A9C01-…)" becomes "Lockvale4 Sync (3F2A9C01…)"; other names stay.
QString ShortServiceName(const QString& name) {
  const QString start = QString::fromLatin1(CLVBonjour::kServiceNameStart);
  const QString end = QString::fromLatin1(CLVBonjour::kServiceNameEnd);
  if (!name.startsWith(start) || !name.endsWith(end)) return name;
  const QString identity = name.mid(start.size(), name.size() - start.size() - end.size());
  if (identity.size() <= kShownIdentity) return name;
  return start + identity.left(kShownIdentity) + kEllipsis + end;
}

}  // namespace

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
  const std::string chosen =
      selected != nullptr ? selected->data(kServiceNameRole).toByteArray().toStdString() : std::string();
  std::string address;
  uint16_t port = 0;
  if (CLVBonjour* discovery = Discovery(); discovery != nullptr && !chosen.empty()) {
    for (const CLVBonjour::MachineRecord& machine : discovery->Machines()) {
      if (machine.serviceName != chosen) continue;
      address = DeviceAddress(machine);
      port = machine.port;
    }
  }
  // A machine not resolved (yet) leaves the address empty: the run stops with the error that no
  // device address is known and this page comes back, rather than calling a port 0.
  server.address = CLV_String(address);
  if (!address.empty()) server.port = port;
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
  const QListWidgetItem* current = devices_->currentItem();
  const QByteArray chosen = current != nullptr ? current->data(kServiceNameRole).toByteArray() : QByteArray();
  // Rows are updated where they are, so that a refresh neither moves nor flickers the list.
  int rows = 0;
  int chosenRow = -1;
  for (const CLVBonjour::MachineRecord& machine : discovery->Machines()) {
    if (machine.own) continue;
    const QByteArray name = QByteArray::fromStdString(machine.serviceName);
    const QString text = ShownName(machine);
    QListWidgetItem* item = devices_->item(rows);
    if (item == nullptr) item = new QListWidgetItem(devices_);
    if (item->text() != text) item->setText(text);
    if (item->data(kServiceNameRole).toByteArray() != name) item->setData(kServiceNameRole, name);
    if (!chosen.isEmpty() && name == chosen) chosenRow = rows;
    ++rows;
  }
  while (devices_->count() > rows) {
    const std::unique_ptr<QListWidgetItem> gone(devices_->takeItem(devices_->count() - 1));
  }
  const int wanted = chosenRow >= 0 ? chosenRow : (rows > 0 ? 0 : -1);
  if (devices_->currentRow() != wanted) devices_->setCurrentRow(wanted);
}

QString CSyncWizFindDevice::ShownName(const CLVBonjour::MachineRecord& machine) {
  std::string_view host = machine.hostTarget;
  if (host.ends_with('.')) host.remove_suffix(1);
  constexpr std::string_view kLocal = ".local";
  if (host.size() >= kLocal.size() &&
      strncasecmp(host.data() + host.size() - kLocal.size(), kLocal.data(), kLocal.size()) == 0)
    host.remove_suffix(kLocal.size());
  QString shown = Readable(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
  if (shown.isEmpty()) shown = Readable(ShortServiceName(QString::fromStdString(machine.serviceName)));
  return shown.isEmpty() ? QString(kEllipsis) : shown;
}

std::string CSyncWizFindDevice::DeviceAddress(const CLVBonjour::MachineRecord& machine) {
  if (!machine.Resolved()) return {};
  std::string host = machine.hostTarget;
  // The name becomes the host part of the source's URL: nothing in it may end that part early
  // or add credentials or a path of its own.
  const bool fitsUrl = std::ranges::none_of(
      host, [](unsigned char c) { return c <= ' ' || c == 0x7F || std::strchr("/\\?#@:[]%", c) != nullptr; });
  if (!fitsUrl || host.find_first_not_of('.') == std::string::npos) return {};
  if (!host.ends_with('.')) host += '.';
  return host;
}
