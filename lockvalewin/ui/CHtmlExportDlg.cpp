/*
 * Builds the HTML export options dialog; its getters read the choices back after it closes. Both
 * count lists come from one helper, and the font face and size lists are filled from strings. The
 * data-address box exists only when exporting one page rather than files.
 */
#include "ui/CHtmlExportDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "framework/CLVStrings.h"
#include "ui/LVFileCommands.h"

namespace {

// Adds one item per kCounts value, each carrying that value as data, with a negative value
// labelled as all; the last item starts selected.
QComboBox* CountChoice() {
  auto* choice = new QComboBox;
  for (int32_t count : CHtmlExportDlg::kCounts) {
    choice->addItem(count < 0 ? LVString(IDS_HTML_ALL) : QString::number(count), count);
  }
  choice->setCurrentIndex(choice->count() - 1);
  return choice;
}

}  // namespace

CHtmlExportDlg::CHtmlExportDlg(const QString& name, bool files, QWidget* parent)
    : CLVDialog(parent),
      entriesPerFile_(CountChoice()),
      entriesPerIndex_(CountChoice()),
      fontFace_(new QComboBox),
      fontSize_(new QComboBox) {
  setWindowTitle(LVString(IDS_HTML_CAPTION));
  auto* heading = new QLabel(LVString(files ? IDS_HTML_FILES_HEADING : IDS_HTML_PAGE_HEADING));
  heading->setWordWrap(true);
  // The label reads markup for the bold tag, so the name is escaped to show exactly as written.
  auto* target = new QLabel(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()));
  fontFace_->addItem(LVString(IDS_HTML_SANS_SERIF));
  fontFace_->addItem(LVString(IDS_HTML_SERIF));
  for (uint32_t id = IDS_HTML_SIZE_FIRST; id <= IDS_HTML_SIZE_LAST; ++id) fontSize_->addItem(LVString(id));

  RegisterControl(kHeading, heading);
  RegisterControl(kEntriesPerFile, entriesPerFile_);
  RegisterControl(kEntriesPerIndex, entriesPerIndex_);
  RegisterControl(kFontFace, fontFace_);
  RegisterControl(kFontSize, fontSize_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(target);
  auto* form = new QFormLayout;
  form->addRow(LVString(IDS_HTML_PER_PAGE), entriesPerFile_);
  form->addRow(LVString(IDS_HTML_PER_INDEX), entriesPerIndex_);
  form->addRow(LVString(IDS_HTML_FONT), fontFace_);
  form->addRow(LVString(IDS_HTML_FONT_SIZE), fontSize_);
  layout->addLayout(form);
  // Without the box, dataAddress_ stays null and DataAddress returns false.
  if (!files) {
    dataAddress_ = new QCheckBox(LVString(IDS_HTML_DATA_ADDRESS));
    RegisterControl(kDataAddress, dataAddress_);
    layout->addWidget(dataAddress_);
  }
  AddOkCancelButtons(layout);
}

int32_t CHtmlExportDlg::EntriesPerFile() const {
  return entriesPerFile_->currentData().toInt();
}

int32_t CHtmlExportDlg::EntriesPerIndex() const {
  return entriesPerIndex_->currentData().toInt();
}

bool CHtmlExportDlg::SerifFont() const {
  // Position 0 is sans-serif; any other position is serif.
  return fontFace_->currentIndex() != 0;
}

int32_t CHtmlExportDlg::FontSizeIncrease() const {
  // Adds four per step down the list: position 0 gives 0 and position 2 gives 8.
  return fontSize_->currentIndex() * 4;
}

bool CHtmlExportDlg::DataAddress() const {
  return dataAddress_ != nullptr && dataAddress_->isChecked();
}
