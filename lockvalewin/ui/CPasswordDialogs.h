#pragma once
// The three dialogs of a wallet's master password: asking for it when a wallet opens, choosing
// it for a new wallet, and changing it. They check what was typed and hand the password to the
// wallet; the typed texts live only in wiping strings and in the fields, which are emptied when
// the dialog goes.

#include <QString>

#include "framework/CLVDialog.h"
#include "runtime/CLV_String.h"

class CLV_Document;
class QLineEdit;

// Template 316: control 1000 is the password field. No check: the wallet checks the password.
class CEnterPasswordDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int kPasswordField = 1000;

  explicit CEnterPasswordDlg(const QString& caption, QWidget* parent = nullptr);
  ~CEnterPasswordDlg() override;

  void OnOK() override;
  // The typed password after OK.
  const CStringSecure& Password() const { return password_; }

 private:
  QLineEdit* field_;
  CStringSecure password_;
};

// Controls 1001 password and 1002 confirmation. OK: empty (160), different (135); otherwise
// the wallet takes the password.
class CFirstPasswordDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int kPasswordField = 1001;
  static constexpr int kConfirmField = 1002;

  explicit CFirstPasswordDlg(CLV_Document& wallet, QWidget* parent = nullptr);
  ~CFirstPasswordDlg() override;

  void OnOK() override;

 private:
  CLV_Document& wallet_;
  QLineEdit* password_;
  QLineEdit* confirm_;
};

// Template 318: controls 1004 current, 1001 new, 1002 confirmation. OK: new empty (160), new and
// confirmation different (135), current not the master password (149, caption 150); otherwise
// the wallet takes the new password.
class CChangePasswordDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int kCurrentField = 1004;
  static constexpr int kPasswordField = 1001;
  static constexpr int kConfirmField = 1002;

  explicit CChangePasswordDlg(CLV_Document& wallet, QWidget* parent = nullptr);
  ~CChangePasswordDlg() override;

  void OnOK() override;

 private:
  CLV_Document& wallet_;
  QLineEdit* current_;
  QLineEdit* password_;
  QLineEdit* confirm_;
};
