// Lockvale: the desktop program.

#include <QApplication>

#include "platform/CLV_PosixSystem.h"
#include "ui/ClockvalewinApp.h"

int main(int argc, char* argv[]) {
  // Before anything can hold a secret: no core file of this process, ever.
  CLV_PosixSystem::ForbidCoreDumps();
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lockvale"));
  QApplication::setOrganizationName(QStringLiteral("Quillfield Software"));
  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();
  ClockvalewinApp app(arguments);
  return app.Run();
}
