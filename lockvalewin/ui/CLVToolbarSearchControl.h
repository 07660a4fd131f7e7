#pragma once
// The search box of the wallet window's toolbar: an edit field with the search menu's button at
// its left (image 336) and a clear button at its right (image 337) that shows only while the
// field holds text. Every change the user makes to the text is reported at once; the window
// writes text into it (a category name) without that counting as a search.

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QToolButton;

// The edit field: reports the user's own changes, asks for the menu on a click of its left icon
// area and on Alt+Down or Alt+Right.
class CLVToolBarEditCtrl : public QLineEdit {
  Q_OBJECT

 public:
  explicit CLVToolBarEditCtrl(QWidget* parent = nullptr);

  // The buttons of the two icon areas (the line edit's own side buttons).
  QToolButton* MenuButton() const;
  QToolButton* ClearButton() const;
  QAction* MenuAction() const { return menuAction_; }
  QAction* ClearAction() const { return clearAction_; }

  // Puts text in the field as the program's change: nothing is reported.
  void SetProgramText(const QString& text);

 signals:
  // The user changed the text: typed, deleted, pasted, undid, or cleared it with the button.
  void UserTextChanged(const QString& text);
  void MenuRequested();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static bool IsMenuKey(const QKeyEvent& event);
  void ClearByUser();

  QAction* menuAction_ = nullptr;
  QAction* clearAction_ = nullptr;
};

class CLVToolbarSearchControl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultFieldWidth = 128;
  // Narrower than this the field would have no room for text between its two icon areas.
  static constexpr int kMinimumFieldWidth = 64;

  explicit CLVToolbarSearchControl(QWidget* parent = nullptr);

  CLVToolBarEditCtrl* Edit() const { return edit_; }
  QString SearchText() const;
  // The program's change of the text (a category name chosen from the menu): not reported.
  // With giveFocus the field takes the focus with the caret after the last character.
  void SetSearchText(const QString& text, bool giveFocus);

  // The menu that the left icon area and Alt+Down / Alt+Right open below the field; not owned.
  // Without one (or once it is destroyed) they do nothing.
  void SetSearchMenu(QMenu* menu);
  QMenu* SearchMenu() const;
  // Opens the search menu below the field, when there is one.
  void OpenSearchMenu();

  // The width of the whole box; the window widens it on every resize up to near its right edge.
  void SetFieldWidth(int width);
  int FieldWidth() const { return width_; }

 signals:
  // The user changed the search text (the window searches with it).
  void SearchTextChanged(const QString& text);

 private:
  CLVToolBarEditCtrl* edit_ = nullptr;
  QPointer<QMenu> menu_;
  int width_ = kDefaultFieldWidth;
};
