/*
 * Implements the three master-password dialogs on a shared base that keeps every password field it
 * creates and overwrites their buffers both in done and in the destructor. Each derived dialog
 * creates its fields through AddSecretField in its initializer list, lays them out, and on OK
 * reads them into wiping strings. Entering a password only copies the text for the caller.
 * Choosing and changing check the new password with NewPasswordIsAcceptable; a change also checks
 * the current one with the wallet before SetPassword and EndDialog. A failed check shows a message
 * box and leaves the dialog open.
 */
#include "ui/CPasswordDialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "framework/LVLiteralText.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"

// --- Password fields -----------------------------------------------------------------------------

CSecretFieldsDialog::~CSecretFieldsDialog() {
  // This runs before QWidget's destructor deletes the children, so the pointers in fields_ still
  // reach live widgets. It covers a dialog that is destroyed without ever ending.
  WipeFields();
}

void CSecretFieldsDialog::done(int result) {
  // Every ending (OK, Cancel or close) passes through done. The fields are overwritten before the
  // base ends the dialog, so nothing typed stays in them afterwards.
  WipeFields();
  CLVDialog::done(result);
}

QLineEdit* CSecretFieldsDialog::AddSecretField(int id) {
  // The dialog is the parent, so the field goes with it. The derived constructors call this from
  // their initializer lists, after this base is built; the later addRow only places the field in a
  // layout.
  auto* field = new QLineEdit(this);
  field->setEchoMode(QLineEdit::Password);
  field->setMinimumWidth(260);
  RegisterControl(id, field);
  // Kept so that WipeFields reaches every field, in the order the fields were added.
  fields_.push_back(field);
  return field;
}

void CSecretFieldsDialog::WipeFields() {
  for (QLineEdit* field : fields_) LVWipeField(*field);
}

// --- Enter password ------------------------------------------------------------------------------

CEnterPasswordDlg::CEnterPasswordDlg(const QString& caption, QWidget* parent)
    : CSecretFieldsDialog(parent),
      field_(AddSecretField(kPasswordField)),
      wrongPassword_(new QLabel(LVString(IDS_PASSWORD_NOT_CORRECT))) {
  // The caption is the wallet's file name.
  setWindowTitle(LVLiteralWindowTitle(caption));
  auto* layout = new QVBoxLayout(this);
  wrongPassword_->setObjectName(QLatin1String(kWrongPasswordNotice));
  wrongPassword_->setWordWrap(true);
  QFont bold = wrongPassword_->font();
  bold.setBold(true);
  wrongPassword_->setFont(bold);
  // Hidden until the caller reports a failed attempt through ShowWrongPasswordNotice.
  wrongPassword_->hide();
  layout->addWidget(wrongPassword_);
  auto* hint = new QLabel(LVString(IDS_ENTER_PASSWORD_HINT));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* form = new QFormLayout;
  form->addRow(LVString(IDS_ENTER_PASSWORD_LABEL), field_);
  layout->addLayout(form);
  AddOkCancelButtons(layout);
  field_->setFocus();
}

void CEnterPasswordDlg::ShowWrongPasswordNotice(bool show) {
  wrongPassword_->setVisible(show);
}

void CEnterPasswordDlg::OnOK() {
  // Copied into a wiping string before the dialog ends, since done overwrites the field. Nothing
  // is checked here: the wallet decides whether the password opens it.
  password_ = LVSecretFromField(*field_);
  EndDialog(IDOK);
}

// --- First password ------------------------------------------------------------------------------

CFirstPasswordDlg::CFirstPasswordDlg(CLV_Document& wallet, QWidget* parent)
    : CSecretFieldsDialog(parent),
      wallet_(wallet),
      password_(AddSecretField(kPasswordField)),
      confirm_(AddSecretField(kConfirmField)) {
  setWindowTitle(LVString(IDS_FIRST_PASSWORD_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(LVString(IDS_FIRST_PASSWORD_HINT));
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* form = new QFormLayout;
  form->addRow(LVString(IDS_PASSWORD_LABEL), password_);
  form->addRow(LVString(IDS_CONFIRM_LABEL), confirm_);
  layout->addLayout(form);
  AddOkCancelButtons(layout);
  password_->setFocus();
}

namespace {
// A new master password must not be empty and must be typed the same twice; the first failing
// check is reported.
bool NewPasswordIsAcceptable(const CStringSecure& password, const CStringSecure& confirm, QWidget* parent) {
  // Example: an empty password with the confirmation "x" reports the empty password, not the
  // mismatch. The password "abc" with an empty confirmation reports that they differ.
  if (password.IsEmpty()) {
    LVMessageBoxIds(IDS_PASSWORD_EMPTY, IDS_MASTER_PASSWORD_CAPTION, MB_OK | MB_ICONERROR, parent);
    return false;
  }
  if (password.Text() != confirm.Text()) {
    LVMessageBoxIds(IDS_PASSWORDS_DIFFER, IDS_MASTER_PASSWORD_CAPTION, MB_OK | MB_ICONERROR, parent);
    return false;
  }
  return true;
}
}  // namespace

void CFirstPasswordDlg::OnOK() {
  const CStringSecure password = LVSecretFromField(*password_);
  const CStringSecure confirm = LVSecretFromField(*confirm_);
  // On a failed check the dialog stays open with both fields as typed, so the user can correct
  // them.
  if (!NewPasswordIsAcceptable(password, confirm, this)) return;
  // Only reached with a non-empty password that matches its confirmation.
  wallet_.SetPassword(LVCoreString(password));
  EndDialog(IDOK);
}

// --- Change password -----------------------------------------------------------------------------

CChangePasswordDlg::CChangePasswordDlg(CLV_Document& wallet, QWidget* parent)
    : CSecretFieldsDialog(parent),
      wallet_(wallet),
      current_(AddSecretField(kCurrentField)),
      password_(AddSecretField(kPasswordField)),
      confirm_(AddSecretField(kConfirmField)) {
  setWindowTitle(LVString(IDS_CHANGE_PASSWORD_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(LVString(IDS_CURRENT_PASSWORD_LABEL), current_);
  form->addRow(LVString(IDS_NEW_PASSWORD_LABEL), password_);
  form->addRow(LVString(IDS_CONFIRM_LABEL), confirm_);
  layout->addLayout(form);
  AddOkCancelButtons(layout);
  current_->setFocus();
}

void CChangePasswordDlg::OnOK() {
  const CStringSecure current = LVSecretFromField(*current_);
  const CStringSecure password = LVSecretFromField(*password_);
  const CStringSecure confirm = LVSecretFromField(*confirm_);
  // The new password is checked before the current one, so a mismatch is reported first.
  if (!NewPasswordIsAcceptable(password, confirm, this)) return;
  // The wallet compares the typed current password. A wrong one leaves the dialog open and the
  // master password unchanged.
  if (!wallet_.IsPassword(LVCoreString(current))) {
    LVMessageBoxIds(IDS_WRONG_CURRENT_PASSWORD, IDS_WRONG_PASSWORD_CAPTION, MB_OK | MB_ICONERROR, this);
    return;
  }
  wallet_.SetPassword(LVCoreString(password));
  EndDialog(IDOK);
}
