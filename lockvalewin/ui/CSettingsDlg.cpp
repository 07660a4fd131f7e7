#include "ui/CSettingsDlg.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "app/CAppSettings.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "net/CLVBonjour.h"
#include "ui/CAppTray.h"
#include "ui/CEntryListSettingsPage.h"
#include "ui/CGeneralSettingsPage.h"
#include "ui/CPasswordsSettingsPage.h"
#include "ui/CTimingsSettingsPage.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVSettingsStringIds.h"

namespace {

CLVBonjour* Discovery() {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  CAppTrayFrame* tray = app != nullptr ? app->TrayFrame() : nullptr;
  return tray != nullptr ? tray->Discovery() : nullptr;
}

}  // namespace

CSettingsDlg::Services CSettingsDlg::AppServices() {
  Services services;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app == nullptr) return services;
  services.settings = &app->Settings();
  services.save = [app] { app->Settings().Save(); };
  services.accepted = [app] { app->UpdateAllWalletViews(kLVHintFontAndRebuild); };
  // The tray window makes the discovery object when it starts; it may not be there yet.
  services.startBrowsing = [] {
    if (CLVBonjour* discovery = Discovery()) discovery->StartBrowsing();
  };
  services.stopBrowsing = [] {
    if (CLVBonjour* discovery = Discovery()) discovery->StopBrowsing();
  };
  CLVBonjour* discovery = Discovery();
  services.sync.discoveryAvailable = discovery != nullptr && discovery->Available();
  services.sync.applyAcceptSyncRequests = [app] {
    if (CAppTrayFrame* tray = app->TrayFrame()) tray->OnSyncServerMessage(0);
  };
  services.sync.makeMaster = [app](int sourceIndex) { app->RequestMakeMaster(sourceIndex); };
  services.sync.discoveredDevices = [] {
    QStringList names;
    if (CLVBonjour* current = Discovery()) {
      for (const CLVBonjour::MachineRecord& machine : current->Machines()) {
        // A resolved machine shows its host name; the others their service name.
        if (!machine.own)
          names.append(
              QString::fromStdString(machine.hostTarget.empty() ? machine.serviceName : machine.hostTarget));
      }
    }
    return names;
  };
  return services;
}

CSettingsDlg::CSettingsDlg(Services services, QWidget* parent)
    : CLVDialog(parent),
      services_(std::move(services)),
      tabs_(new QTabWidget),
      general_(new CGeneralSettingsPage),
      timings_(new CTimingsSettingsPage),
      passwords_(new CPasswordsSettingsPage),
      entryList_(new CEntryListSettingsPage),
      sync_(new CSyncSettingsPage(services_.sync)) {
  // Modeless and a window of its own: the wallet windows stay usable while it is open, and none
  // of them takes it along when it closes. It goes when it closes itself.
  setParent(parent, windowFlags());
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(LVString(IDS_SETTINGS_CAPTION));
  RegisterControl(kTabs, tabs_);
  const struct {
    QWidget* page;
    uint32_t text;
    uint32_t image;
  } tabs[] = {
      {general_, IDS_SETTINGS_TAB_GENERAL, IDB_SETTINGS_TAB_GENERAL},
      {timings_, IDS_SETTINGS_TAB_TIMINGS, IDB_SETTINGS_TAB_TIMINGS},
      {passwords_, IDS_SETTINGS_TAB_PASSWORDS, IDB_SETTINGS_TAB_PASSWORDS},
      {entryList_, IDS_SETTINGS_TAB_ENTRY_LIST, IDB_SETTINGS_TAB_ENTRY_LIST},
      {sync_, IDS_SETTINGS_TAB_SYNC, IDB_SETTINGS_TAB_SYNC},
  };
  for (const auto& tab : tabs) tabs_->addTab(tab.page, CLVStrings::Icon(tab.image), LVString(tab.text));
  // The window is made wide enough for every tab: a page behind scroll arrows goes unnoticed.
  tabs_->setUsesScrollButtons(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  AddOkCancelButtons(layout);

  if (services_.settings != nullptr) {
    general_->LoadFrom(*services_.settings);
    timings_->LoadFrom(*services_.settings);
    passwords_->LoadFrom(*services_.settings);
    entryList_->LoadFrom(*services_.settings);
    sync_->LoadFrom(*services_.settings);
  }
}

CSettingsDlg::~CSettingsDlg() {
  // A window destroyed while shown never saw its hide.
  StopBrowsing();
}

void CSettingsDlg::SelectPage(int pageId) {
  const int ids[] = {CGeneralSettingsPage::IDD, CTimingsSettingsPage::IDD, CPasswordsSettingsPage::IDD,
                     CEntryListSettingsPage::IDD, CSyncSettingsPage::IDD};
  for (int tab = 0; tab < static_cast<int>(std::size(ids)); ++tab) {
    if (ids[tab] == pageId) tabs_->setCurrentIndex(tab);
  }
}

int CSettingsDlg::CurrentPageId() const {
  QWidget* page = tabs_->currentWidget();
  if (page == general_) return CGeneralSettingsPage::IDD;
  if (page == timings_) return CTimingsSettingsPage::IDD;
  if (page == passwords_) return CPasswordsSettingsPage::IDD;
  if (page == entryList_) return CEntryListSettingsPage::IDD;
  return CSyncSettingsPage::IDD;
}

void CSettingsDlg::OnOK() {
  if (services_.settings != nullptr) {
    CAppSettings& settings = *services_.settings;
    {
      // The pages write the record while the sync thread or the update check may be saving it.
      const CAppSettings::Guard guard = settings.Lock();
      general_->AcceptInto(settings);
      timings_->AcceptInto(settings);
      entryList_->AcceptInto(settings);
      passwords_->AcceptInto(settings);
      sync_->AcceptInto(settings);
      if (services_.save) services_.save();
    }
    if (services_.accepted) services_.accepted();
  }
  EndDialog(IDOK);
}

void CSettingsDlg::OnCancel() {
  EndDialog(IDCANCEL);
}

void CSettingsDlg::showEvent(QShowEvent* event) {
  CLVDialog::showEvent(event);
  StartBrowsing();
}

void CSettingsDlg::hideEvent(QHideEvent* event) {
  StopBrowsing();
  CLVDialog::hideEvent(event);
}

void CSettingsDlg::StartBrowsing() {
  if (browsing_) return;
  browsing_ = true;
  if (services_.startBrowsing) services_.startBrowsing();
}

void CSettingsDlg::StopBrowsing() {
  // Browsing is shared (the sync wizard's device page uses it too): a window stops only the use
  // it started, never another's.
  if (!browsing_) return;
  browsing_ = false;
  if (services_.stopBrowsing) services_.stopBrowsing();
}
