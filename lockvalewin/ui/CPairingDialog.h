#pragma once
// The pairing dialog the tray window shows while a device pairs with this computer: the device's
// name, when it asked and the four-digit number to type on the device. It is not modal: the user
// goes on working, and the device's next request closes it. When too many wrong numbers were
// typed, it says that pairing is paused and how many wrong numbers came from how many addresses,
// so that someone guessing on the network does not go unnoticed. The device's name comes from
// the network: every text here is plain text.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;

class CPairingDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CPairingDialog(QWidget* parent = nullptr);

  // Shows (or updates) the dialog with the number and the device's name, asked at the time.
  void ShowPairing(int number, const QString& deviceName, const QDateTime& askedAt);

  // Pairing is paused until the time: no number is shown meanwhile.
  void ShowPaused(const QDateTime& until, int wrongNumbers, int addresses);

  QString NumberText() const;
  QString StatusText() const;
  QString PromptText() const;
  QString AskedAtText() const;

  // "%b %#d, %Y %#I:%M %p" in the C locale: "Dec 3, 2026 9:05 AM".
  static QString FormatAskedAt(const QDateTime& time);
  static QString FormatNumber(int number) { return QString::asprintf("%04d", number); }

 private:
  QLabel* prompt_ = nullptr;
  QLabel* number_ = nullptr;
  QLabel* askedAt_ = nullptr;
  QLabel* status_ = nullptr;
};
