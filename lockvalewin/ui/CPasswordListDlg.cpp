/*
 * Generates sample passwords for the settings page or the entry editor and hands back the one
 * chosen. The opener sets the type, template, colouring and heading choice before DoModal, which
 * fills the list through OnInitDialog and then runs the dialog. OnOK copies the selected row into
 * a wiping string. done, the destructor and each refill wipe the list.
 */
#include "ui/CPasswordListDlg.h"

#include <QLabel>
#include <QVBoxLayout>
#include <string_view>

#include "app/CAppSettings.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "password/CLV_GeneratePassword.h"
#include "password/CLV_PasswordTemplate.h"
#include "ui/CChoosePasswordList.h"
#include "ui/LVStringIds.h"

namespace {

// A view on the QString's own UTF-16 buffer, without a copy. It is valid only while that string
// lives unchanged.
std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

}  // namespace

CPasswordListDlg::CPasswordListDlg(QWidget* parent)
    : CLVDialog(parent), heading_(new QLabel), list_(new CChoosePasswordList) {
  setWindowTitle(LVString(IDS_PASSWORD_LIST_CAPTION));
  RegisterControl(kHeading, heading_);
  RegisterControl(kPasswordList, list_);
  heading_->setWordWrap(true);
  heading_->setBuddy(list_);
  list_->setMinimumSize(260, 300);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(list_);
  AddOkCancelButtons(layout);
  list_->setFocus();
}

CPasswordListDlg::~CPasswordListDlg() {
  list_->Wipe();
}

void CPasswordListDlg::OnInitDialog() {
  // Wiped first so that a second call shows forty new rows rather than eighty.
  list_->Wipe();
  // Only 0 turns colouring off; the default -1 turns it on.
  list_->SetColourDigits(colourDigits_ != 0);
  // From the settings page the template is the page's edit box, from the editor pwGenTemplates:
  // either way it is the text the opener set.
  const CLV_String templateText =
      CLV_PasswordTemplate::TemplateForType(generatorType_, LVTemplateFromText(View(templateText_)));
  // Each pass generates anew from the same template, so the rows differ from one another.
  for (int i = 0; i < kSampleCount; ++i) {
    CLV_String generated;
    CLV_PasswordTemplate::Generate(templateText, generated);
    const CStringSecure text = LVPasswordToText(generated);
    QString row = QString::fromUtf16(text.Text().data(), static_cast<qsizetype>(text.Text().size()));
    list_->AddPassword(row);
  }
  heading_->setText(
      LVString(openedFromSettings_ ? IDS_PASSWORD_LIST_FROM_SETTINGS : IDS_PASSWORD_LIST_CHOOSE));
}

int CPasswordListDlg::DoModal() {
  OnInitDialog();
  return CLVDialog::DoModal();
}

void CPasswordListDlg::OnOK() {
  const int row = list_->SelectedRow();
  // With no selection the row is -1 and the password empty. OK still ends the dialog, with chosen_
  // empty.
  const QString& password = row >= 0 ? list_->PasswordAt(row) : QString();
  chosen_.SetText(View(password));
  EndDialog(IDOK);
}

void CPasswordListDlg::done(int result) {
  CLVDialog::done(result);
  list_->Wipe();
}

std::optional<CStringSecure> CPasswordListDlg::ChooseForEditor(const CAppSettings& settings,
                                                               QWidget* parent) {
  CPasswordListDlg dialog(parent);
  dialog.SetOpenedFromSettings(false);
  dialog.SetGeneratorType(settings.pwGenType);
  dialog.SetTemplateText(settings.pwGenTemplates);
  if (dialog.DoModal() != IDOK) return std::nullopt;
  return dialog.Chosen();
}
