#pragma once
// Which entries a printout shows: the selected ones (button 1142), those shown in the list
// (button 1005) or all entries of the wallet (OK, the default). A bold heading, a word on what a
// printout reveals and the program's icon at 96 x 96.

#include "framework/CLVDialog.h"

class QPushButton;

class CLVPrintTypeDlg : public CLVDialog {
  Q_OBJECT

 public:
  enum Choice : int { kSelected = 1, kShown = 2, kAll = 3 };
  static constexpr int kSelectedButton = 1142;
  static constexpr int kShownButton = 1005;
  static constexpr int kAllButton = 1;

  // Without a selection the first choice is not offered.
  explicit CLVPrintTypeDlg(bool hasSelection, QWidget* parent = nullptr);

  int Choice() const { return choice_; }
  void OnOK() override;

 private:
  QPushButton* AddChoice(int id, uint32_t textId, int choice);

  int choice_ = kAll;
};
