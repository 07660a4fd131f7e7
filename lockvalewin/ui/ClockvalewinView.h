#pragma once
// The wallet window's list: until the entry tree arrives it shows the titles of the wallet's
// shown entries, sorted, one per row, read-only. The row with the caret is the current entry
// that the copy, launch and full-screen commands act on.

#include <QPointer>

#include "framework/CLVView.h"

class CLV_PasswordData;
class ClockvalewinDoc;
class QListWidget;
class CLVFullScreen;

class ClockvalewinView : public CLVView {
  Q_OBJECT

 public:
  explicit ClockvalewinView(QWidget* parent = nullptr);
  ~ClockvalewinView() override;

  ClockvalewinDoc* GetWalletDocument() const;
  void OnInitialUpdate() override;
  void OnUpdate(CLVView* sender, intptr_t hint, QObject* hintObject) override;

  // The entry of the current row, or null.
  CLV_PasswordData* CurrentEntry() const;
  // Makes the row of the entry with that title current (the first such row); false when none.
  bool SelectTitle(const QString& title);
  QListWidget* List() const { return list_; }
  CLVFullScreen* FullScreenWindow() const;

 private:
  void RebuildList();
  void OnFullScreen();
  void OnChangeMasterPassword();

  QListWidget* list_;
  QPointer<CLVFullScreen> fullScreen_;
};
