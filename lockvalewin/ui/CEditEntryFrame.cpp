#include "ui/CEditEntryFrame.h"

#include <QFontMetrics>
#include <QPoint>
#include <optional>

#include "framework/CLVDocument.h"
#include "framework/LVLiteralText.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CMainFrame.h"
#include "ui/ClockvalewinApp.h"

namespace {

// A dialog unit is a quarter of the font's average character width across, an eighth of its
// height down.
constexpr int kMinimumWidthUnits = 188;
constexpr int kMinimumHeightUnits = 263;

// Where the last editor that closed stood, from the top left of its wallet window (the user may
// have moved it there); none until an editor closed.
std::optional<QPoint> gOffsetFromWalletWindow;

}  // namespace

CEditEntryFrame::CEditEntryFrame() {
  setWindowFlag(Qt::Window);
  setMinimumSize(MinimumTrackingSize());
  resize(MinimumTrackingSize());
}

QSize CEditEntryFrame::MinimumTrackingSize() const {
  const QFontMetrics metrics(font());
  return {kMinimumWidthUnits * metrics.averageCharWidth() / 4, kMinimumHeightUnits * metrics.height() / 8};
}

void CEditEntryFrame::showEvent(QShowEvent* event) {
  CLVFrame::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // The minimum comes from dialog units; this platform's fonts can need more room than that, and
  // a first view with clipped labels or dates is no use.
  resize(size().expandedTo(sizeHint()));
  PlaceOverWalletWindow();
  CMainFrame::KeepWindowOnScreen(*this);
}

void CEditEntryFrame::ForgetPlace() {
  gOffsetFromWalletWindow.reset();
}

QWidget* CEditEntryFrame::WalletWindow() const {
  const CLVEditEntryView* view = EditorView();
  const CLVDocument* document = view != nullptr ? view->GetDocument() : nullptr;
  if (document == nullptr) return nullptr;
  for (CLVFrame* frame : document->Frames()) {
    if (auto* wallet = qobject_cast<CMainFrame*>(frame); wallet != nullptr && wallet->isVisible())
      return wallet;
  }
  return nullptr;
}

void CEditEntryFrame::PlaceOverWalletWindow() {
  const QWidget* wallet = WalletWindow();
  if (wallet == nullptr) return;
  const QRect walletFrame = wallet->frameGeometry();
  if (gOffsetFromWalletWindow.has_value()) {
    move(walletFrame.topLeft() + *gOffsetFromWalletWindow);
    return;
  }
  QRect placed = frameGeometry();
  placed.moveCenter(walletFrame.center());
  move(placed.topLeft());
}

void CEditEntryFrame::RememberPlace() {
  if (const QWidget* wallet = WalletWindow(); wallet != nullptr && placed_ && isVisible())
    gOffsetFromWalletWindow = frameGeometry().topLeft() - wallet->frameGeometry().topLeft();
}

CLVEditEntryView* CEditEntryFrame::EditorView() const {
  return qobject_cast<CLVEditEntryView*>(GetActiveView());
}

void CEditEntryFrame::OnUpdateFrameTitle() {
  if (CLVEditEntryView* view = EditorView()) {
    // The title ends in the entry's title, which may hold anything.
    setWindowTitle(LVLiteralWindowTitle(view->FrameTitle()));
  } else {
    CLVFrame::OnUpdateFrameTitle();
  }
}

void CEditEntryFrame::OnClose() {
  if (IsDestroyed()) return;
  CLVEditEntryView* view = EditorView();
  if (view == nullptr) {
    DestroyWindow();
    return;
  }
  // A dialog of the editor is up: it goes, the editor stays with what the user typed, and the
  // idle exit follows at once.
  if (view->DialogUp(true)) {
    if (ClockvalewinApp* app = ClockvalewinApp::Get()) app->RestartIdleTimerAfter(kIdleExitAfterDialogMs);
    return;
  }
  if (!view->CloseRequest(CLVEditEntryView::kCloseFromCloseBox)) return;
  DestroyWindow();
}

void CEditEntryFrame::OnActivate(bool active) {
  CLVFrame::OnActivate(active);
  if (ClockvalewinApp* app = ClockvalewinApp::Get(); app != nullptr && active) app->RestartIdleTimer();
}

void CEditEntryFrame::DestroyWindow() {
  if (IsDestroyed()) return;
  RememberPlace();
  if (CLVEditEntryView* view = EditorView()) view->ReleaseEverything();
  CLVFrame::DestroyWindow();
}
