// The Dropbox page of the sync wizard against the tests' fake Dropbox service: the authorize
// button opens the authorization page in the (test's) browser, the callback handed on by the tray
// window changes the button, and the token is fetched when the wizard is active again; the run
// then goes on with the account.

#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include "SyncWizardWorld.h"
#include "framework/CLVStrings.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "net/FakeDropbox.h"
#include "platform/CLVInstanceChannel.h"
#include "ui/CAppTray.h"
#include "ui/CSyncWizDropBoxLogin.h"
#include "ui/CSyncWizStringIds.h"

namespace {

class DropboxPageTest : public SyncWizardWorld {
 protected:
  void BeforeStart() override {
    service_ =
        std::make_unique<nettest::FakeDropbox>(std::filesystem::path(Root().toStdString()) / "dropbox");
    const CLVDropboxHosts hosts = service_->Hosts();
    QSettings settings(QStringLiteral("Quillfield Software"), QStringLiteral("Lockvale"));
    settings.setValue(QStringLiteral("Settings/DropboxAPIHost"), QString::fromStdString(hosts.api));
    settings.setValue(QStringLiteral("Settings/DropboxContentHost"), QString::fromStdString(hosts.content));
    settings.setValue(QStringLiteral("Settings/DropboxWebHost"), QString::fromStdString(hosts.web));
    CSyncWizDropBoxLogin::SetBrowserOpener([this](const QString& url) {
      opened_.append(url);
      return true;
    });
  }
  void TearDown() override {
    SyncWizardWorld::TearDown();
    CSyncWizDropBoxLogin::SetBrowserOpener({});
    CDropBoxNetworkDelgate::SetAuthorizationURL({});
    service_.reset();
  }

  CSyncWizDropBoxLogin* OpenDropboxPage() {
    App()->OnSyncNow();
    EXPECT_TRUE(ShowsStep(StepChooseSource));
    Control<QRadioButton>(StepChooseSource, "dropbox")->setChecked(true);
    Press(Wizard().NextButton());
    EXPECT_TRUE(ShowsStep(StepDropboxLogin));
    return PageOf<CSyncWizDropBoxLogin>(StepDropboxLogin);
  }

  std::unique_ptr<nettest::FakeDropbox> service_;
  QStringList opened_;
};

TEST_F(DropboxPageTest, TheUserAllowsAccessInTheBrowserAndTheRunGoesOnWithTheAccount) {
  AddLocalWallet(QStringLiteral("Personal.lockvale4"), {{"Bank", "me", "b4nk", ""}});
  CSyncWizDropBoxLogin* page = OpenDropboxPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(CLVDropboxAuthorizationWindow::Current(), page);
  QPushButton* authorize = page->AuthorizeButton();
  EXPECT_EQ(authorize->objectName(), QStringLiteral("1005"));
  EXPECT_EQ(authorize->text(), LVString(IDS_SYNC_DROPBOX_AUTHORIZE));

  Press(authorize);
  ASSERT_EQ(opened_.size(), 1);
  EXPECT_TRUE(opened_.front().startsWith(QString::fromStdString(service_->Hosts().web)))
      << opened_.front().toStdString();
  EXPECT_TRUE(page->BrowserOpened());

  // The user allows access; the browser's callback reaches the program, whose tray window tells
  // the page (message 1042).
  std::string redirect;
  service_->Approve(opened_.front().toStdString(), redirect);
  App()->TrayFrame()->OnRegisteredMessage(kLVHandOffBringUp, kLVBringUpDropbox);
  EXPECT_EQ(authorize->text(), LVString(IDS_SYNC_DROPBOX_AUTHORIZED));

  // Back in front, the wizard fetches the access token and keeps it in protected storage.
  page->OnWindowActivated();
  EXPECT_FALSE(page->BrowserOpened());
  CLV_String token;
  CLV_String secret;
  CProtectedData(CLV_System::PreferenceFile().parent_path())
      .LoadTokens(CProtectedData::TokenName(CLV_String()), token, secret);
  EXPECT_FALSE(token.IsEmpty());
  EXPECT_FALSE(secret.IsEmpty());

  Press(Wizard().NextButton());
  EXPECT_EQ(CLVDropboxAuthorizationWindow::Current(), nullptr) << "the page stops waiting once left";
  ASSERT_TRUE(ShowsStep(StepMatchFiles)) << service_->Log();
  Press(Wizard().NextButton());
  ASSERT_TRUE(ShowsStep(StepResults));
  EXPECT_EQ(
      TitlesIn(QString::fromStdString((service_->Files() / "Lockvale" / "Personal.lockvale4").string())),
      (std::vector<std::string>{"Bank"}));
}

TEST_F(DropboxPageTest, AuthorizingAgainDropsTheTokenAndOpensNothingYet) {
  CSyncWizDropBoxLogin* page = OpenDropboxPage();
  ASSERT_NE(page, nullptr);
  Press(page->AuthorizeButton());
  std::string redirect;
  service_->Approve(opened_.front().toStdString(), redirect);
  page->OnWindowActivated();
  ASSERT_EQ(page->AuthorizeButton()->text(), LVString(IDS_SYNC_DROPBOX_AUTHORIZED));

  // With a token held the button starts over: the stored pair is wiped, the browser waits for
  // the next press.
  Press(page->AuthorizeButton());
  EXPECT_EQ(opened_.size(), 1);
  EXPECT_EQ(page->AuthorizeButton()->text(), LVString(IDS_SYNC_DROPBOX_AUTHORIZE));
  CLV_String token;
  CLV_String secret;
  CProtectedData(CLV_System::PreferenceFile().parent_path())
      .LoadTokens(CProtectedData::TokenName(CLV_String()), token, secret);
  EXPECT_TRUE(token.IsEmpty());
  Press(page->AuthorizeButton());
  EXPECT_EQ(opened_.size(), 2);
}

}  // namespace
