/*
 * Builds the dialog that chooses which entries to print: the icon, a bold heading and a wrapped
 * explanation above a button box with three choice buttons and Cancel. Each choice button stores
 * its Choice in choice_ and ends the dialog with IDOK. Enter reaches OnOK, which stores kAll, and
 * the box's rejection goes to OnCancel. choice_ starts as kAll.
 */
#include "ui/CLVPrintTypeDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/LVFileCommands.h"
#include "ui/LVStringIds.h"

namespace {
constexpr int kIconSize = 96;
}

CLVPrintTypeDlg::CLVPrintTypeDlg(bool hasSelection, QWidget* parent) : CLVDialog(parent) {
  setWindowTitle(LVString(IDS_PRINT_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(CLVStrings::Icon(IDI_PROGRAM).pixmap(kIconSize, kIconSize));
  icon->setFixedSize(kIconSize, kIconSize);
  icon->setAlignment(Qt::AlignTop);
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* heading = new QLabel(LVString(IDS_PRINT_TYPE_HEADING));
  QFont bold = heading->font();
  bold.setWeight(QFont::Bold);
  heading->setFont(bold);
  heading->setObjectName(QStringLiteral("heading"));
  texts->addWidget(heading);
  auto* explanation = new QLabel(LVString(IDS_PRINT_TYPE_TEXT));
  explanation->setWordWrap(true);
  explanation->setMinimumWidth(280);
  texts->addWidget(explanation);
  texts->addStretch(1);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
  QPushButton* selected = AddChoice(kSelectedButton, IDS_PRINT_SELECTED, kSelected);
  // Without a selection the button is still shown, but it cannot be pressed.
  selected->setEnabled(hasSelection);
  buttons->addButton(selected, QDialogButtonBox::ActionRole);
  buttons->addButton(AddChoice(kShownButton, IDS_PRINT_SHOWN, kShown), QDialogButtonBox::ActionRole);
  QPushButton* all = AddChoice(kAllButton, IDS_PRINT_ALL, kAll);
  buttons->addButton(all, QDialogButtonBox::ActionRole);
  // Enter prints everything, whichever button the dialog's focus starts on.
  for (QAbstractButton* button : buttons->buttons()) {
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
  }
  all->setDefault(true);
  all->setFocus();
  // Cancel takes the dialog base's own cancel path instead of the box's reject.
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
  layout->addWidget(buttons);
}

// Registers the button under its id; the choice is captured by value, so each button keeps its
// own.
QPushButton* CLVPrintTypeDlg::AddChoice(int id, uint32_t textId, int choice) {
  auto* button = new QPushButton(LVString(textId));
  button->setAutoDefault(false);
  RegisterControl(id, button);
  connect(button, &QPushButton::clicked, this, [this, choice] {
    choice_ = choice;
    EndDialog(IDOK);
  });
  return button;
}

void CLVPrintTypeDlg::OnOK() {
  // Enter takes the default: all entries.
  choice_ = kAll;
  EndDialog(IDOK);
}
