/*
 * Implements the document/view layer's main window. It hosts one view as its central widget, keeps
 * a QAction per command id, and routes each triggered command through the active view, its
 * document, itself and the application. Command state is refreshed by asking the same chain before
 * menus open, on activation and after each command. Closing goes through OnClose, which lets the
 * document decide, and then DestroyWindow, which detaches the views and deletes the frame from the
 * event loop.
 */
#include "framework/CLVFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

#include "framework/CLVDocument.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVView.h"
#include "framework/CLVWinApp.h"
#include "framework/LVLiteralText.h"

CLVFrame::CLVFrame(QWidget* parent) : QMainWindow(parent) {}

CLVFrame::~CLVFrame() {
  // Detaches views still attached, so documents drop their pointers to views that are about to be
  // destroyed with the frame.
  for (CLVView* view : Views()) {
    if (CLVDocument* document = view->GetDocument()) document->RemoveView(view);
    view->frame_ = nullptr;
  }
  if (CLVWinApp* app = CLVWinApp::Get()) app->OnFrameDestroyed(this);
}

bool CLVFrame::LoadFrame(CLVMultiDocTemplate* docTemplate, CLVDocument* document, CLVView* view) {
  template_ = docTemplate;
  if (view != nullptr) {
    view->frame_ = this;
    // As the central widget, the view becomes the frame's child, which is how Views finds it.
    setCentralWidget(view);
    if (document != nullptr) document->AddView(view);
    SetActiveView(view);
  }
  return true;
}

void CLVFrame::SetActiveView(CLVView* view) {
  if (activeView_ == view) return;
  if (activeView_) activeView_->OnActivateView(false);
  activeView_ = view;
  if (view != nullptr) view->OnActivateView(true);
}

CLVDocument* CLVFrame::GetActiveDocument() const {
  return activeView_ ? activeView_->GetDocument() : nullptr;
}

std::vector<CLVView*> CLVFrame::Views() const {
  std::vector<CLVView*> views;
  // findChildren searches all descendants; only views that name this frame count.
  for (CLVView* view : findChildren<CLVView*>()) {
    if (view->frame_ == this) views.push_back(view);
  }
  return views;
}

void CLVFrame::InitialUpdateFrame(CLVDocument*, bool makeVisible) {
  for (CLVView* view : Views()) view->OnInitialUpdate();
  OnUpdateFrameTitle();
  UpdateCommandUI();
  if (makeVisible) {
    show();
    ActivateFrame();
  }
}

void CLVFrame::OnUpdateFrameTitle() {
  CLVDocument* document = GetActiveDocument();
  QString appTitle =
      template_ != nullptr ? template_->GetDocString(CLVMultiDocTemplate::kWindowTitle) : QString();
  if (appTitle.isEmpty() && CLVWinApp::Get() != nullptr) appTitle = CLVWinApp::Get()->AppTitle();
  if (document == nullptr) {
    setWindowTitle(appTitle);
    return;
  }
  QString title = document->IsModified() ? QStringLiteral("*") : QString();
  // With application title A and a modified document x, the result is "*A - x".
  title += appTitle + QStringLiteral(" - ") + document->GetFrameTitle();
  // The document's title is its file's name, which may hold anything.
  setWindowTitle(LVLiteralWindowTitle(title));
}

void CLVFrame::ActivateFrame() {
  if (isMinimized()) {
    showNormal();
  } else if (!isVisible()) {
    show();
  }
  raise();
  activateWindow();
}

QAction* CLVFrame::Action(uint32_t id, const QString& text) {
  auto it = actions_.find(id);
  if (it != actions_.end()) {
    // A cached action keeps its text unless a new non-empty one is given.
    if (!text.isEmpty()) it->second->setText(text);
    return it->second;
  }
  auto* action = new QAction(text, this);
  action->setData(static_cast<uint>(id));
  action->setObjectName(QString::number(id));
  connect(action, &QAction::triggered, this, [this, id] {
    RouteCommand(id);
    // DestroyWindow sets destroyed_ while deleteLater keeps this object alive, so the check is
    // valid after a command that closed the frame.
    if (!destroyed_) UpdateCommandUI();
  });
  actions_[id] = action;
  return action;
}

QMenu* CLVFrame::AddMenu(const QString& title) {
  QMenu* menu = menuBar()->addMenu(title);
  connect(menu, &QMenu::aboutToShow, this, &CLVFrame::UpdateCommandUI);
  return menu;
}

bool CLVFrame::RouteCommand(uint32_t id) {
  CLVView* view = activeView_;
  CLVDocument* document = view != nullptr ? view->GetDocument() : nullptr;
  CLVWinApp* app = CLVWinApp::Get();
  if (app == nullptr) return LVRouteCommand({view, document, this}, id);
  // A command may run another (a dialog's button, a nested menu): each restores the one it found.
  const QPointer<CLVFrame> outer = app->routingFrame_;
  app->routingFrame_ = this;
  const bool handled = LVRouteCommand({view, document, this, app}, id);
  // The restore is skipped when Get no longer returns the same application.
  if (CLVWinApp::Get() == app) app->routingFrame_ = outer;
  return handled;
}

CLVCmdUI CLVFrame::UpdateCommand(uint32_t id) {
  CLVView* view = activeView_;
  CLVDocument* document = view != nullptr ? view->GetDocument() : nullptr;
  // LVRouteUpdate skips a null application.
  return LVRouteUpdate({view, document, this, CLVWinApp::Get()}, id);
}

void CLVFrame::UpdateCommandUI() {
  for (auto& [id, action] : actions_) {
    const CLVCmdUI ui = UpdateCommand(id);
    action->setEnabled(ui.enabled);
    if (ui.checked.has_value()) {
      // Made checkable only once a handler reports a check state; items without one keep their
      // setting.
      action->setCheckable(true);
      action->setChecked(*ui.checked);
    }
    if (ui.text.has_value()) action->setText(*ui.text);
  }
}

void CLVFrame::OnClose() {
  CLVDocument* document = GetActiveDocument();
  if (document != nullptr && !document->CanCloseFrame(this)) return;
  CLVWinApp* app = CLVWinApp::Get();
  if (app != nullptr && app->MainWindow() == this) {
    // Closing the main window ends all documents, and any refused save keeps everything open.
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments();
    DestroyWindow();
    return;
  }
  if (document != nullptr && document->AutoDelete()) {
    bool otherFrame = false;
    for (CLVView* view : document->Views()) {
      if (view->GetParentFrame() != this) otherFrame = true;
    }
    document->PreCloseFrame(this);
    // The last frame of an auto-deleting document closes the document, and that close destroys
    // this frame too.
    if (!otherFrame) {
      document->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

void CLVFrame::DestroyWindow() {
  // Does nothing after the first call, since both a document's close and the frame's own close may
  // reach it.
  if (destroyed_) return;
  destroyed_ = true;
  hide();
  for (CLVView* view : Views()) {
    if (CLVDocument* document = view->GetDocument()) document->RemoveView(view);
  }
  if (CLVWinApp* app = CLVWinApp::Get()) app->OnFrameDestroyed(this);
  deleteLater();
}

void CLVFrame::closeEvent(QCloseEvent* event) {
  // The frame decides itself whether it goes; Qt only hides or keeps it by our answer.
  event->ignore();
  // inClose_ ignores a close that arrives while OnClose is still running.
  if (inClose_ || destroyed_) return;
  inClose_ = true;
  OnClose();
  inClose_ = false;
}

void CLVFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !destroyed_) OnActivate(isActiveWindow());
}

void CLVFrame::OnActivate(bool active) {
  if (active) {
    if (CLVWinApp* app = CLVWinApp::Get()) app->OnFrameActivated(this);
    // Refreshes the actions for the state the newly active frame sees.
    UpdateCommandUI();
  }
}
