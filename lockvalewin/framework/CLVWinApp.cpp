/*
 * Keeps one global pointer to the live application object. Documents are looked up and listed
 * across templates in their added order, and opening uses the first template unless a document
 * with that path is already open. Run calls InitInstance, the Qt loop, then ExitInstance. PostQuit
 * records the request and queues a quit only while the loop runs.
 */
#include "framework/CLVWinApp.h"

#include <QApplication>

#include "framework/CLVCommandIds.h"
#include "framework/CLVDocument.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"

namespace {
CLVWinApp* g_app = nullptr;
}

CLVWinApp::CLVWinApp() {
  g_app = this;
}

CLVWinApp::~CLVWinApp() {
  // The guard keeps a second instance's destruction from clearing the pointer to the current one.
  if (g_app == this) g_app = nullptr;
}

CLVWinApp* CLVWinApp::Get() {
  return g_app;
}

QString CLVWinApp::AppTitle() const {
  const QString title = CLVStrings::Get(AFX_IDS_APP_TITLE);
  return title.isEmpty() ? QStringLiteral("Lockvale") : title;
}

CLVMultiDocTemplate* CLVWinApp::AddDocTemplate(std::unique_ptr<CLVMultiDocTemplate> docTemplate) {
  templates_.push_back(std::move(docTemplate));
  return templates_.back().get();
}

CLVDocument* CLVWinApp::FindOpenDocument(const QString& path) const {
  for (const auto& docTemplate : templates_) {
    if (CLVDocument* document = docTemplate->FindDocument(path)) return document;
  }
  return nullptr;
}

CLVDocument* CLVWinApp::OpenDocumentFile(const QString& path) {
  if (templates_.empty()) return nullptr;
  // For an already open document, only its first frame is activated; no new frame is made.
  if (CLVDocument* open = FindOpenDocument(path)) {
    const std::vector<CLVFrame*> frames = open->Frames();
    if (!frames.empty()) frames.front()->ActivateFrame();
    return open;
  }
  return templates_.front()->OpenDocumentFile(path);
}

std::vector<CLVDocument*> CLVWinApp::Documents() const {
  std::vector<CLVDocument*> documents;
  for (const auto& docTemplate : templates_) {
    for (CLVDocument* document : docTemplate->Documents()) documents.push_back(document);
  }
  return documents;
}

bool CLVWinApp::SaveAllModified() {
  for (CLVDocument* document : Documents()) {
    // Stops at the first refusal, so later documents are not asked.
    if (!document->SaveModified()) return false;
  }
  return true;
}

void CLVWinApp::CloseAllDocuments() {
  for (const auto& docTemplate : templates_) docTemplate->CloseAllDocuments();
}

void CLVWinApp::OnFrameActivated(CLVFrame* frame) {
  // The main window is never recorded as the last active frame.
  if (frame != mainWindow_) lastActive_ = frame;
}

void CLVWinApp::OnFrameDestroyed(CLVFrame* frame) {
  if (lastActive_ == frame) lastActive_ = nullptr;
  if (mainWindow_ == frame) {
    mainWindow_ = nullptr;
    PostQuit();
  }
}

int CLVWinApp::Run() {
  // quitPosted_ is checked because a quit posted during InitInstance was only recorded, since
  // PostQuit queues a quit only while inLoop_ is set.
  if (!InitInstance() || quitPosted_) return ExitInstance();
  inLoop_ = true;
  QApplication::exec();
  inLoop_ = false;
  return ExitInstance();
}

void CLVWinApp::PostQuit() {
  quitPosted_ = true;
  // The queued connection makes the quit take effect once control returns to the event loop.
  if (inLoop_) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
