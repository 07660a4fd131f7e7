/*
 * Runs a QDialog as a numbered modal dialog and routes its standard endings through the
 * overridable OnOK and OnCancel. It also keeps a map from control ids to widgets.
 */
#include "framework/CLVDialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>

#include "framework/CLVCommandIds.h"

// Without a parent, the active window is used, so the dialog sits over the window that opened it.
CLVDialog::CLVDialog(QWidget* parent) : QDialog(parent != nullptr ? parent : QApplication::activeWindow()) {
  setModal(true);
}

int CLVDialog::DoModal() {
  const int result = exec();
  return result == QDialog::Rejected ? IDCANCEL : result;
}

QWidget* CLVDialog::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void CLVDialog::RegisterControl(int id, QWidget* widget) {
  controls_[id] = widget;
  widget->setObjectName(QString::number(id));
}

QDialogButtonBox* CLVDialog::AddOkCancelButtons(QBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
  layout->addWidget(buttons);
  return buttons;
}
