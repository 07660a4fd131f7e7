#pragma once
// The settings window (template 339): one modeless window, at most one at a time, with the five
// pages General, Timings, Passwords, Entry List and Synchronization on a tab control. OK stores
// every page into the settings record (in the order General, Timings, Entry List, Passwords,
// Synchronization), saves the record, lets every open wallet redraw with the new list settings
// and closes the window; Cancel closes it without storing anything. While the window is shown,
// other computers and devices are looked for on the network.

#include <QString>
#include <cstdint>
#include <functional>

#include "framework/CLVDialog.h"
#include "ui/CSyncSettingsPage.h"

class CAppSettings;
class CEntryListSettingsPage;
class CGeneralSettingsPage;
class CPasswordsSettingsPage;
class CTimingsSettingsPage;
class QTabWidget;

class CSettingsDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 339;
  static constexpr int kFrame = 1023;
  static constexpr int kTabs = 1024;

  // What the window reaches beyond its pages.
  struct Services {
    CAppSettings* settings = nullptr;
    // Saves the settings record.
    std::function<void()> save;
    // After the pages were stored and saved: every open wallet's views update with hint 4.
    std::function<void()> accepted;
    // Network browsing while the window is shown (reference counted by the browser).
    std::function<void()> startBrowsing;
    std::function<void()> stopBrowsing;
    CSyncSettingsPage::Services sync;
  };

  // The window's services as the running application gives them.
  static Services AppServices();

  explicit CSettingsDlg(Services services, QWidget* parent = nullptr);
  ~CSettingsDlg() override;

  // Selects the tab whose page has this template id; 0 (or any other id) keeps the tab shown.
  void SelectPage(int pageId);
  // The template id of the page shown.
  int CurrentPageId() const;

  void OnOK() override;
  void OnCancel() override;

  QTabWidget* Tabs() const { return tabs_; }
  CGeneralSettingsPage* GeneralPage() const { return general_; }
  CTimingsSettingsPage* TimingsPage() const { return timings_; }
  CPasswordsSettingsPage* PasswordsPage() const { return passwords_; }
  CEntryListSettingsPage* EntryListPage() const { return entryList_; }
  CSyncSettingsPage* SyncPage() const { return sync_; }
  bool IsBrowsing() const { return browsing_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void StartBrowsing();
  void StopBrowsing();

  Services services_;
  QTabWidget* tabs_;
  CGeneralSettingsPage* general_;
  CTimingsSettingsPage* timings_;
  CPasswordsSettingsPage* passwords_;
  CEntryListSettingsPage* entryList_;
  CSyncSettingsPage* sync_;
  // Whether this window holds one use of the network browsing.
  bool browsing_ = false;
};
