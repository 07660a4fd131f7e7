#include "ui/CStripeColorDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "ui/CLVEntryRowDelegate.h"
#include "ui/LVStringIds.h"
#include "wallet/CLV_Document.h"

namespace {

// Qt's colour dialog embedded as a plain widget. Left alone, Escape would end the inner dialog
// and hide the colour part inside a dialog that is still up, and Enter would stop there; both go
// to the dialog around it instead.
class CEmbeddedColourChooser : public QColorDialog {
 public:
  explicit CEmbeddedColourChooser(CLVDialog& owner) : QColorDialog(&owner), owner_(owner) {
    setWindowFlags(Qt::Widget);
    setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // Its buttons ("Pick Screen Color", "Add to Custom Colors") come before the dialog's own and
    // would otherwise be taken for the default button that Enter presses.
    for (QPushButton* button : findChildren<QPushButton*>()) {
      button->setAutoDefault(false);
      button->setDefault(false);
    }
  }

  // Enter belongs to the dialog around, whose default button is OK; Qt's dialog would swallow it.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      event->ignore();
      return;
    }
    QColorDialog::keyPressEvent(event);
  }

  void done(int result) override {
    if (result == QDialog::Accepted)
      owner_.OnOK();
    else
      owner_.OnCancel();
  }

 private:
  CLVDialog& owner_;
};

}  // namespace

CStripeColorDlg::CStripeColorDlg(uint32_t stripe, QWidget* parent)
    : CLVDialog(parent), noStripes_(new QCheckBox(LVString(IDS_NO_STRIPES))), colour_(stripe) {
  setWindowTitle(LVString(IDS_STRIPE_COLOUR_CAPTION));
  auto* chooser = new CEmbeddedColourChooser(*this);
  chooser_ = chooser;
  RegisterControl(kColourChooser, chooser_);
  RegisterControl(kNoStripesBox, noStripes_);

  // With no stripes the chooser still shows a colour to start from: the wallet's default one.
  const bool none = stripe == kLVNoStripes;
  const uint32_t shown = none ? LVStripeColourOf(CLV_DocumentPreferences::kDefaultListColour) : stripe;
  chooser_->setCurrentColor(ToQColor(shown));
  noStripes_->setChecked(none);
  chooser_->setEnabled(!none);
  connect(noStripes_, &QCheckBox::toggled, chooser_,
          [this](bool checked) { chooser_->setEnabled(!checked); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chooser_);
  layout->addWidget(noStripes_);
  AddOkCancelButtons(layout)->button(QDialogButtonBox::Ok)->setDefault(true);
}

QColor CStripeColorDlg::ToQColor(uint32_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF));
}

uint32_t CStripeColorDlg::FromQColor(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return static_cast<uint32_t>(rgb.red()) << 16 | static_cast<uint32_t>(rgb.green()) << 8 |
         static_cast<uint32_t>(rgb.blue());
}

void CStripeColorDlg::OnOK() {
  colour_ = noStripes_->isChecked() ? kLVNoStripes : FromQColor(chooser_->currentColor());
  EndDialog(IDOK);
}
