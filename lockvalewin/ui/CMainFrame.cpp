#include "ui/CMainFrame.h"

#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include "framework/CLVCommandIds.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "framework/CLVView.h"
#include "ui/CAppTray.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"
#include "ui/LVStringIds.h"

CMainFrame::CMainFrame() {
  setWindowIcon(CLVStrings::Icon(IDI_PROGRAM));
  resize(420, 560);
}

bool CMainFrame::LoadFrame(CLVMultiDocTemplate* docTemplate, CLVDocument* document, CLVView* view) {
  if (!CLVFrame::LoadFrame(docTemplate, document, view)) return false;
  BuildMenus();
  readOnly_ = new QLabel;
  readOnly_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
  statusBar()->addPermanentWidget(readOnly_);
  OnCommand(ID_FILE_CLOSE, [this] { close(); });
  return true;
}

void CMainFrame::BuildMenus() {
  QMenu* file = AddMenu(LVString(IDS_MENU_FILE));
  file->addAction(Action(ID_FILE_NEW, LVString(IDS_MENU_NEW)));
  file->addAction(Action(ID_FILE_OPEN, LVString(IDS_MENU_OPEN)));
  file->addAction(Action(ID_FILE_SAVE, LVString(IDS_MENU_SAVE)));
  file->addAction(Action(ID_FILE_SAVE_AS, LVString(IDS_MENU_SAVE_AS)));
  file->addAction(Action(ID_FILE_CLOSE, LVString(IDS_MENU_CLOSE)));
  file->addSeparator();
  file->addAction(Action(ID_APP_EXIT, LVString(IDS_MENU_EXIT)));
  Action(ID_FILE_NEW)->setShortcut(QKeySequence::New);
  Action(ID_FILE_OPEN)->setShortcut(QKeySequence::Open);
  Action(ID_FILE_SAVE)->setShortcut(QKeySequence::Save);
  Action(ID_FILE_CLOSE)->setShortcut(QKeySequence::Close);

  QMenu* edit = AddMenu(LVString(IDS_MENU_EDIT));
  edit->addAction(Action(ID_COPY_USER_NAME, LVString(IDS_MENU_COPY_USER_NAME)));
  edit->addAction(Action(ID_COPY_PASSWORD, LVString(IDS_MENU_COPY_PASSWORD)));
  edit->addAction(Action(ID_COPY_WEB_ADDRESS, LVString(IDS_MENU_COPY_WEB_ADDRESS)));
  edit->addAction(Action(ID_LAUNCH_WEB_ADDRESS, LVString(IDS_MENU_LAUNCH)));
  edit->addSeparator();
  edit->addAction(Action(ID_FULL_SCREEN, LVString(IDS_MENU_FULL_SCREEN)));
  Action(ID_COPY_USER_NAME)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  Action(ID_COPY_PASSWORD)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));

  QMenu* wallet = AddMenu(LVString(IDS_MENU_WALLET));
  wallet->addAction(Action(ID_CHANGE_MASTER_PASSWORD, LVString(IDS_MENU_CHANGE_PASSWORD)));
  wallet->addAction(Action(ID_SAVE_AFTER_EACH_CHANGE, LVString(IDS_MENU_SAVE_EACH_CHANGE)));
}

void CMainFrame::OnUpdateFrameTitle() {
  CLVFrame::OnUpdateFrameTitle();
  UpdateStatus();
}

void CMainFrame::UpdateStatus() {
  if (readOnly_ == nullptr) return;
  auto* document = qobject_cast<ClockvalewinDoc*>(GetActiveDocument());
  const bool readOnly = document != nullptr && document->IsReadOnly();
  readOnly_->setText(readOnly ? LVString(IDS_READ_ONLY) : QString());
  readOnly_->setEnabled(readOnly);
}

void CMainFrame::OnWalletLoaded() {
  for (CLVView* view : Views()) view->OnUpdate(nullptr, kLVHintRebuild, nullptr);
  OnUpdateFrameTitle();
}

void CMainFrame::OnActivate(bool active) {
  CLVFrame::OnActivate(active);
  UpdateStatus();
}

void CMainFrame::OnClose() {
  if (closing_ || IsDestroyed()) return;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  // How many wallet views there are before this one goes: the last one may end the program.
  int views = 0;
  if (app != nullptr && app->WalletTemplate() != nullptr) {
    for (CLVDocument* document : app->WalletTemplate()->Documents()) {
      views += static_cast<int>(document->Views().size());
    }
  }
  if (app != nullptr && app->LastActiveFrame() == this) app->SetLastActiveFrame(nullptr);
  closing_ = true;
  CLVFrame::OnClose();
  closing_ = false;
  if (!IsDestroyed() || app == nullptr || views > 1) return;
  CAppTrayFrame* tray = app->TrayFrame();
  // Without a tray icon nothing would be left to reach the program by.
  const bool quit = app->Settings().quitAfterLastClosed || tray == nullptr || !tray->HasTrayIcon();
  if (!quit) return;
  if (tray == nullptr) {
    app->PostQuit();
  } else if (!app->ExitInProgress()) {
    tray->PostAppExit();
  }
}
