#pragma once
// Colours the decimal digits of a single-line field, as the editor's password field shows them
// when `pwColorDigits` is set: while the field shows its characters, every digit (code 256 or
// less) is drawn in RGB(192, 0, 0) and everything else in the window-text colour; while the field
// masks its characters, all are drawn alike. The colours follow every change of the text and of
// the masking, and leave the text, the caret and the selection alone.

#include <QObject>

class QLineEdit;

class CLVDigitColourer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDigitRed = 192;

  // Belongs to the field; colours only while enabled.
  explicit CLVDigitColourer(QLineEdit& field);

  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // Colours the field's characters anew (after its masking changed).
  void Recolour();

 private:
  QLineEdit& field_;
  bool enabled_ = false;
};
