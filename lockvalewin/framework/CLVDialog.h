#pragma once
// A modal dialog that ends with a number: IDOK, IDCANCEL or any result its code chooses.
// Controls are registered under their numeric ids (also their object names), so handlers and
// tests address them as the dialog's layout numbers them.

#include <QDialog>
#include <map>

class QBoxLayout;
class QDialogButtonBox;

class CLVDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CLVDialog(QWidget* parent = nullptr);

  // Runs the dialog modally and returns its result (IDCANCEL when closed from outside).
  int DoModal();
  void EndDialog(int result) { done(result); }
  virtual void OnOK() { EndDialog(1); }
  virtual void OnCancel() { EndDialog(2); }

  QWidget* Control(int id) const;
  template <class T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }

 protected:
  void RegisterControl(int id, QWidget* widget);
  // Adds the dialog's OK and Cancel buttons at the end of the layout; they end it through
  // OnOK and OnCancel, as Enter and Escape do.
  QDialogButtonBox* AddOkCancelButtons(QBoxLayout* layout);
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 private:
  std::map<int, QWidget*> controls_;
};
