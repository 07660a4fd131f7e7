// Lockvale: the desktop program.

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "platform/CLV_PosixSystem.h"
#include "ui/CLVCommandLineInfo.h"
#include "ui/ClockvalewinApp.h"
#include "ui/LVAutoTypeTrigger.h"

namespace {

// Help and version go to standard output; a failed write (a closed pipe, a full disk) is an error.
int PrintAndEnd(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) ==
                       static_cast<size_t>(bytes.size());
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything can hold a secret: no core file of this process, ever.
  CLV_PosixSystem::ForbidCoreDumps();

  // Answered before anything needs a display or meets a running instance.
  QStringList given;
  for (int i = 1; i < argc; ++i) given.append(QString::fromLocal8Bit(argv[i]));
  const CLVStartOptions options = CLVCommandLineInfo::CheckStartOptions(given);
  switch (options.action) {
    case CLVStartOptions::kPrintHelp:
      return PrintAndEnd(CLVCommandLineInfo::HelpText());
    case CLVStartOptions::kPrintVersion:
      return PrintAndEnd(QStringLiteral("lockvalewin (Lockvale) " LV_VERSION "\n"));
    case CLVStartOptions::kUnknownOption:
      std::fprintf(stderr,
                   "lockvalewin: unrecognized option '%s'\nTry 'lockvalewin --help' for more information.\n",
                   options.option.toLocal8Bit().constData());
      return CLVCommandLineInfo::kExitUsage;
    case CLVStartOptions::kAutoType: {
      // A message to the running instance: no window, no display needed.
      QCoreApplication messenger(argc, argv);
      return LVSendAutoTypeTrigger();
    }
    case CLVStartOptions::kRun:
      break;
  }

  // On a Wayland desktop the program is a native Wayland one (XWayland, when there is one, is
  // what remains when the Qt Wayland plugin is not installed), unless the user asked otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "wayland;xcb");
  }

  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lockvale"));
  QApplication::setOrganizationName(QStringLiteral("Quillfield Software"));
  QApplication::setApplicationVersion(QStringLiteral(LV_VERSION));
  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();
  ClockvalewinApp app(arguments);
  return app.Run();
}
