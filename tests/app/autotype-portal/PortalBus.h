#pragma once
// A session bus of the test's own (a private dbus-daemon on a socket in a temporary folder) with
// the real xdg-desktop-portal front end on it, whose only backend is the test's PortalBackend.
// Both processes are stopped when this goes. Where the daemon or the front end is not installed
// or does not come up, Why() says so and the tests skip.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "PortalBackend.h"
#include "PortalStandIn.h"

class PortalBus {
 public:
  static constexpr char kClientName[] = "lockvale-test-client";

  PortalBus() { Start(); }
  // A bus with a stand-in in the front end's place (not owned; it outlives this).
  explicit PortalBus(PortalStandIn& standIn) : standIn_(&standIn) { Start(); }

  ~PortalBus() { Stop(); }

 private:
  void Start() {
    if (!folder_.isValid()) return Fail(QStringLiteral("no temporary folder"));
    const QString frontEnd = FrontEnd();
    if (frontEnd.isEmpty() && standIn_ == nullptr)
      return Fail(QStringLiteral("xdg-desktop-portal is not installed"));
    const QString portals = folder_.filePath(QStringLiteral("portals"));
    QDir().mkpath(portals);
    QFile description(portals + QStringLiteral("/lockvale-test.portal"));
    if (!description.open(QIODevice::WriteOnly))
      return Fail(QStringLiteral("cannot write the portal description"));
    description.write(QByteArray("[portal]\nDBusName=") + PortalBackend::kBusName +
                      "\nInterfaces=org.freedesktop.impl.portal.RemoteDesktop;"
                      "org.freedesktop.impl.portal.GlobalShortcuts;\nUseIn=lockvale-test\n");
    description.close();

    // A bus that starts nothing on its own: the front end and the backend are all there is on it.
    QFile configuration(folder_.filePath(QStringLiteral("bus.conf")));
    if (!configuration.open(QIODevice::WriteOnly))
      return Fail(QStringLiteral("cannot write the bus configuration"));
    configuration.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
            .arg(folder_.filePath(QStringLiteral("bus")))
            .toUtf8());
    configuration.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), portals);
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("lockvale-test"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("data")));
    daemon_.setProcessEnvironment(environment);
    daemon_.setStandardErrorFile(folder_.filePath(QStringLiteral("dbus-daemon.log")));
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + configuration.fileName(), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) {
      return Fail(QStringLiteral("dbus-daemon did not start"));
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) return Fail(QStringLiteral("dbus-daemon gave no address"));

    if (standIn_ != nullptr) {
      if (!standIn_->Attach(address_)) return Fail(QStringLiteral("the stand-in could not register"));
      standIn_->moveToThread(&backendThread_);
      backendThread_.start();
      client_ = QDBusConnection::connectToBus(address_, QString::fromLatin1(kClientName));
      if (!client_.isConnected()) return Fail(QStringLiteral("cannot connect to the test bus"));
      return;
    }
    // The backend answers on a thread of its own: the front end waits for it while starting, and
    // the test's thread is busy waiting for the front end.
    if (!backend_.Attach(address_)) return Fail(QStringLiteral("the test backend could not register"));
    backend_.moveToThread(&backendThread_);
    backendThread_.start();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    frontEnd_.setProcessEnvironment(environment);
    frontEnd_.setStandardErrorFile(folder_.filePath(QStringLiteral("xdg-desktop-portal.log")));
    frontEnd_.setStandardOutputFile(QProcess::nullDevice());
    frontEnd_.start(frontEnd, {QStringLiteral("--verbose")});
    if (!frontEnd_.waitForStarted(10000)) return Fail(QStringLiteral("xdg-desktop-portal did not start"));

    client_ = QDBusConnection::connectToBus(address_, QString::fromLatin1(kClientName));
    if (!client_.isConnected()) return Fail(QStringLiteral("cannot connect to the test bus"));
    // The front end takes its name once it has looked at its backends.
    QElapsedTimer waited;
    waited.start();
    while (!client_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))) {
      if (frontEnd_.state() != QProcess::Running || waited.elapsed() > 30000) {
        return Fail(QStringLiteral("xdg-desktop-portal did not take its name on the bus"));
      }
      QThread::msleep(20);
    }
  }

  void Stop() {
    client_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kClientName));
    backend_.Detach();
    if (standIn_ != nullptr) standIn_->Detach();
    backendThread_.quit();
    backendThread_.wait();
    for (QProcess* process : {&frontEnd_, &daemon_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }

 public:
  bool Ready() const { return why_.isEmpty(); }
  const QString& Why() const { return why_; }
  QDBusConnection& Client() { return client_; }
  PortalBackend& Backend() { return backend_; }
  QString FrontEndLog() const {
    QFile log(folder_.filePath(QStringLiteral("xdg-desktop-portal.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

 private:
  static QString FrontEnd() {
    for (const char* candidate : {"/usr/libexec/xdg-desktop-portal", "/usr/lib/xdg-desktop-portal"}) {
      if (QFileInfo(QString::fromLatin1(candidate)).isExecutable()) return QString::fromLatin1(candidate);
    }
    return {};
  }
  void Fail(const QString& why) {
    if (why_.isEmpty()) why_ = why;
  }

  QTemporaryDir folder_;
  QProcess daemon_;
  QProcess frontEnd_;
  QString address_;
  PortalBackend backend_;
  PortalStandIn* standIn_ = nullptr;
  QThread backendThread_;  // joined in Stop
  QDBusConnection client_{QString()};
  QString why_;
};
