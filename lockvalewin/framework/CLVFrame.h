#pragma once
// A frame window: a top-level QMainWindow holding a document's view, its menus and toolbars.
// Commands reach it as numbers through one QAction per id; the frame routes them to the
// active view, the view's document, itself and the application, and asks the same chain to
// enable or check each action before a menu opens.

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <map>

#include "framework/CLVCmdTarget.h"
#include "framework/CLVView.h"

class CLVDocument;
class CLVMultiDocTemplate;
class QMenu;

class CLVFrame : public QMainWindow, public CLVCmdTarget {
  Q_OBJECT

 public:
  explicit CLVFrame(QWidget* parent = nullptr);
  ~CLVFrame() override;

  // Makes the view the frame's central widget and attaches it to the document. Subclasses
  // build menus and toolbars here (before or after calling the base).
  virtual bool LoadFrame(CLVMultiDocTemplate* docTemplate, CLVDocument* document, CLVView* view);
  CLVMultiDocTemplate* GetDocTemplate() const { return template_; }
  CLVView* GetActiveView() const { return activeView_; }
  void SetActiveView(CLVView* view);
  CLVDocument* GetActiveDocument() const;
  // The views whose frame this is.
  std::vector<CLVView*> Views() const;

  // Runs every view's initial update and shows the frame when asked.
  virtual void InitialUpdateFrame(CLVDocument* document, bool makeVisible);
  // "*" when modified, the template's window title, " - ", the document's title.
  virtual void OnUpdateFrameTitle();
  // Brings the frame up: restored when minimised, otherwise raised and activated.
  void ActivateFrame();

  // --- Commands -------------------------------------------------------------------------------
  // The frame's action for a command id (made on first use with the given text).
  QAction* Action(uint32_t id, const QString& text = {});
  // A menu whose actions are updated each time it opens.
  QMenu* AddMenu(const QString& title);
  bool RouteCommand(uint32_t id);
  CLVCmdUI UpdateCommand(uint32_t id);
  // Updates enable, check and text of every action of the frame.
  void UpdateCommandUI();

  // --- Closing --------------------------------------------------------------------------------
  // What the close box does: the document may refuse (save question cancelled); the last frame
  // of a document closes the document; the application's main window closes everything.
  virtual void OnClose();
  // Hides the frame, detaches its views and deletes it once control returns to the event loop.
  virtual void DestroyWindow();
  bool IsDestroyed() const { return destroyed_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The frame became the active window (or stopped being it).
  virtual void OnActivate(bool active);

 private:
  CLVMultiDocTemplate* template_ = nullptr;
  QPointer<CLVView> activeView_;
  std::map<uint32_t, QAction*> actions_;
  bool destroyed_ = false;
  bool inClose_ = false;
};
