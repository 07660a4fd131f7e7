#pragma once
// Chooses the stripe colour of the entry list: a colour chooser with an additional choice of no
// stripes at all. Colours travel in the list's form, 0x00RRGGBB, or kLVNoStripes; the caller
// stores the result in the wallet with LVStoredStripeColour.

#include <cstdint>

#include "framework/CLVDialog.h"

class QCheckBox;
class QColor;
class QColorDialog;

class CStripeColorDlg : public CLVDialog {
  Q_OBJECT

 public:
  // The dialog is ours alone (no template); its two controls are numbered so tests and handlers
  // reach them like any other dialog's.
  static constexpr int kColourChooser = 1001;
  static constexpr int kNoStripesBox = 1002;

  // Preset with the list's current colour; kLVNoStripes checks the no-stripes box.
  explicit CStripeColorDlg(uint32_t stripe, QWidget* parent = nullptr);

  void OnOK() override;
  // The chosen value once the dialog ended with OK (kLVNoStripes when the box was checked); the
  // preset value before that and after Cancel.
  uint32_t Colour() const { return colour_; }

  QColorDialog* Chooser() const { return chooser_; }
  QCheckBox* NoStripesBox() const { return noStripes_; }

  static QColor ToQColor(uint32_t rgb);
  static uint32_t FromQColor(const QColor& colour);

 private:
  QColorDialog* chooser_;
  QCheckBox* noStripes_;
  uint32_t colour_;
};
