#pragma once
// The entry editor's window: a frame around one CLVEditEntryView. Its title follows the edited
// entry (with "*" while the editor holds changes), and its close box asks the editor first: a
// changed editor asks whether to save, and a dialog of the editor that is up is cancelled
// instead of the window closing under it; the idle exit then follows at once (when the idle
// timer is in use). Every editor opens at the same place over its wallet window: centred on it at
// first, and after the user moved an editor, where that editor last stood relative to its wallet
// window.

#include "framework/CLVFrame.h"

class CLVEditEntryView;

class CEditEntryFrame : public CLVFrame {
  Q_OBJECT

 public:
  CEditEntryFrame();

  CLVEditEntryView* EditorView() const;
  void OnUpdateFrameTitle() override;
  void OnClose() override;
  // How soon the idle exit follows a close box pressed over one of the editor's dialogs.
  static constexpr int kIdleExitAfterDialogMs = 1;
  // Empties the editor's fields and lets go of its entry before the window goes.
  void DestroyWindow() override;
  // The smallest size: 188 x 263 dialog units of the window's font.
  QSize MinimumTrackingSize() const;

  // Forgets where editors were moved to (a test starts afresh).
  static void ForgetPlace();

 protected:
  void showEvent(QShowEvent* event) override;
  // An editor that comes up restarts the idle time.
  void OnActivate(bool active) override;

 private:
  // The wallet window of the edited entry's document, if it has one.
  QWidget* WalletWindow() const;
  void PlaceOverWalletWindow();
  void RememberPlace();

  bool placed_ = false;
};
