#pragma once
// The application object of the document/view layer: it owns the document templates, knows
// the main window and the frame that was active last, opens documents by path (an open one is
// only brought up), and closes everything on the way out. There is one per process.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "framework/CLVCmdTarget.h"

class CLVDocument;
class CLVFrame;
class CLVMultiDocTemplate;

class CLVWinApp : public QObject, public CLVCmdTarget {
  Q_OBJECT

 public:
  CLVWinApp();
  ~CLVWinApp() override;
  static CLVWinApp* Get();

  // The application title (string 57344).
  QString AppTitle() const;

  // --- Templates and documents -----------------------------------------------------------------
  CLVMultiDocTemplate* AddDocTemplate(std::unique_ptr<CLVMultiDocTemplate> docTemplate);
  const std::vector<std::unique_ptr<CLVMultiDocTemplate>>& Templates() const { return templates_; }
  // Opens a file with the first template, or brings up the document that has it open already.
  virtual CLVDocument* OpenDocumentFile(const QString& path);
  // Every open document of every template, the hidden ones included.
  std::vector<CLVDocument*> Documents() const;
  int GetOpenDocumentCount() const { return static_cast<int>(Documents().size()); }
  CLVDocument* FindOpenDocument(const QString& path) const;
  // Asks every modified document to save; false when one was cancelled.
  bool SaveAllModified();
  void CloseAllDocuments();

  // --- Windows -------------------------------------------------------------------------------
  CLVFrame* MainWindow() const { return mainWindow_; }
  void SetMainWindow(CLVFrame* frame) { mainWindow_ = frame; }
  // The frame of a document window activated most recently and still open (not the main window).
  CLVFrame* LastActiveFrame() const { return lastActive_; }
  void SetLastActiveFrame(CLVFrame* frame) { lastActive_ = frame; }
  virtual void OnFrameActivated(CLVFrame* frame);
  // The frame whose command (menu item, button, shortcut) runs now; null outside a command.
  // Commands that act on "this window" ask here rather than the window system's active window,
  // which after a dialog closes may still be none, the dialog's or another program's.
  CLVFrame* RoutingFrame() const { return routingFrame_; }
  // The main window's destruction ends the message loop.
  virtual void OnFrameDestroyed(CLVFrame* frame);
  virtual void OnDocumentClosed(CLVDocument*) {}

  // --- Run -------------------------------------------------------------------------------------
  virtual bool InitInstance() { return true; }
  // The process's exit code.
  virtual int ExitInstance() { return exitCode_; }
  void SetExitCode(int code) { exitCode_ = code; }
  // InitInstance, the message loop, ExitInstance; the process's exit code.
  int Run();
  // Ends the message loop once it runs (or at once when it already does).
  void PostQuit();
  bool QuitPosted() const { return quitPosted_; }

 private:
  friend class CLVFrame;

  std::vector<std::unique_ptr<CLVMultiDocTemplate>> templates_;
  QPointer<CLVFrame> mainWindow_;
  QPointer<CLVFrame> lastActive_;
  QPointer<CLVFrame> routingFrame_;
  bool inLoop_ = false;
  bool quitPosted_ = false;
  int exitCode_ = 0;
};
