#pragma once
// The auto-type window (template 351): at most one at a time, modeless and slightly translucent
// on a dark blue face. It follows the window in front that is not itself and shows its title;
// OK, or Ctrl alone held and released, brings that window forward and types the entry's user
// name and password into it. It closes when the typing completes or fails, on Cancel, or after
// `secsClearAutoType` seconds, and wipes the two values when it goes.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "framework/CLVDialog.h"
#include "platform/KeyboardSynthesizer.h"
#include "runtime/CLV_String.h"

class ClockvalewinApp;
class ClockvalewinDoc;
class CLV_PasswordData;
class CLV_Clock;
class LVCtrlWatcher;
class QLabel;
class QPushButton;

class CAutoTypeDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 351;
  static constexpr int kInstructions = 1072;
  static constexpr int kToggle = 1071;
  static constexpr int kOK = 1;
  static constexpr int kCancel = 2;
  static constexpr int kTrackTimerId = 34;
  static constexpr int kTrackPeriodMs = 250;
  static constexpr int kCloseTimerId = 2;
  static constexpr int kOpacity = 242;  // of 255
  static constexpr int kMaxTitle = 1023;
  static constexpr std::chrono::milliseconds kBeforeTyping{400};

  // Records an access on the entry and opens the window for it, unless one is open already
  // (nothing happens then). When keys cannot be typed in this session the window does not open,
  // and with `explain` a message says why. The window, or null.
  static CAutoTypeDlg* Open(ClockvalewinDoc& document, CLV_PasswordData& entry, bool explain = true);
  static CAutoTypeDlg* Current();
  // The trigger from outside (lockvalewin --auto-type, bound to a key of the desktop): the open
  // window takes the window in front as its target and types into it, as OK does. Nothing happens
  // when no window is open.
  static void TypeIntoWindowInFront();
  // The clock the typing waits on; null restores the system's. The caller keeps ownership.
  static void SetClock(CLV_Clock* clock);

  ~CAutoTypeDlg() override;

  void OnOK() override;
  void OnCancel() override;
  // Timer 34: the window in front becomes the target unless it is this window or one of its own.
  void TrackTarget();
  void ToggleInstructions();

  KeyboardSynthesizer::WindowId Target() const { return target_; }
  int ResumePosition() const { return resume_; }
  bool InstructionsShown() const { return instructionsShown_; }
  QTimer& TrackTimer() { return trackTimer_; }
  QTimer& CloseTimer() { return closeTimer_; }
  ClockvalewinDoc* Document() const { return document_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  CAutoTypeDlg(ClockvalewinDoc& document, std::unique_ptr<KeyboardSynthesizer> keyboard,
               CStringSecure userName, CStringSecure password, QWidget* parent);
  bool IsOwnWindow(KeyboardSynthesizer::WindowId window) const;
  void BuildControls(bool ctrlGesture);
  void WatchCtrl(bool ctrlGesture);
  void StartTimers(ClockvalewinApp* app);
  // Closing: hides the window and lets it go.
  void Dismiss();

  QPointer<ClockvalewinDoc> document_;
  std::unique_ptr<KeyboardSynthesizer> keyboard_;
  CStringSecure userName_;
  CStringSecure password_;
  KeyboardSynthesizer::WindowId target_ = 0;
  int resume_ = 0;
  QString templateCaption_;
  bool instructionsShown_ = true;
  int expandedHeight_ = 0;
  QLabel* instructions_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer trackTimer_;
  QTimer closeTimer_;
  bool typing_ = false;
  bool dismissed_ = false;
  // Last: stopped before anything it could call into goes.
  std::unique_ptr<LVCtrlWatcher> watcher_;
};
