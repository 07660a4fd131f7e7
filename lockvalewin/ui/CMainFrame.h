#pragma once
// The wallet window: menus, a status bar with the read-only marker, and the wallet's list as
// its view. Closing the last wallet window ends the program when `quitAfterLastClosed` is set,
// and always when the desktop has no tray (there would be no way back to the program).

#include "framework/CLVFrame.h"

class QLabel;

class CMainFrame : public CLVFrame {
  Q_OBJECT

 public:
  CMainFrame();

  bool LoadFrame(CLVMultiDocTemplate* docTemplate, CLVDocument* document, CLVView* view) override;
  void OnUpdateFrameTitle() override;
  void OnClose() override;
  // The document read a wallet into this window.
  void OnWalletLoaded();
  QLabel* ReadOnlyMarker() const { return readOnly_; }

 protected:
  void OnActivate(bool active) override;

 private:
  void BuildMenus();
  void UpdateStatus();

  QLabel* readOnly_ = nullptr;
  bool closing_ = false;
};
