#pragma once
// The list of generated sample passwords: one password a row, drawn by the list itself with the
// digit colouring when its flag is set. The rows are candidate passwords: the list keeps the only
// copy of each and overwrites them when it is wiped or destroyed.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

// The rows: plain texts in insertion order. Views get them as shared QStrings (no copy of the
// characters), so wiping the model overwrites the one buffer every row lives in.
class CLVPasswordSampleModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  ~CLVPasswordSampleModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Takes the text over and empties the caller's string.
  void Append(QString& password);
  const QString& At(int row) const { return rows_.at(static_cast<size_t>(row)); }
  // Overwrites and removes every row.
  void Wipe();

 private:
  std::vector<QString> rows_;
};

// Draws a row: the background (the highlight when selected), a dotted focus frame on the caret
// row, and the password left-aligned and vertically centred, its digits coloured when the list
// asks for it.
class CLVPasswordRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void SetColourDigits(bool on) { colourDigits_ = on; }
  bool ColourDigits() const { return colourDigits_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  bool colourDigits_ = true;
};

class CChoosePasswordList : public QListView {
  Q_OBJECT

 public:
  explicit CChoosePasswordList(QWidget* parent = nullptr);
  ~CChoosePasswordList() override;

  void SetColourDigits(bool on);
  bool ColourDigits() const { return delegate_.ColourDigits(); }

  // Adds a row at the end; takes the text over and empties the caller's string.
  void AddPassword(QString& password);
  int Count() const { return model_.rowCount(); }
  const QString& PasswordAt(int row) const { return model_.At(row); }
  // The selected row, or -1.
  int SelectedRow() const;
  // Overwrites and removes every row.
  void Wipe() { model_.Wipe(); }

 private:
  CLVPasswordSampleModel model_;
  CLVPasswordRowDelegate delegate_;
};
