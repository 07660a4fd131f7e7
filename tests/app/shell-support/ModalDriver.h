#pragma once
// Plays the user in front of modal dialogs. A test queues what to do with each modal window
// that will come to the top (type into fields, press a button) before it runs the code that
// opens them; the driver watches the event loop and handles each window that comes to the top
// with the next action — a new one, or a dialog that is back on top after its message box.
// A modal window nobody expected is recorded and cancelled, so a test never hangs on one.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

class ModalDriver : public QObject {
 public:
  using Action = std::function<void(QWidget* modal)>;

  ModalDriver() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }

  // The next new modal window gets this action.
  void Expect(Action action) { actions_.push_back(std::move(action)); }
  bool AllDone() const { return actions_.empty(); }
  size_t Pending() const { return actions_.size(); }
  // Titles (and texts, for message boxes) of modal windows that nobody expected.
  const std::vector<QString>& Unexpected() const { return unexpected_; }
  // Texts of the message boxes handled so far, in order.
  const std::vector<QString>& MessageTexts() const { return messages_; }
  const std::vector<QString>& MessageTitles() const { return titles_; }

  // --- Actions ---------------------------------------------------------------------------------
  static QLineEdit* Field(QWidget* modal, int id) {
    return modal->findChild<QLineEdit*>(QString::number(id));
  }
  static void Type(QWidget* modal, int id, const QString& text) {
    QLineEdit* field = Field(modal, id);
    ASSERT_NE(field, nullptr) << "no field " << id;
    field->setText(text);
  }
  // Presses the button box's OK (or the message box's button with that role).
  static void PressOk(QWidget* modal) { Press(modal, QDialogButtonBox::Ok, QMessageBox::Ok); }
  static void PressCancel(QWidget* modal) { Press(modal, QDialogButtonBox::Cancel, QMessageBox::Cancel); }
  static void PressYes(QWidget* modal) { Press(modal, QDialogButtonBox::Yes, QMessageBox::Yes); }
  static void PressNo(QWidget* modal) { Press(modal, QDialogButtonBox::No, QMessageBox::No); }

  static Action EnterPassword(const QString& password) {
    return [password](QWidget* modal) {
      Type(modal, 1000, password);
      PressOk(modal);
    };
  }
  static Action Ok() {
    return [](QWidget* modal) { PressOk(modal); };
  }
  static Action Cancel() {
    return [](QWidget* modal) { PressCancel(modal); };
  }
  static Action Yes() {
    return [](QWidget* modal) { PressYes(modal); };
  }
  static Action No() {
    return [](QWidget* modal) { PressNo(modal); };
  }

 private:
  static void Press(QWidget* modal, QDialogButtonBox::StandardButton boxButton,
                    QMessageBox::StandardButton messageButton) {
    if (auto* message = qobject_cast<QMessageBox*>(modal)) {
      QAbstractButton* button = message->button(messageButton);
      ASSERT_NE(button, nullptr) << "the message box has no such button: " << message->text().toStdString();
      button->click();
      return;
    }
    // A dialog may embed another one (a colour chooser) whose own button box is hidden.
    for (QDialogButtonBox* box : modal->findChildren<QDialogButtonBox*>()) {
      if (!box->isVisible()) continue;
      if (QPushButton* button = box->button(boxButton)) {
        button->click();
        return;
      }
    }
    // Dialogs with buttons of their own name them by their result: "1" OK, "2" Cancel.
    const char* id = boxButton == QDialogButtonBox::Ok       ? "1"
                     : boxButton == QDialogButtonBox::Cancel ? "2"
                                                             : nullptr;
    if (id != nullptr) {
      if (auto* button = modal->findChild<QPushButton*>(QString::fromLatin1(id))) {
        button->click();
        return;
      }
    }
    FAIL() << "no such button in " << modal->windowTitle().toStdString();
  }

  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
      top_ = nullptr;
      return;
    }
    if (top_ == modal) return;
    top_ = modal;
    if (auto* message = qobject_cast<QMessageBox*>(modal)) {
      messages_.push_back(message->text());
      titles_.push_back(message->windowTitle());
    }
    if (actions_.empty()) {
      QString what = modal->windowTitle();
      if (auto* message = qobject_cast<QMessageBox*>(modal)) what += QStringLiteral(": ") + message->text();
      unexpected_.push_back(what);
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    // Run outside this timer's slot: an action that opens another modal window must not keep the
    // driver from seeing it.
    Action action = std::move(actions_.front());
    actions_.pop_front();
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, this, [this, action = std::move(action), target]() mutable {
      if (target && target->isVisible() && QApplication::activeModalWidget() == target) {
        action(target);
        return;
      }
      // The window was on top only for a moment while it closed (a file dialog after its own
      // overwrite question): the action belongs to the next window.
      actions_.push_front(std::move(action));
      top_ = nullptr;
    });
  }

  QTimer timer_;
  std::deque<Action> actions_;
  QPointer<QWidget> top_;
  std::vector<QString> unexpected_;
  std::vector<QString> messages_;
  std::vector<QString> titles_;
};
