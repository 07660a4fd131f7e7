#pragma once
// The rows of a wallet window's entry list, over the wallet's shown entries. Each top-level row
// is one shown entry; its three detail rows (web address, user name, password) exist only while
// the row is expanded: the view makes them once it has expanded the row (CreateDetailRows) and
// discards them when it collapses it. The model never makes them of its own accord (it offers
// nothing to fetch), so no other reader of the model opens an entry's rows. Nothing of
// an entry is copied into the model: row texts are produced when the view asks for them, so a
// rebuild over 100,000 entries costs one pointer per row.
//
// The model keeps the list of entry pointers taken at the last rebuild (it does not own them);
// the wallet's shown list may change under it only between a change and the rebuild or row
// removal that the window makes right after.

#include <QAbstractItemModel>
#include <QString>
#include <array>
#include <deque>
#include <memory>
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

  // One top-level row per entry of the wallet's shown list, in its order; every row collapsed.
  void Rebuild();
  // Removes the row of the entry (after the entry left the wallet); false when it has none.
  bool RemoveEntryRow(const CLV_PasswordData* entry);

  int EntryCount() const { return static_cast<int>(rows_.size()); }
  CLV_PasswordData* EntryAt(int row) const;
  QModelIndex EntryIndex(int row) const { return index(row, 0); }
  // The row of the entry, or an invalid index (a search through the rows).
  QModelIndex IndexOfEntry(const CLV_PasswordData* entry) const;
  CLVRowData RowData(const QModelIndex& index) const;
  // The entry row of any row: itself or its parent.
  QModelIndex EntryRowOf(const QModelIndex& index) const;

  // Detail rows of one entry row or of all of them. Making them inserts three rows under the
  // entry; discarding removes them. The "all" forms change the structure in one step; discarding
  // all of them resets the model (the selection and the caret go with it).
  bool HasDetailRows(int row) const;
  void CreateDetailRows(int row);
  void DiscardDetailRows(int row);
  void CreateAllDetailRows();
  void DiscardAllDetailRows();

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
  // Where a detail row's parent is; the detail rows' indexes point at it, so that they follow
  // their entry row when rows above it are removed. Made on the row's first expansion in the
  // model's pool and kept there until the next reset (an index the view still holds never points
  // at freed memory, also after its row was removed); `shown` says whether the detail rows exist
  // now.
  struct DetailRows {
    int row = 0;
    bool shown = false;
  };
  struct Row {
    CLV_PasswordData* entry = nullptr;
    DetailRows* details = nullptr;  // in detailPool_
  };

  DetailRows& DetailsOf(int row);

  const Row* RowOf(const QModelIndex& index) const;
  QString DetailValue(const CLV_PasswordData& entry, int detailKind) const;

  CLV_Document* document_ = nullptr;
  std::vector<Row> rows_;
  // Every row's record, made in place (Expand All makes one per row: no allocation of its own
  // for each); a deque never moves what it holds when it grows.
  std::deque<DetailRows> detailPool_;
  std::array<QString, kDetailRows> labels_;
};
