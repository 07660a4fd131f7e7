/*
 * Owns the documents of one kind in documents_ and drives their creation. OpenDocumentFile adds a
 * new document and builds its frame and view through the factories. It then either gives the
 * document a default title and calls OnNewDocument, or calls OnOpenDocument with the path, and
 * finally runs the frame's initial update. A failing step tears down the frame and the document
 * again. Documents marked closing stay in the list but are skipped by FindDocument and Documents.
 */
#include "framework/CLVMultiDocTemplate.h"

#include <QFileInfo>

#include "framework/CLVCommandIds.h"
#include "framework/CLVDocument.h"
#include "framework/CLVFrame.h"
#include "framework/CLVStrings.h"
#include "framework/CLVView.h"

CLVMultiDocTemplate::CLVMultiDocTemplate(uint32_t resourceId, DocumentFactory makeDocument,
                                         FrameFactory makeFrame, ViewFactory makeView)
    : resourceId_(resourceId),
      makeDocument_(std::move(makeDocument)),
      makeFrame_(std::move(makeFrame)),
      makeView_(std::move(makeView)) {}

CLVMultiDocTemplate::~CLVMultiDocTemplate() {
  // Clears each document's back-pointer before the member vector destroys the documents after this
  // body runs.
  for (auto& document : documents_) document->template_ = nullptr;
}

QString CLVMultiDocTemplate::GetDocString(DocStringIndex index) const {
  // The fields are numbered by newline position, and an index past the last field gives an empty
  // text; a string with two fields answers kFilterExt (4) with an empty text.
  const QStringList fields = CLVStrings::Get(resourceId_).split(u'\n');
  return index < fields.size() ? fields[index] : QString();
}

QString CLVMultiDocTemplate::NormalizedPath(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath is empty when the file does not exist, so a path that does not exist yet
  // compares by its absolute form with links unresolved.
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

CLVDocument* CLVMultiDocTemplate::FindDocument(const QString& path) const {
  if (path.isEmpty()) return nullptr;
  const QString wanted = NormalizedPath(path);
  for (const auto& document : documents_) {
    // Untitled documents have no path and never match, and neither do documents already closing.
    if (document->IsClosing() || document->GetPathName().isEmpty()) continue;
    if (NormalizedPath(document->GetPathName()) == wanted) return document.get();
  }
  return nullptr;
}

std::vector<CLVDocument*> CLVMultiDocTemplate::Documents() const {
  std::vector<CLVDocument*> list;
  for (const auto& document : documents_) {
    if (!document->IsClosing()) list.push_back(document.get());
  }
  return list;
}

std::unique_ptr<CLVDocument> CLVMultiDocTemplate::CreateNewDocument() {
  return makeDocument_();
}

CLVFrame* CLVMultiDocTemplate::CreateNewFrame(CLVDocument* document) {
  CLVFrame* frame = makeFrame_();
  // The view factory may be empty, in which case LoadFrame receives a null view.
  CLVView* view = makeView_ ? makeView_() : nullptr;
  if (!frame->LoadFrame(this, document, view)) {
    // The frame refused to be made (it told the user why); nothing of it may stay attached.
    if (view != nullptr && view->GetParentFrame() == nullptr) delete view;
    frame->DestroyWindow();
    return nullptr;
  }
  return frame;
}

void CLVMultiDocTemplate::InitialUpdateFrame(CLVFrame* frame, CLVDocument* document, bool makeVisible) {
  frame->InitialUpdateFrame(document, makeVisible);
}

void CLVMultiDocTemplate::SetDefaultTitle(CLVDocument* document) {
  QString title = GetDocString(kDocName);
  if (title.isEmpty()) title = CLVStrings::Get(AFX_IDS_UNTITLED);
  if (title.isEmpty()) title = QStringLiteral("Untitled");
  document->SetTitle(title);
}

CLVDocument* CLVMultiDocTemplate::AddDocument(std::unique_ptr<CLVDocument> document) {
  document->template_ = this;
  documents_.push_back(std::move(document));
  return documents_.back().get();
}

std::unique_ptr<CLVDocument> CLVMultiDocTemplate::RemoveDocument(CLVDocument* document) {
  for (auto it = documents_.begin(); it != documents_.end(); ++it) {
    if (it->get() == document) {
      std::unique_ptr<CLVDocument> owned = std::move(*it);
      documents_.erase(it);
      owned->template_ = nullptr;
      return owned;
    }
  }
  return nullptr;
}

CLVDocument* CLVMultiDocTemplate::OpenDocumentFile(const QString& path, bool makeVisible) {
  CLVDocument* document = AddDocument(CreateNewDocument());
  CLVFrame* frame = CreateNewFrame(document);
  if (frame == nullptr) {
    // The check avoids closing a document twice if the failed frame already closed it.
    if (!document->IsClosing()) document->OnCloseDocument();
    return nullptr;
  }
  if (path.isEmpty()) {
    SetDefaultTitle(document);
    if (!document->OnNewDocument()) {
      frame->DestroyWindow();
      return nullptr;
    }
  } else {
    if (!document->OnOpenDocument(path)) {
      // Destroying the only frame removes the last view, which closes the document.
      frame->DestroyWindow();
      // If destroying the frame did not already close the document, it is closed here so it leaves
      // the list.
      if (!document->IsClosing()) document->OnCloseDocument();
      return nullptr;
    }
    // The path is set only after a successful open, so FindDocument never matches a half-opened
    // document.
    document->SetPathName(path);
  }
  InitialUpdateFrame(frame, document, makeVisible);
  return document;
}

void CLVMultiDocTemplate::CloseAllDocuments() {
  // Iterates the snapshot Documents() returns, so documents leaving documents_ while they close do
  // not disturb the loop.
  for (CLVDocument* document : Documents()) document->OnCloseDocument();
}
