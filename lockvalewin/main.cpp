// Lockvale: the desktop program.

#include <QApplication>

#include "ui/ClockvalewinApp.h"

int main(int argc, char* argv[]) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lockvale"));
  QApplication::setOrganizationName(QStringLiteral("Quillfield Software"));
  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();
  ClockvalewinApp app(arguments);
  return app.Run();
}
