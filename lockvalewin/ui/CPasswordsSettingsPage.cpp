/*
 * Builds the generator settings page: three exclusive type buttons, the template field with a
 * snippet menu and a sample button, and three option boxes, each control registered under its id.
 * LoadFrom copies the record into the controls and AcceptInto copies them back; in between, only
 * the controls change. A snippet menu action inserts its text into the template field. The sample
 * button opens the sample list with the page's unsaved values. The snippet table is static, so
 * Snippets and SnippetText work without a page.
 */
#include "ui/CPasswordsSettingsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "ui/CPasswordListDlg.h"
#include "ui/LVGuarded.h"
#include "ui/LVStringIds.h"

namespace {

// Whole templates first, then the single codes, then the brackets. 32856 inserts the same capital
// letter as 32850.
constexpr std::array<CPasswordsSettingsPage::Snippet, 15> kSnippets = {{
    {32848, u"xX#xX#xX#"},
    {32849, u"x"},
    {32850, u"X"},
    {32856, u"X"},
    {32853, u"s"},
    {32854, u"S"},
    {32941, u"a"},
    {32942, u"A"},
    {32851, u"w"},
    {32852, u"W"},
    {32855, u"p"},
    {32857, u"{a:1:2}"},
    {32858, u"[abc]"},
    {32859, u"{[xX#]:8:12}"},
    {32860, u"{s2:3:}{#:1:2}{_:0:1}Xx{s:2:3}"},
}};

}  // namespace

std::span<const CPasswordsSettingsPage::Snippet> CPasswordsSettingsPage::Snippets() {
  // A span over the static table, valid for the whole program.
  return kSnippets;
}

QString CPasswordsSettingsPage::SnippetText(uint32_t command) {
  // A linear search that returns the first match, so 32850 and 32856 both find "X". Any command
  // not in the table gives an empty string.
  for (const Snippet& snippet : kSnippets) {
    if (snippet.command == command) return QString::fromUtf16(snippet.text);
  }
  return {};
}

CPasswordsSettingsPage::CPasswordsSettingsPage(QWidget* parent)
    : QWidget(parent),
      typeTemplate_(new QRadioButton(LVString(IDS_PASSWORDS_TYPE_TEMPLATE))),
      typePronounceable_(new QRadioButton(LVString(IDS_PASSWORDS_TYPE_PRONOUNCEABLE))),
      typeRandom_(new QRadioButton(LVString(IDS_PASSWORDS_TYPE_RANDOM))),
      template_(new QLineEdit),
      snippetButton_(new QToolButton),
      snippetMenu_(new QMenu(this)),
      sampleButton_(new QPushButton(LVString(IDS_PASSWORDS_SAMPLES))),
      saveOld_(new QCheckBox(LVString(IDS_PASSWORDS_SAVE_OLD))),
      colourDigits_(new QCheckBox(LVString(IDS_PASSWORDS_COLOUR_DIGITS))),
      showSamples_(new QCheckBox(LVString(IDS_PASSWORDS_SHOW_SAMPLES))) {
  setWindowTitle(LVString(IDS_PASSWORDS_PAGE_CAPTION));
  RegisterControl(kTypeTemplate, typeTemplate_);
  RegisterControl(kTypePronounceable, typePronounceable_);
  RegisterControl(kTypeRandom, typeRandom_);
  RegisterControl(kTemplateField, template_);
  RegisterControl(kSnippetButton, snippetButton_);
  RegisterControl(kSampleButton, sampleButton_);
  RegisterControl(kSaveOldBox, saveOld_);
  RegisterControl(kColourDigitsBox, colourDigits_);
  RegisterControl(kShowSamplesBox, showSamples_);

  // The group, owned by the page, makes the three buttons exclusive. LoadFrom reaches it through
  // the template button.
  auto* types = new QButtonGroup(this);
  types->addButton(typeTemplate_);
  types->addButton(typePronounceable_);
  types->addButton(typeRandom_);

  // The menu follows the table's order. A separator goes after the whole template (32848) and
  // another after the last single code (32855), which makes three groups.
  for (const Snippet& snippet : kSnippets) {
    QAction* action = snippetMenu_->addAction(LVString(snippet.command));
    action->setData(snippet.command);
    if (snippet.command == 32848) snippetMenu_->addSeparator();
    if (snippet.command == 32855) snippetMenu_->addSeparator();
    // The command is captured by value, so each action inserts its own snippet after the loop has
    // moved on.
    connect(action, &QAction::triggered, this, [this, command = snippet.command] { InsertSnippet(command); });
  }
  snippetButton_->setText(LVString(IDS_PASSWORDS_SNIPPETS));
  snippetButton_->setMenu(snippetMenu_);
  // The menu opens at once; the button never takes the focus, so the field keeps its selection
  // for the snippet to replace.
  snippetButton_->setPopupMode(QToolButton::InstantPopup);
  // Without this, opening the menu could move the focus off the field and lose the selection that
  // the snippet should replace.
  snippetButton_->setFocusPolicy(Qt::NoFocus);
  connect(sampleButton_, &QAbstractButton::clicked, this, [this] { OnShowSamples(); });

  auto* templateLabel = new QLabel(LVString(IDS_PASSWORDS_TEMPLATE_LABEL));
  templateLabel->setBuddy(template_);
  auto* templateRow = new QHBoxLayout;
  templateRow->addWidget(templateLabel);
  templateRow->addWidget(template_, 1);
  templateRow->addWidget(snippetButton_);
  templateRow->addWidget(sampleButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(LVString(IDS_PASSWORDS_TYPE_LABEL)));
  layout->addWidget(typeTemplate_);
  layout->addLayout(templateRow);
  layout->addWidget(typePronounceable_);
  layout->addWidget(typeRandom_);
  layout->addSpacing(8);
  layout->addWidget(saveOld_);
  layout->addWidget(colourDigits_);
  layout->addWidget(showSamples_);
  layout->addStretch(1);
}

QWidget* CPasswordsSettingsPage::Control(int id) const {
  const auto it = controls_.find(id);
  // An id that was never registered gives nullptr.
  return it == controls_.end() ? nullptr : it->second;
}

void CPasswordsSettingsPage::RegisterControl(int id, QWidget* widget) {
  controls_[id] = widget;
  // The object name is the id in decimal, for example "1056" for the template field. Registering
  // an id again replaces its map entry.
  widget->setObjectName(QString::number(id));
}

void CPasswordsSettingsPage::LoadFrom(const CAppSettings& settings) {
  // A type outside 1 to 3 checks no button: an exclusive group cannot show that.
  QButtonGroup* types = typeTemplate_->group();
  types->setExclusive(false);
  typeTemplate_->setChecked(settings.pwGenType == 1);
  typePronounceable_->setChecked(settings.pwGenType == 2);
  typeRandom_->setChecked(settings.pwGenType == 3);
  // The group is exclusive again so that clicks switch between the buttons. Example: with
  // pwGenType 7 all three setChecked calls pass false and no button is checked. ChosenType then
  // returns 2, so accepting the page unchanged stores 2.
  types->setExclusive(true);
  template_->setText(settings.pwGenTemplates);
  saveOld_->setChecked(settings.pwSaveOldOnGenerate);
  colourDigits_->setChecked(settings.pwColorDigits);
  showSamples_->setChecked(settings.pwShowSamples);
}

int32_t CPasswordsSettingsPage::ChosenType() const {
  if (typeTemplate_->isChecked()) return 1;
  if (typeRandom_->isChecked()) return 3;
  // Pronounceable is the fallback, also when no button is checked.
  return 2;
}

void CPasswordsSettingsPage::AcceptInto(CAppSettings& settings) const {
  settings.pwGenType = ChosenType();
  settings.pwSaveOldOnGenerate = saveOld_->isChecked();
  settings.pwColorDigits = colourDigits_->isChecked();
  settings.pwShowSamples = showSamples_->isChecked();
  settings.pwGenTemplates = template_->text();
}

void CPasswordsSettingsPage::InsertSnippet(uint32_t command) {
  const QString snippet = SnippetText(command);
  // An unknown command inserts nothing and leaves the focus where it is.
  if (snippet.isEmpty()) return;
  // Replaces the field's selection, or inserts at the caret when nothing is selected, as one step
  // of the field's undo.
  template_->insert(snippet);
  // The focus goes back to the field so that typing continues there after the menu closes.
  template_->setFocus(Qt::OtherFocusReason);
}

void CPasswordsSettingsPage::OnShowSamples() {
  CPasswordListDlg dialog(this);
  dialog.SetOpenedFromSettings(true);
  // The page's current, unaccepted values, so the samples match what OK would store.
  dialog.SetGeneratorType(ChosenType());
  dialog.SetTemplateText(template_->text());
  // Passes 1 or 0 explicitly, so the dialog's default of -1 does not apply here.
  dialog.SetColourDigits(colourDigits_->isChecked() ? 1 : 0);
  // DoModal may throw CLV_Exception from the generator's sources; the call runs inside Guarded.
  Guarded([&dialog] { dialog.DoModal(); });
}
