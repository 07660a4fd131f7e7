#pragma once
// Runs the login form program (login_form.cpp) on the display and reads back what arrived in it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

class LoginForm {
 public:
  ~LoginForm() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  // Starts it and waits until it is shown with the focus in its user name field.
  bool Start() {
    process_.setProgram(QStringLiteral(LV_LOGIN_FORM));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted()) return false;
    return WaitFor([this] { return window_ != 0; }, 10000);
  }
  uint64_t Window() const { return window_; }

  // Reads its output until the condition holds or the time is up; whether it holds. The caller's
  // event loop keeps running meanwhile.
  bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      Read();
      if (condition()) return true;
      if (timer.elapsed() > milliseconds) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
  }
  QString User() const { return user_; }
  QString Password() const { return password_; }
  int Submits() const { return submits_; }
  const QStringList& Focus() const { return focus_; }

 private:
  void Read() {
    process_.waitForReadyRead(0);
    while (process_.canReadLine()) {
      const QByteArray line = process_.readLine().trimmed();
      const qsizetype space = line.indexOf(' ');
      const QByteArray word = line.left(space < 0 ? line.size() : space);
      const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
      if (word == "ready") window_ = rest.toULongLong();
      if (word == "user") user_ = QString::fromUtf8(QByteArray::fromHex(rest));
      if (word == "password") password_ = QString::fromUtf8(QByteArray::fromHex(rest));
      if (word == "submit") ++submits_;
      if (word == "focus") focus_.append(QString::fromUtf8(rest));
    }
  }

  QProcess process_;
  uint64_t window_ = 0;
  QString user_;
  QString password_;
  int submits_ = 0;
  QStringList focus_;
};
