#pragma once
// Forty sample passwords to choose from: the settings page shows what its current values would
// generate, the entry editor lets the user pick the new password. The samples are candidate
// passwords: they are overwritten when the dialog ends, and only the chosen one leaves it.

#include <QString>
#include <cstdint>
#include <optional>

#include "framework/CLVDialog.h"
#include "runtime/CLV_String.h"

class CAppSettings;
class CChoosePasswordList;
class QLabel;

// Template 355: control 1078 is the heading, control 1079 the list (CChoosePasswordList).
class CPasswordListDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 355;
  static constexpr int kHeading = 1078;
  static constexpr int kPasswordList = 1079;
  static constexpr int kSampleCount = 40;

  explicit CPasswordListDlg(QWidget* parent = nullptr);
  ~CPasswordListDlg() override;

  // The opener's choices, set before DoModal.
  void SetOpenedFromSettings(bool fromSettings) { openedFromSettings_ = fromSettings; }
  // The generator type (pwGenType): 1 the template below, 2 pronounceable, 3 random, any other
  // value the empty template.
  void SetGeneratorType(int32_t type) { generatorType_ = type; }
  // Type 1's template as the user typed it: the settings page's edit box, or pwGenTemplates.
  void SetTemplateText(const QString& text) { templateText_ = text; }
  // Digit colouring of the list: 0 off, anything else (the default -1 included) on.
  void SetColourDigits(int colourDigits) { colourDigits_ = colourDigits; }

  // Fills the list with freshly generated samples and sets the heading. Errors of the syllable and
  // word sources (a missing data file) pass through as CLV_Exception.
  void OnInitDialog();
  // OnInitDialog, then the dialog: IDOK or IDCANCEL.
  int DoModal();

  void OnOK() override;
  // The selected sample when the dialog ended with OK (empty when no row was selected); empty
  // before that and after Cancel.
  const CStringSecure& Chosen() const { return chosen_; }

  CChoosePasswordList& List() const { return *list_; }

  // The entry editor's generate command: samples of the settings' pwGenType and pwGenTemplates,
  // digits coloured whatever pwColorDigits says. The chosen password on OK (empty when OK was
  // pressed without a selection); nullopt on Cancel. Core errors pass through as CLV_Exception.
  static std::optional<CStringSecure> ChooseForEditor(const CAppSettings& settings,
                                                      QWidget* parent = nullptr);

 protected:
  // Every way out overwrites the samples.
  void done(int result) override;

 private:
  bool openedFromSettings_ = false;
  int32_t generatorType_ = 1;
  QString templateText_;
  int colourDigits_ = -1;
  QLabel* heading_;
  CChoosePasswordList* list_;
  CStringSecure chosen_;
};
