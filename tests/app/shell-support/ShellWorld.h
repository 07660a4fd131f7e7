#pragma once
// A private world for one test of the shell: home, data, configuration, documents and runtime
// folders inside a temporary folder, so that the preference file, the registry stand-in, the
// instance lock and socket and the wallets of one test never meet another's (or the user's).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "ModalDriver.h"
#include "runtime/CLV_System.h"
#include "ui/ClockvalewinApp.h"

class ShellWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    for (const char* name : {"home", "data", "config", "run", "wallets"}) {
      ASSERT_TRUE(QDir().mkpath(folder_.filePath(QString::fromLatin1(name))));
    }
    QFile::setPermissions(folder_.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", Path("home").toUtf8());
    qputenv("XDG_DATA_HOME", Path("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", Path("run").toUtf8());
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, Path("config"));
      QSettings::setPath(format, QSettings::SystemScope, Path("config-system"));
    }
    CLV_System::ClearRememberedPassword();
  }

  void TearDown() override {
    if (app_) {
      if (initialized_) app_->ExitInstance();
      app_.reset();
    }
    driver_.reset();
    Flush();
    CLV_System::ClearRememberedPassword();
    CLV_System::SetLogFlags(false, false);
  }

  QString Path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
  QString WalletPath(const QString& name) const {
    return folder_.filePath(QStringLiteral("wallets/") + name);
  }
  QString Root() const { return folder_.path(); }

  // The running instance of this test (InitInstance done), with the built resource bundle.
  ClockvalewinApp& StartApp(const QStringList& arguments = {}) {
    app_ =
        std::make_unique<ClockvalewinApp>(arguments, ClockvalewinApp::Options{QStringLiteral(LV_UI_BUNDLE)});
    initialized_ = app_->InitInstance();
    EXPECT_TRUE(initialized_);
    // Let the windows the start opened be shown and activated, as the event loop would.
    QCoreApplication::processEvents();
    return *app_;
  }
  ClockvalewinApp* App() const { return app_.get(); }
  ModalDriver& Driver() {
    if (!driver_) driver_ = std::make_unique<ModalDriver>();
    return *driver_;
  }

  // Lets windows closed with deleteLater go.
  static void Flush() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private:
  QTemporaryDir folder_;
  std::unique_ptr<ClockvalewinApp> app_;
  std::unique_ptr<ModalDriver> driver_;
  bool initialized_ = false;
};
