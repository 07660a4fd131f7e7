#pragma once
// The three dialogs of a wallet's master password: asking for it when a wallet opens, choosing
// it for a new wallet, and changing it. They check what was typed and hand the password to the
// wallet; the typed texts live only in wiping strings and in the fields, whose buffers are
// overwritten when the dialog ends or goes.

#include <QString>
#include <vector>

#include "framework/CLVDialog.h"
#include "runtime/CLV_String.h"

class CLV_Document;
class QLabel;
class QLineEdit;

// What the three dialogs share: password fields whose texts are overwritten in the fields' own
// buffers when the dialog ends and when it goes.
class CSecretFieldsDialog : public CLVDialog {
  Q_OBJECT

 public:
  using CLVDialog::CLVDialog;
  ~CSecretFieldsDialog() override;
  void done(int result) override;

 protected:
  // A new password field of this dialog, registered under the id.
  QLineEdit* AddSecretField(int id);

 private:
  void WipeFields();

  std::vector<QLineEdit*> fields_;
};

// Template 316: control 1000 is the password field. No check: the wallet checks the password.
// Asked again after a wrong password, the dialog says so above the field.
class CEnterPasswordDlg : public CSecretFieldsDialog {
  Q_OBJECT

 public:
  static constexpr int kPasswordField = 1000;
  static constexpr char kWrongPasswordNotice[] = "wrongPasswordNotice";

  explicit CEnterPasswordDlg(const QString& caption, QWidget* parent = nullptr);

  // Shows that the password typed last time did not open the wallet.
  void ShowWrongPasswordNotice(bool show);
  void OnOK() override;
  // The typed password after OK.
  const CStringSecure& Password() const { return password_; }

 private:
  QLineEdit* field_;
  QLabel* wrongPassword_;
  CStringSecure password_;
};

// Controls 1001 password and 1002 confirmation. OK: empty (160), different (135); otherwise
// the wallet takes the password.
class CFirstPasswordDlg : public CSecretFieldsDialog {
  Q_OBJECT

 public:
  static constexpr int kPasswordField = 1001;
  static constexpr int kConfirmField = 1002;

  explicit CFirstPasswordDlg(CLV_Document& wallet, QWidget* parent = nullptr);

  void OnOK() override;

 private:
  CLV_Document& wallet_;
  QLineEdit* password_;
  QLineEdit* confirm_;
};

// Template 318: controls 1004 current, 1001 new, 1002 confirmation. OK: new empty (160), new and
// confirmation different (135), current not the master password (149, caption 150); otherwise
// the wallet takes the new password.
class CChangePasswordDlg : public CSecretFieldsDialog {
  Q_OBJECT

 public:
  static constexpr int kCurrentField = 1004;
  static constexpr int kPasswordField = 1001;
  static constexpr int kConfirmField = 1002;

  explicit CChangePasswordDlg(CLV_Document& wallet, QWidget* parent = nullptr);

  void OnOK() override;

 private:
  CLV_Document& wallet_;
  QLineEdit* current_;
  QLineEdit* password_;
  QLineEdit* confirm_;
};
