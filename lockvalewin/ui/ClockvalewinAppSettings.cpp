// The application's side of the settings window: opening it (one at most), redrawing the
// wallets after it was accepted, and the master request of its synchronization page.

#include "framework/CLVMultiDocTemplate.h"
#include "ui/CSettingsDlg.h"
#include "ui/CSyncWiz.h"
#include "ui/ClockvalewinApp.h"

CSettingsDlg* ClockvalewinApp::SettingsWindow() const {
  return settingsWindow_;
}

void ClockvalewinApp::OpenSettings(int pageId) {
  if (settingsWindow_ == nullptr) {
    settingsWindow_ = new CSettingsDlg(CSettingsDlg::AppServices());
    settingsWindow_->SelectPage(pageId);
    settingsWindow_->show();
  } else {
    settingsWindow_->SelectPage(pageId);
    if (settingsWindow_->isMinimized()) settingsWindow_->showNormal();
    settingsWindow_->show();
  }
  settingsWindow_->raise();
  settingsWindow_->activateWindow();
}

void ClockvalewinApp::UpdateAllWalletViews(intptr_t hint) {
  if (walletTemplate_ == nullptr) return;
  for (CLVDocument* document : walletTemplate_->Documents()) document->UpdateAllViews(nullptr, hint);
}

void ClockvalewinApp::RequestMakeMaster(int sourceIndex) {
  CSyncWiz& wizard = SyncWizard();
  wizard.RequestMakeMaster(sourceIndex);
  OnSyncNow();
}
