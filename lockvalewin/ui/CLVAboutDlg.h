#pragma once
// The about box: the program's icon at 96 x 96, its version, the version of the user-interface
// resources and their about text, whose links open in the desktop's browser.

#include <QString>

#include "framework/CLVDialog.h"

class QTextBrowser;
class QUrl;

class CLVAboutDlg : public CLVDialog {
  Q_OBJECT

 public:
  explicit CLVAboutDlg(QWidget* parent = nullptr);

  // "%d.%d.%d (build %d)" from a version "major.minor.patch[.build]", with " - " and the special
  // build's text when there is one.
  static QString VersionText(const QString& version, const QString& specialBuild = {});
  QTextBrowser* AboutText() const { return text_; }
  // What a click on a link of the about text does: the desktop opens it.
  void OpenLink(const QUrl& link);

 private:
  QTextBrowser* text_;
};
