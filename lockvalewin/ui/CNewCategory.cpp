#include "ui/CNewCategory.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/LVStringIds.h"

CNewCategory::CNewCategory(QWidget* parent, const QString& initialName, uint32_t promptId, uint32_t captionId)
    : CLVDialog(parent),
      prompt_(new QLabel(LVString(promptId != 0 ? promptId : IDS_NEW_CATEGORY_PROMPT))),
      field_(new QLineEdit(initialName)),
      name_(initialName) {
  setWindowTitle(LVString(captionId != 0 ? captionId : IDS_NEW_CATEGORY_CAPTION));
  RegisterControl(kPromptLabel, prompt_);
  RegisterControl(kNameField, field_);
  prompt_->setBuddy(field_);
  field_->setMinimumWidth(260);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(field_);
  AddOkCancelButtons(layout);

  // A rename starts with the old name selected, so typing replaces it and a small change is one
  // click away.
  field_->selectAll();
  field_->setFocus();
}

void CNewCategory::OnOK() {
  name_ = field_->text();
  EndDialog(IDOK);
}
