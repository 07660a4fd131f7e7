#pragma once
// Asks for a category name: for a new category, for renaming one (the caller passes the rename
// texts and the current name) and for the editor's category list. The name is returned as
// typed; whether an empty name means anything is the caller's decision.

#include <QString>
#include <cstdint>

#include "framework/CLVDialog.h"

class QLabel;
class QLineEdit;

// Template 321: control 1016 is the prompt, control 1043 the name field.
class CNewCategory : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 321;
  static constexpr int kPromptLabel = 1016;
  static constexpr int kNameField = 1043;

  // The field starts with initialName. A non-zero promptId or captionId replaces the template's
  // own prompt (string 1146) or caption (string 1147).
  explicit CNewCategory(QWidget* parent = nullptr, const QString& initialName = QString(),
                        uint32_t promptId = 0, uint32_t captionId = 0);

  void OnOK() override;
  // The field's text when the dialog ended with OK; the initial name before that.
  const QString& Name() const { return name_; }

 private:
  QLabel* prompt_;
  QLineEdit* field_;
  QString name_;
};
