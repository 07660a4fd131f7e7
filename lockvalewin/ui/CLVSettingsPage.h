#pragma once
// What the pages of the settings window share: controls registered under their numeric ids (also
// their object names, so that handlers and tests address them as the page's layout numbers them),
// and a few helpers for the mappings between the settings record and the controls.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <span>

class QAbstractButton;
class QComboBox;

class CLVSettingsPage : public QWidget {
  Q_OBJECT

 public:
  explicit CLVSettingsPage(QWidget* parent = nullptr) : QWidget(parent) {}

  QWidget* Control(int id) const;
  template <class T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }

 protected:
  // Registers the control under the id and returns it.
  template <class T>
  T* Register(int id, T* widget) {
    RegisterControl(id, widget);
    return widget;
  }
  void RegisterControl(int id, QWidget* widget);

  // A drop-down list of the numbered strings first, first + 1, ... (count of them).
  static QComboBox* NumberedList(uint32_t first, int count);
  // Checks exactly the button whose value matches (none when no value does): an exclusive group
  // cannot show "none" by itself.
  static void CheckMatching(std::span<QAbstractButton* const> buttons, std::span<const int32_t> values,
                            int32_t value);

 private:
  std::map<int, QWidget*> controls_;
};
