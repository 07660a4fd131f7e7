#include "ui/CEditEntryFrame.h"

#include "ui/CLVEditEntryView.h"

CEditEntryFrame::CEditEntryFrame() {
  setWindowFlag(Qt::Window);
}

CLVEditEntryView* CEditEntryFrame::EditorView() const {
  return qobject_cast<CLVEditEntryView*>(GetActiveView());
}

void CEditEntryFrame::OnUpdateFrameTitle() {
  if (CLVEditEntryView* view = EditorView()) {
    setWindowTitle(view->FrameTitle());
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
  // A dialog of the editor is up: it goes, the editor stays with what the user typed.
  if (view->DialogUp(true)) return;
  if (!view->CloseRequest(CLVEditEntryView::kCloseFromCloseBox)) return;
  DestroyWindow();
}

void CEditEntryFrame::DestroyWindow() {
  if (IsDestroyed()) return;
  if (CLVEditEntryView* view = EditorView()) view->ReleaseEverything();
  CLVFrame::DestroyWindow();
}
