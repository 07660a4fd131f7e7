/*
 * Makes an open reuse the current wallet window when that window holds only the untouched untitled
 * wallet. Otherwise the base template opens a new window.
 */
#include "ui/CLVDocTemplate.h"

#include "framework/CLVView.h"
#include "ui/CMainFrame.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "wallet/CLV_Document.h"

// Every test must pass: the frame uses this template, and its document has no path, is unmodified,
// has exactly one view, still needs its first password, and has a wallet with no entries.
CMainFrame* CLVDocTemplate::ReusableFrame() const {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  CMainFrame* frame = app != nullptr ? app->CommandWalletFrame(true) : nullptr;
  if (frame == nullptr || frame->GetDocTemplate() != this) return nullptr;
  auto* document = qobject_cast<ClockvalewinDoc*>(frame->GetActiveDocument());
  if (document == nullptr || !document->GetPathName().isEmpty() || document->IsModified()) return nullptr;
  if (document->Views().size() != 1 || !document->NeedsFirstPassword()) return nullptr;
  if (document->Wallet() == nullptr || document->Wallet()->AllEntries().Count() != 0) return nullptr;
  return frame;
}

CLVDocument* CLVDocTemplate::OpenDocumentFile(const QString& path, bool makeVisible) {
  // An empty path (New) never reuses a window.
  CMainFrame* frame = path.isEmpty() ? nullptr : ReusableFrame();
  if (frame == nullptr) return CLVMultiDocTemplate::OpenDocumentFile(path, makeVisible);

  // The window's view moves to the new document; the untitled one goes with its last view.
  CLVView* view = frame->GetActiveView();
  CLVDocument* untitled = view->GetDocument();
  // The view is added to the new document before it is removed from the untitled one, so it always
  // belongs to a document.
  CLVDocument* document = AddDocument(CreateNewDocument());
  document->AddView(view);
  untitled->RemoveView(view);
  // If the open fails, the new document becomes an untitled new wallet that keeps the view, the
  // title is refreshed, and null is returned.
  if (!document->OnOpenDocument(path)) {
    SetDefaultTitle(document);
    document->SetPathName(QString());
    document->OnNewDocument();
    frame->OnUpdateFrameTitle();
    return nullptr;
  }
  document->SetPathName(path);
  InitialUpdateFrame(frame, document, makeVisible);
  return document;
}
