/*
 * Builds the about box: a top row with the program's icon and two version labels, the about text
 * from the resources in a text browser, and an OK button. VersionText formats the application's
 * version for the first label. The browser does not follow links itself; each click is handed to
 * OpenLink, which passes the address to the launcher.
 */
#include "ui/CLVAboutDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "framework/CLVStrings.h"
#include "platform/CLVLauncher.h"
#include "ui/ClockvalewinApp.h"
#include "ui/LVFileCommands.h"
#include "ui/LVStringIds.h"

namespace {
constexpr int kIconSize = 96;
}

// Missing parts and parts that are not numbers count as 0, and parts after the fourth are ignored.
// For example, "4.2" gives "4.2.0 (build 0)", and with specialBuild "test" it gives "4.2.0 (build
// 0) - test".
QString CLVAboutDlg::VersionText(const QString& version, const QString& specialBuild) {
  const QStringList parts = version.split(u'.');
  const auto part = [&parts](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
  QString text = QString::asprintf("%d.%d.%d (build %d)", part(0), part(1), part(2), part(3));
  if (!specialBuild.isEmpty()) text += QStringLiteral(" - ") + specialBuild;
  return text;
}

// A relative link's path is appended to the absolute folder of the help file. For example, the
// link "manual.html" with the help file at /a/b/help.rcc opens "/a/b/manual.html".
void CLVAboutDlg::OpenLink(const QUrl& link) {
  // A link without a scheme names a file beside the resource bundle (the user manual).
  if (link.isRelative()) {
    CLVLauncher::OpenAddress(QFileInfo(ClockvalewinApp::HelpFilePath()).absolutePath() + u'/' + link.path());
  } else {
    CLVLauncher::OpenAddress(link.toString());
  }
}

CLVAboutDlg::CLVAboutDlg(QWidget* parent) : CLVDialog(parent), text_(new QTextBrowser) {
  setWindowTitle(LVString(IDS_ABOUT_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(CLVStrings::Icon(IDI_PROGRAM).pixmap(kIconSize, kIconSize));
  icon->setFixedSize(kIconSize, kIconSize);
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* versions = new QVBoxLayout;
  auto* name = new QLabel(QStringLiteral("<b>Lockvale</b>"));
  versions->addWidget(name);
  auto* program =
      new QLabel(LVString(IDS_ABOUT_VERSION).arg(VersionText(QCoreApplication::applicationVersion())));
  program->setObjectName(QStringLiteral("programVersion"));
  program->setTextInteractionFlags(Qt::TextSelectableByMouse);
  versions->addWidget(program);
  auto* resources = new QLabel(LVString(IDS_ABOUT_RESOURCES).arg(LVString(IDS_RESOURCES_VERSION)));
  resources->setObjectName(QStringLiteral("resourcesVersion"));
  versions->addWidget(resources);
  versions->addStretch(1);
  top->addLayout(versions, 1);
  layout->addLayout(top);

  text_->setObjectName(QString::number(IDR_ABOUT_TEXT));
  // Links go to the desktop's browser, never into this box.
  text_->setOpenLinks(false);
  // The resource is read as UTF-8 bytes and shown as HTML.
  text_->setHtml(QString::fromUtf8(CLVStrings::LVSYS(IDR_ABOUT_TEXT)));
  // Because setOpenLinks(false) is set, this signal is the only way a click reaches the desktop.
  connect(text_, &QTextBrowser::anchorClicked, this, &CLVAboutDlg::OpenLink);
  layout->addWidget(text_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  // OK closes through the base dialog's OnOK.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  layout->addWidget(buttons);
  resize(460, 360);
}
