// A login form of another program, for typing into: a user name field and a password field.
// It tells its test on standard output what it holds, one line per change:
//   ready <window id>        once shown with the focus in the user name field
//   user <UTF-8 as hex>      the user name field's text after each change
//   password <UTF-8 as hex>  the same for the password field
//   submit                   Enter was pressed in either field
//   focus user|password      the field that has the focus now

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget form;
  form.setWindowTitle(QStringLiteral("Login form"));
  auto* layout = new QFormLayout(&form);
  auto* user = new QLineEdit;
  auto* password = new QLineEdit;
  layout->addRow(QStringLiteral("User name"), user);
  layout->addRow(QStringLiteral("Password"), password);
  for (auto [field, name] : {std::pair{user, "user"}, std::pair{password, "password"}}) {
    QObject::connect(field, &QLineEdit::textChanged, [name = QByteArray(name)](const QString& text) {
      Say(name + ' ' + text.toUtf8().toHex());
    });
    QObject::connect(field, &QLineEdit::returnPressed, [] { Say("submit"); });
  }
  QObject::connect(&app, &QApplication::focusChanged, [user, password](QWidget*, QWidget* now) {
    if (now == user) Say("focus user");
    if (now == password) Say("focus password");
  });
  form.resize(360, 100);
  form.show();
  form.activateWindow();
  user->setFocus();
  QTimer::singleShot(300,
                     [&form] { Say("ready " + QByteArray::number(static_cast<qulonglong>(form.winId()))); });
  return app.exec();
}
