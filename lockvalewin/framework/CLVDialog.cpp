#include "framework/CLVDialog.h"

#include <QApplication>

#include "framework/CLVCommandIds.h"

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
