#include "ui/CAutoTypeDlg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "framework/LVLiteralText.h"
#include "runtime/CLV_System.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVAutoTypeShortcut.h"
#include "ui/LVAutoTypeStringIds.h"
#include "ui/LVAutoTyper.h"
#include "ui/LVCtrlWatcher.h"
#include "ui/SecureText.h"
#include "wallet/CLV_PasswordData.h"

namespace {

QPointer<CAutoTypeDlg> openWindow;
CLV_Clock* clockInUse = nullptr;

CLV_Clock& Clock() {
  return clockInUse != nullptr ? *clockInUse : CLV_Clock::Real();
}

const QColor kFace(0, 0, 128);
constexpr int kWidth = 440;

CStringSecure ResolvedSecret(const CLV_PasswordData& entry, bool userName) {
  // The auto-type characters stay: they steer the typing.
  QString text = LVQString(entry.ResolveField(userName));
  CStringSecure secret = LVSecretFromQString(text);
  LVWipe(text);
  return secret;
}

}  // namespace

CAutoTypeDlg* CAutoTypeDlg::Current() {
  return openWindow.data();
}

void CAutoTypeDlg::SetClock(CLV_Clock* clock) {
  clockInUse = clock;
}

CAutoTypeDlg* CAutoTypeDlg::Open(ClockvalewinDoc& document, CLV_PasswordData& entry, bool explain) {
  if (openWindow) return nullptr;
  KeyboardSynthesizer::Unavailable why = KeyboardSynthesizer::Unavailable::kNone;
  std::unique_ptr<KeyboardSynthesizer> keyboard = KeyboardSynthesizer::Open(&why);
  if (!keyboard) {
    if (explain) {
      const uint32_t text = why == KeyboardSynthesizer::Unavailable::kWaylandOnly ? IDS_AUTO_TYPE_NEEDS_X11
                            : why == KeyboardSynthesizer::Unavailable::kPortalRefused
                                ? IDS_AUTO_TYPE_PORTAL_REFUSED
                                : IDS_AUTO_TYPE_NO_DISPLAY;
      LVMessageBoxIds(text, IDS_AUTO_TYPE_MESSAGE_CAPTION, MB_OK | MB_ICONINFORMATION);
    }
    return nullptr;
  }
  CStringSecure userName = ResolvedSecret(entry, true);
  CStringSecure password = ResolvedSecret(entry, false);
  // Accessed now, when the wallet records it; not a change to save.
  entry.TouchAccessed();
  const std::vector<CLVFrame*> frames = document.Frames();
  QWidget* parent = frames.empty() ? nullptr : frames.front();
  auto* window =
      new CAutoTypeDlg(document, std::move(keyboard), std::move(userName), std::move(password), parent);
  openWindow = window;
  // No target yet: the window in front now is the one the command came from. The first look
  // comes with timer 34 or when the user clicks elsewhere.
  window->show();
  return window;
}

CAutoTypeDlg::CAutoTypeDlg(ClockvalewinDoc& document, std::unique_ptr<KeyboardSynthesizer> keyboard,
                           CStringSecure userName, CStringSecure password, QWidget* parent)
    : CLVDialog(parent),
      document_(&document),
      keyboard_(std::move(keyboard)),
      userName_(std::move(userName)),
      password_(std::move(password)) {
  setModal(false);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  templateCaption_ = LVString(IDS_AUTO_TYPE_CAPTION);
  setWindowTitle(templateCaption_);

  QPalette face = palette();
  face.setColor(QPalette::Window, kFace);
  setPalette(face);
  setAutoFillBackground(true);

  // Without the Ctrl gesture (Wayland) the window says what takes its place.
  const bool ctrlGesture = keyboard_->SeesKeysOfOtherPrograms();
  BuildControls(ctrlGesture);
  setFixedWidth(kWidth);
  QLayout* frame = layout();
  frame->activate();
  setFixedHeight(frame->heightForWidth(kWidth) > 0 ? frame->heightForWidth(kWidth) : sizeHint().height());
  expandedHeight_ = height();
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app != nullptr && !app->Settings().autoTypeShowInstructions) ToggleInstructions();

  setWindowOpacity(kOpacity / 255.0);

  WatchCtrl(ctrlGesture);
  StartTimers(app);
}

void CAutoTypeDlg::BuildControls(bool ctrlGesture) {
  auto* ok = new QPushButton(tr("OK"));
  ok->setDefault(true);
  cancel_ = new QPushButton(tr("Cancel"));
  toggle_ = new QPushButton(QStringLiteral("V"));
  toggle_->setFixedWidth(toggle_->sizeHint().height());
  const uint32_t instructionsId = !keyboard_->TellsWindowInFront() ? IDS_AUTO_TYPE_INSTRUCTIONS_PORTAL
                                  : ctrlGesture                    ? IDS_AUTO_TYPE_INSTRUCTIONS
                                                                   : IDS_AUTO_TYPE_INSTRUCTIONS_WAYLAND;
  instructions_ = new QLabel(LVString(instructionsId));
  // Where the window in front cannot be told, it is this one when OK is clicked: OK would type here.
  ok->setEnabled(keyboard_->TellsWindowInFront());
  instructions_->setTextFormat(Qt::PlainText);
  instructions_->setWordWrap(true);
  QPalette white = instructions_->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  instructions_->setPalette(white);
  RegisterControl(kOK, ok);
  RegisterControl(kCancel, cancel_);
  RegisterControl(kToggle, toggle_);
  RegisterControl(kInstructions, instructions_);

  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel_);
  if (!ctrlGesture && LVAutoTypeShortcutOffered()) {
    auto* shortcut = new QPushButton(LVString(IDS_AUTO_TYPE_SHORTCUT_BUTTON));
    buttons->addWidget(shortcut);
    connect(shortcut, &QPushButton::clicked, this, [this] {
      const QString failed = LVRegisterAutoTypeShortcut();
      if (!failed.isEmpty()) CLV_System::LogWriteNarrow("Auto-type shortcut: ", failed.toUtf8().constData());
      LVMessageBoxIds(failed.isEmpty() ? IDS_AUTO_TYPE_SHORTCUT_REGISTERED : IDS_AUTO_TYPE_SHORTCUT_FAILED,
                      IDS_AUTO_TYPE_MESSAGE_CAPTION,
                      MB_OK | (failed.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING), this);
    });
  }
  buttons->addStretch();
  buttons->addWidget(toggle_);
  layout->addLayout(buttons);
  layout->addWidget(instructions_);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(toggle_, &QPushButton::clicked, this, [this] { ToggleInstructions(); });
}

void CAutoTypeDlg::WatchCtrl(bool ctrlGesture) {
  // The watcher looks at the keyboard through a connection of its own; without one, OK still types.
  std::unique_ptr<KeyboardSynthesizer> watching = ctrlGesture ? KeyboardSynthesizer::Open() : nullptr;
  if (!ctrlGesture) {
    static bool told = false;
    if (!told) {
      told = true;
      CLV_System::LogWriteNarrow(
          "Auto-type: this Wayland session shows no program the keys of others, so the Ctrl gesture is not "
          "watched; a key bound to \"lockvalewin --auto-type\" starts the typing instead");
    }
  }
  if (watching) {
    // The thread is joined before this window goes; a call still queued then is dropped with it.
    watcher_ = std::make_unique<LVCtrlWatcher>(std::move(watching), [this] {
      QMetaObject::invokeMethod(
          this, [this] { OnOK(); }, Qt::QueuedConnection);
    });
  }
}

void CAutoTypeDlg::StartTimers(ClockvalewinApp* app) {
  trackTimer_.setObjectName(QStringLiteral("timer %1: target tracking").arg(kTrackTimerId));
  trackTimer_.setInterval(kTrackPeriodMs);
  connect(&trackTimer_, &QTimer::timeout, this, [this] { TrackTarget(); });
  trackTimer_.start();
  const int secsClearAutoType = app != nullptr ? app->Settings().secsClearAutoType : -1;
  closeTimer_.setObjectName(QStringLiteral("timer %1: close").arg(kCloseTimerId));
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, [this] { Dismiss(); });
  if (secsClearAutoType != -1) closeTimer_.start(secsClearAutoType * 1000);
}

CAutoTypeDlg::~CAutoTypeDlg() {
  watcher_.reset();
  userName_.Wipe();
  password_.Wipe();
}

bool CAutoTypeDlg::IsOwnWindow(KeyboardSynthesizer::WindowId window) const {
  // On Wayland the compositor's names for windows are not Qt's, though both may be small numbers:
  // this window (or one of its own) is in front when it is the active one, or when the window in
  // front bears its caption, never because a number matches.
  if (!keyboard_->SeesKeysOfOtherPrograms()) {
    // Only windows on the desktop can be in front: the offscreen platform's are always "active".
    const QWidget* active = QApplication::activeWindow();
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && active != nullptr &&
        (active == this || isAncestorOf(active))) {
      return true;
    }
    return keyboard_->WindowTitle(window) == windowTitle();
  }
  if (window == winId()) return true;
  for (QWidget* widget = QWidget::find(static_cast<WId>(window)); widget != nullptr;
       widget = widget->parentWidget()) {
    if (widget == this) return true;
  }
  return false;
}

void CAutoTypeDlg::TrackTarget() {
  const KeyboardSynthesizer::WindowId front = keyboard_->ForegroundWindow();
  // Where the window in front is not known, its one id stands for any window but this one: while
  // this window is the active one there is nothing to type into, and no title to show ever.
  // The id is not a window's, nor Qt's (whose window ids may be small numbers too): only the
  // activation tells.
  if (!keyboard_->TellsWindowInFront()) {
    const QWidget* active = QApplication::activeWindow();
    const bool here = QGuiApplication::platformName() != QLatin1String("offscreen") && active != nullptr &&
                      (active == this || isAncestorOf(active));
    target_ = here ? 0 : front;
    return;
  }
  if (front == 0 || IsOwnWindow(front) || front == target_) return;
  target_ = front;
  setWindowTitle(LVLiteralWindowTitle(
      QStringLiteral("%1 %2").arg(templateCaption_, keyboard_->WindowTitle(front).left(kMaxTitle))));
}

void CAutoTypeDlg::changeEvent(QEvent* event) {
  CLVDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    trackTimer_.start();
    TrackTarget();
  }
}

void CAutoTypeDlg::ToggleInstructions() {
  if (instructionsShown_) {
    expandedHeight_ = height();
    const int cut = instructions_->geometry().top();
    instructions_->hide();
    // The cut leaves the buttons' row only what lies above the instructions, which is less than
    // the row needs once the window's bottom margin is taken from it: the window keeps at least
    // the row's whole height, so that the buttons are neither squashed nor clipped.
    layout()->activate();
    setFixedHeight(std::max(cut, layout()->sizeHint().height()));
    toggle_->setText(QStringLiteral(">"));
  } else {
    instructions_->show();
    // The height remembered may come from before the window took its final font and style (it
    // opened folded): it grows to what every line of the instructions needs.
    layout()->activate();
    const int needed =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(width()) : layout()->sizeHint().height();
    setFixedHeight(std::max(expandedHeight_, needed));
    toggle_->setText(QStringLiteral("V"));
  }
  instructionsShown_ = !instructionsShown_;
}

void CAutoTypeDlg::OnOK() {
  // Nothing to type into yet (the user has not been in another window since this one opened), or
  // a gesture that arrives after the window was closed.
  if (typing_ || dismissed_ || target_ == 0) return;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  const LVAutoTypeOptions options = app != nullptr ? LVAutoTypeOptions::Current(app->Settings())
                                                   : LVAutoTypeOptions::Current(CAppSettings{});
  // A target that did not come forward in time (closed, or refused by the desktop) would have the
  // keys go wherever the focus is: nothing is typed, and the user is told as for a key that failed.
  if (keyboard_->BringToFront(target_)) {
    Clock().SleepFor(kBeforeTyping);
    typing_ = true;
    cancel_->setEnabled(false);
    LVAutoTyper typer(*keyboard_, Clock());
    resume_ = typer.Type(resume_, target_, userName_.Text(), password_.Text(), options);
    cancel_->setEnabled(true);
    typing_ = false;
  } else {
    resume_ = LVAutoTyper::kKeyFailed;
  }
  if (resume_ == LVAutoTyper::kCompleted) {
    Dismiss();
  } else if (resume_ == LVAutoTyper::kKeyFailed) {
    // A failure the user must act on (Caps Lock, a held key): the box says so by its icon too.
    LVMessageBoxIds(IDS_AUTO_TYPE_KEY_FAILED, IDS_AUTO_TYPE_MESSAGE_CAPTION, MB_OK | MB_ICONWARNING, this);
    Dismiss();
  }
}

void CAutoTypeDlg::TypeIntoWindowInFront() {
  CAutoTypeDlg* window = openWindow.data();
  if (window == nullptr) {
    CLV_System::LogWriteNarrow("Auto-type asked for from outside, but no auto-type window is open");
    return;
  }
  // The window in front now is the one the user wants the keys in: it is where the key was pressed.
  window->TrackTarget();
  window->OnOK();
}

void CAutoTypeDlg::OnCancel() {
  if (!typing_) Dismiss();
}

void CAutoTypeDlg::Dismiss() {
  // Gone at once for the next request; destroyed (and the values wiped) once the events that are
  // under way have run.
  if (openWindow == this) openWindow = nullptr;
  dismissed_ = true;
  hide();
  deleteLater();
}
