#pragma once
// Picks the entry a user-name or password field is to refer to. The list offers the wallet's
// displayed entries (so the current search narrows it) by their titles as stored, without the
// entry being edited, which cannot refer to itself. The dialog holds a reference on every entry
// it lists, so an entry it returns stays valid while the dialog lives.

#include <QAbstractListModel>

#include "framework/CLVDialog.h"
#include "runtime/CLV_Array.h"
#include "wallet/CLV_PasswordData.h"

class CLV_Document;
class QListView;

// The listed entries as rows of titles. Titles are made when a row is drawn, so a wallet of a
// hundred thousand entries opens the dialog without converting them all.
class CLVLinkEntryModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The entry a row carries (Qt::UserRole), as a pointer.
  static constexpr int kEntryRole = Qt::UserRole;

  CLVLinkEntryModel(const CLV_Document& wallet, const CLV_PasswordData* leftOut, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  CLV_PasswordData* EntryAt(int row) const;

 private:
  CLV_Array<CLV_PasswordData> entries_;
};

// Template 390: control 1079 is the list (a QListView over CLVLinkEntryModel).
class CLinkEntryDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int IDD = 390;
  static constexpr int kEntryList = 1079;

  // editedEntry (may be null) is left out of the list.
  explicit CLinkEntryDlg(const CLV_Document& wallet, const CLV_PasswordData* editedEntry = nullptr,
                         QWidget* parent = nullptr);

  void OnOK() override;
  // The entry selected when the dialog ended with OK or a double click; null when nothing was
  // selected or the dialog was cancelled.
  CLV_PasswordData* SelectedEntry() const { return selected_; }

 private:
  CLV_PasswordData* CurrentSelection() const;

  CLVLinkEntryModel model_;
  QListView* list_;
  CLV_PasswordData* selected_ = nullptr;
};
