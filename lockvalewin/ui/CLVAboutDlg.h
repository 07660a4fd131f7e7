#pragma once
// The about box: the program's icon at 96 x 96, its version, the version of the user-interface
// resources and their about text, whose links open in the desktop's browser.

#include <QString>

#include "framework/CLVDialog.h"

class QTextBrowser;

class CLVAboutDlg : public CLVDialog {
  Q_OBJECT

 public:
  explicit CLVAboutDlg(QWidget* parent = nullptr);

  // "%d.%d.%d (build %d)" from a version "major.minor.patch[.build]", with " - " and the special
  // build's text when there is one.
  static QString VersionText(const QString& version, const QString& specialBuild = {});
  QTextBrowser* AboutText() const { return text_; }

 private:
  QTextBrowser* text_;
};
