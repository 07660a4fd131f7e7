#pragma once
// A headless sway of the test's own: started in a fresh private runtime folder, waited for (its
// socket) with a time-out and stopped when the session goes. Sway refuses to run as root, so a
// root test runs it as "nobody" and connects to its socket by the socket's whole path (root may);
// any other user runs it as itself. The process's WAYLAND_DISPLAY and SWAYSOCK then name it, so
// programs the test starts come up on it; swaymsg answers what sway itself sees. The seat has the
// user's keyboard (SeatKeyboard.h) before any program comes, as on a desktop somebody types on.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "SeatKeyboard.h"

class SwaySession {
 public:
  static constexpr int kStartTimeoutMs = 15000;

  // Extra lines for sway's configuration (bindings, say).
  explicit SwaySession(const QStringList& configLines = {}) {
    if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty()) {
      why_ = QStringLiteral("sway is not installed");
      return;
    }
    if (!folder_.isValid()) {
      why_ = QStringLiteral("no temporary folder");
      return;
    }
    const QString config = folder_.filePath(QStringLiteral("sway.config"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
      why_ = QStringLiteral("cannot write sway's configuration");
      return;
    }
    file.write("output HEADLESS-1 resolution 1280x800\n");
    for (const QString& line : configLines) file.write(line.toUtf8() + '\n');
    file.close();
    runtime_ = folder_.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime_);

    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr) {
        why_ = QStringLiteral("no user 'nobody' to run sway as (sway refuses root)");
        return;
      }
      // The runtime folder is sway's alone; the configuration is readable on the way to it.
      if (chown(runtime_.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) != 0 ||
          chmod(folder_.path().toLocal8Bit().constData(), 0755) != 0 ||
          chmod(config.toLocal8Bit().constData(), 0644) != 0) {
        why_ = QStringLiteral("cannot hand the runtime folder to 'nobody'");
        return;
      }
      user_ = std::pair{nobody->pw_uid, nobody->pw_gid};
    }
    const QStringList command = AsSwayUser({QStringLiteral("sway"), QStringLiteral("-c"), config});
    QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "WAYLAND_SOCKET"}) {
      environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    sway_.setProcessEnvironment(environment);
    sway_.setProcessChannelMode(QProcess::MergedChannels);
    sway_.setStandardOutputFile(folder_.filePath(QStringLiteral("sway.log")));
    sway_.start(command.front(), command.mid(1));
    if (!sway_.waitForStarted()) {
      why_ = QStringLiteral("sway did not start");
      return;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kStartTimeoutMs && sway_.state() == QProcess::Running) {
      FindSockets();
      if (!socket_.isEmpty() && !ipc_.isEmpty()) break;
      QThread::msleep(50);
    }
    if (socket_.isEmpty() || ipc_.isEmpty()) {
      why_ = QStringLiteral("sway did not come up: %1").arg(Log());
      return;
    }
    keyboard_ = std::make_unique<SeatKeyboard>(socket_);
    if (!keyboard_->Ready()) {
      why_ = QStringLiteral("sway took no keyboard for its seat: %1").arg(Log());
      return;
    }
    qputenv("WAYLAND_DISPLAY", socket_.toLocal8Bit());
    qputenv("SWAYSOCK", ipc_.toLocal8Bit());
    // Nothing the test starts may fall back to an X server of the machine's.
    qunsetenv("DISPLAY");
  }

  ~SwaySession() {
    keyboard_.reset();
    if (sway_.state() != QProcess::NotRunning) {
      sway_.terminate();
      if (!sway_.waitForFinished(5000)) {
        sway_.kill();
        sway_.waitForFinished();
      }
    }
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("SWAYSOCK");
  }

  // The command run as sway's user: what sway starts (a key binding's exec) runs as that user.
  QStringList AsSwayUser(const QStringList& command) const {
    if (!user_) return command;
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(user_->first),
                       QStringLiteral("--regid=%1").arg(user_->second), QStringLiteral("--clear-groups"),
                       QStringLiteral("--")} +
           command;
  }
  // Sway's runtime folder, where its programs' per-user sockets go.
  QString RuntimeFolder() const { return runtime_; }

  // The user's keyboard; only while WhyNot() is empty.
  SeatKeyboard& Keyboard() const { return *keyboard_; }

  // Empty when sway runs; else why it does not (the test is skipped with it).
  QString WhyNot() const { return why_; }
  QString Log() const {
    QFile log(folder_.filePath(QStringLiteral("sway.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000)) : QString();
  }

  // swaymsg's answer as JSON, or an empty document when it failed.
  QJsonDocument Message(const QStringList& arguments) const {
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), ipc_} + arguments);
    if (!swaymsg.waitForFinished(10000) || swaymsg.exitCode() != 0) return {};
    return QJsonDocument::fromJson(swaymsg.readAllStandardOutput());
  }
  // The title of the window that has the focus, as sway sees it.
  QString FocusedTitle() const {
    QString title;
    const std::function<void(const QJsonObject&)> visit = [&](const QJsonObject& node) {
      if (node.value(QStringLiteral("focused")).toBool() &&
          node.value(QStringLiteral("type")).toString() == QStringLiteral("con")) {
        title = node.value(QStringLiteral("name")).toString();
      }
      for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QString::fromLatin1(children)).toArray()) {
          visit(child.toObject());
        }
      }
    };
    visit(Message({QStringLiteral("-t"), QStringLiteral("get_tree")}).object());
    return title;
  }
  // The windows sway shows, each as its title and its shell ("xdg_shell" for native programs).
  QList<std::pair<QString, QString>> Windows() const {
    QList<std::pair<QString, QString>> windows;
    const std::function<void(const QJsonObject&)> visit = [&](const QJsonObject& node) {
      if (node.value(QStringLiteral("type")).toString() == QStringLiteral("con") &&
          node.contains(QStringLiteral("shell"))) {
        windows.append(
            {node.value(QStringLiteral("name")).toString(), node.value(QStringLiteral("shell")).toString()});
      }
      for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QString::fromLatin1(children)).toArray()) {
          visit(child.toObject());
        }
      }
    };
    visit(Message({QStringLiteral("-t"), QStringLiteral("get_tree")}).object());
    return windows;
  }

 private:
  void FindSockets() {
    const QDir run(runtime_);
    for (const QString& name : run.entryList(QDir::System | QDir::Files | QDir::Hidden)) {
      if (name.startsWith(QStringLiteral("wayland-")) && !name.endsWith(QStringLiteral(".lock"))) {
        socket_ = run.filePath(name);
      }
      if (name.startsWith(QStringLiteral("sway-ipc.")) && name.endsWith(QStringLiteral(".sock"))) {
        ipc_ = run.filePath(name);
      }
    }
  }

  QTemporaryDir folder_;
  QString runtime_;
  QProcess sway_;
  QString socket_;
  QString ipc_;
  QString why_;
  // Whom sway runs as when it is not the test's own user.
  std::optional<std::pair<uid_t, gid_t>> user_;
  std::unique_ptr<SeatKeyboard> keyboard_;
};
