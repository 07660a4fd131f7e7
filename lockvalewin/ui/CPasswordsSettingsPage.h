#pragma once
// The settings page of the password generator: the generator type, the user's template (with a
// menu of snippets to insert into it and a button that shows samples of the current values) and
// the three generator options. The page edits its own controls only; the settings record changes
// when the settings window accepts the page.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <span>

class CAppSettings;
class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;

// Template 345. Controls are registered under their ids (also their object names).
class CPasswordsSettingsPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int IDD = 345;
  static constexpr int kTypeTemplate = 1048;
  static constexpr int kTypePronounceable = 1049;
  static constexpr int kTypeRandom = 1050;
  static constexpr int kSampleButton = 1052;
  static constexpr int kSaveOldBox = 1053;
  static constexpr int kColourDigitsBox = 1054;
  static constexpr int kShowSamplesBox = 1055;
  static constexpr int kTemplateField = 1056;
  static constexpr int kSnippetButton = 1057;
  // The snippet menu (menu 349).
  static constexpr int IDR_SNIPPETS = 349;

  struct Snippet {
    uint32_t command;
    const char16_t* text;
  };
  // The snippets in the menu's order.
  static std::span<const Snippet> Snippets();
  // The text a snippet command inserts; empty for any other command.
  static QString SnippetText(uint32_t command);

  explicit CPasswordsSettingsPage(QWidget* parent = nullptr);

  // Shows the record's values: the radio button of pwGenType (none when it is not 1 to 3), the
  // template and the three options.
  void LoadFrom(const CAppSettings& settings);
  // Writes the page's values into the record.
  void AcceptInto(CAppSettings& settings) const;
  // The type the radio buttons choose: 1 when the template one is checked, else 3 when the random
  // one is, else 2.
  int32_t ChosenType() const;

  // Inserts a snippet command's text at the template field's caret, replacing its selection; the
  // field's undo takes it back.
  void InsertSnippet(uint32_t command);
  // Shows the sample list for the page's current values; saves nothing.
  void OnShowSamples();

  QWidget* Control(int id) const;
  QMenu* SnippetMenu() const { return snippetMenu_; }

 private:
  void RegisterControl(int id, QWidget* widget);

  std::map<int, QWidget*> controls_;
  QRadioButton* typeTemplate_;
  QRadioButton* typePronounceable_;
  QRadioButton* typeRandom_;
  QLineEdit* template_;
  QToolButton* snippetButton_;
  QMenu* snippetMenu_;
  QAbstractButton* sampleButton_;
  QCheckBox* saveOld_;
  QCheckBox* colourDigits_;
  QCheckBox* showSamples_;
};
