#pragma once
// The progress window of a sync run: the stage's text over a busy bar, and Cancel, which
// cancels the driver's transfer. The wizard shows it for stages 1 to 6 and is disabled meanwhile.

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class CSyncProgressDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSyncProgressDlg(std::function<void()> onCancel, QWidget* parent = nullptr);

  void ShowStage(const QString& text);
  QString StageText() const;
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  // Escape and the window's close button cancel as the button does.
  void reject() override;

 private:
  std::function<void()> onCancel_;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
