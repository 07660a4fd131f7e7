#pragma once
// Stands in for the desktop's handler of web addresses: a test installs it with
// QDesktopServices::setUrlHandler and reads what the program handed over.

#include <QList>
#include <QObject>
#include <QUrl>

// Receives the addresses handed to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT

 public slots:
  void Open(const QUrl& url) { urls.append(url); }

 public:
  QList<QUrl> urls;
};
