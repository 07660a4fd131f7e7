#pragma once
// The rows of a wallet window's entry list, over the wallet's shown entries, as one flat list:
// each shown entry's row, followed by its three detail rows (web address, user name, password)
// while the entry is expanded. The list view draws the tree (indentation, expand buttons, lines)
// itself; to Qt every row is a plain row of one list, so that expanding or collapsing every
// entry is one reset of the model, with nothing remembered per row by the view. The view makes
// an entry's detail rows once it has expanded the row (CreateDetailRows) and discards them when
// it collapses it; the model never makes them of its own accord (it has nothing to fetch), so
// no other reader of the model opens an entry's rows. Nothing of an entry is copied into the
// model: row texts are produced when the view asks for them, so a rebuild over 100,000 entries
// costs one pointer per entry.
//
// Where the rows of an entry start is arithmetic while no entry or every entry is expanded; only
// while some are, the model keeps the first row of each entry (one number per entry).
//
// The model keeps the list of entry pointers taken at the last rebuild (it does not own them);
// the wallet's shown list may change under it only between a change and the rebuild or row
// removal that the window makes right after.

#include <QAbstractItemModel>
#include <QString>
#include <array>
#include <vector>

class CLV_Document;
class CLV_PasswordData;

// The kinds of rows and of detail rows.
enum CLVRowKind : int { kLVRowEntry = 1, kLVRowDetail = 2 };
enum CLVDetailKind : int {
  kLVDetailNone = 0,
  kLVDetailWebAddress = 1,
  kLVDetailUserName = 2,
  kLVDetailPassword = 3
};

// What a row stands for: kind, entry (not owned) and, for a detail row, which value it shows.
struct CLVRowData {
  int kind = 0;
  CLV_PasswordData* entry = nullptr;
  int detailKind = kLVDetailNone;
};

class CLVEntryTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Separates the primary and the secondary text in a row's full text.
  static constexpr char16_t kTextSeparator = u'\u0001';
  // A row's full text is cut to this many characters.
  static constexpr int kMaxRowText = 511;
  static constexpr int kDetailRows = 3;
  // Shown in place of every detail value while the wallet hides its secrets.
  static QString Bullets();

  enum Role : int {
    kRowKindRole = Qt::UserRole + 1,  // int: kLVRowEntry or kLVRowDetail
    kDetailKindRole,                  // int: 0 for entry rows
    // The secondary text: the category, the web address, the resolved user name, bullets.
    // A shown password is never handed out through data(); see SecondaryText.
    kSecondaryRole,
  };

  explicit CLVEntryTreeModel(QObject* parent = nullptr);
  ~CLVEntryTreeModel() override;

  // The wallet whose shown entries are listed (not owned); the rows are rebuilt.
  void SetDocument(CLV_Document* document);
  CLV_Document* Document() const { return document_; }
  // The labels of the three detail rows (strings 200, 201, 202 by default).
  void SetDetailLabels(const QString& webAddress, const QString& userName, const QString& password);
  const QString& DetailLabel(int detailKind) const;

  // One entry row per entry of the wallet's shown list, in its order; every entry collapsed.
  void Rebuild();
  // Removes the rows of the entry (after the entry left the wallet); false when it has none.
  bool RemoveEntryRow(const CLV_PasswordData* entry);

  // Entries are counted by their place in the shown list ("entry number"), which is not the
  // row of the list once entries above are expanded.
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  CLV_PasswordData* EntryAt(int entryNumber) const;
  // The entry's row, or an invalid index.
  QModelIndex EntryIndex(int entryNumber) const;
  // The entry number of any row of the entry (its entry row or a detail row), or -1.
  int EntryNumberOf(const QModelIndex& index) const;
  // The row of the entry, or an invalid index (a search through the entries).
  QModelIndex IndexOfEntry(const CLV_PasswordData* entry) const;
  CLVRowData RowData(const QModelIndex& index) const;
  // The entry row of any row: itself or the entry row above its detail rows.
  QModelIndex EntryRowOf(const QModelIndex& index) const;
  // The detail rows under an entry row: their number (3 while expanded, else 0) and each one
  // (0 to 2); an invalid index for a detail row or a collapsed entry.
  int DetailRowCount(const QModelIndex& entryRow) const;
  QModelIndex DetailIndex(const QModelIndex& entryRow, int detail) const;

  // Detail rows of one entry or of all of them. Making them inserts three rows after the entry
  // row; discarding removes them. The "all" forms reset the model (the selection and the caret
  // go with it; the view restores them).
  bool HasDetailRows(int entryNumber) const;
  void CreateDetailRows(int entryNumber);
  void DiscardDetailRows(int entryNumber);
  void CreateAllDetailRows();
  void DiscardAllDetailRows();
  bool AllDetailRowsShown() const { return shown_ == Shown::kAll; }
  bool NoDetailRowsShown() const { return shown_ == Shown::kNone; }

  bool SecretsHidden() const;
  QString PrimaryText(const QModelIndex& index) const;
  // The secondary text, a shown password included. The caller wipes it (LVWipe) when done.
  QString SecondaryText(const QModelIndex& index) const;
  // Primary text, U+0001, secondary text, cut to 511 characters; the caller wipes it.
  QString RowText(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // Which entries show their detail rows.
  enum class Shown { kNone, kAll, kSome };
  struct Place {
    int entryNumber = -1;
    int detailKind = kLVDetailNone;
  };

  int RowCount() const;
  int FirstRowOf(int entryNumber) const;
  Place PlaceOf(int row) const;
  // The first rows of every entry written out (kSome), before one entry changes.
  void KeepFirstRows();
  // Back to arithmetic when no entry or every entry is expanded.
  void SettleShown();
  QString DetailValue(const CLV_PasswordData& entry, int detailKind) const;

  CLV_Document* document_ = nullptr;
  std::vector<CLV_PasswordData*> entries_;
  Shown shown_ = Shown::kNone;
  int expandedCount_ = 0;
  // While kSome: the first row of each entry, and after them the number of rows.
  std::vector<int> firstRows_;
  std::array<QString, kDetailRows> labels_;
};
