/*
 * Keeps each control of a page in a map by numeric id and renames it to that id, so it can be
 * looked up either way. Also builds a drop-down of consecutive numbered strings and checks, in a
 * row of buttons, the one whose value matches.
 */
#include "ui/CLVSettingsPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>

#include "framework/CLVStrings.h"

QWidget* CLVSettingsPage::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void CLVSettingsPage::RegisterControl(int id, QWidget* widget) {
  // A second control under the same id replaces the first in the map.
  controls_[id] = widget;
  widget->setObjectName(QString::number(id));
}

QComboBox* CLVSettingsPage::NumberedList(uint32_t first, int count) {
  auto* list = new QComboBox;
  for (int i = 0; i < count; ++i) list->addItem(LVString(first + static_cast<uint32_t>(i)));
  return list;
}

void CLVSettingsPage::CheckMatching(std::span<QAbstractButton* const> buttons,
                                    std::span<const int32_t> values, int32_t value) {
  QButtonGroup* group = buttons.empty() ? nullptr : buttons.front()->group();
  // The first button's group stands for all of them. While it is exclusive, the checked button
  // cannot be unchecked, so exclusivity is lifted until every button is set.
  if (group != nullptr) group->setExclusive(false);
  for (size_t i = 0; i < buttons.size() && i < values.size(); ++i) buttons[i]->setChecked(values[i] == value);
  if (group != nullptr) group->setExclusive(true);
}
