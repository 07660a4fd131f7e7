#pragma once
// The entry editor: one window per edited entry, a form over the entry's fields that belongs to
// the wallet's document like the wallet's own list, so the document knows it as one of its views.
// What the user types stays in the controls until OK puts it into the entry; Cancel, or No to the
// question when a changed editor closes, leaves the entry as it was. A new entry is owned by its
// editor and reaches the wallet only with OK. Whatever the fields held is wiped when they are
// emptied, on every way the editor closes.

#include <QPointer>
#include <QString>

#include "framework/CLVView.h"
#include "runtime/CLV_Object.h"
#include "wallet/CLV_PasswordData.h"

class CLVDigitColourer;
class CLVFrame;
class ClockvalewinDoc;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

class CLVEditEntryView : public CLVView {
  Q_OBJECT

 public:
  // Control ids of the editor's form.
  static constexpr int kTitle = 1007;
  static constexpr int kWebAddress = 1009;
  static constexpr int kUserNameLabel = 1010;
  static constexpr int kUserName = 1011;
  static constexpr int kPasswordLabel = 1012;
  static constexpr int kPassword = 1013;
  static constexpr int kMask = 1014;
  static constexpr int kConfirm = 1015;
  static constexpr int kCategory = 1017;
  static constexpr int kNotes = 1019;
  static constexpr int kGenerate = 1005;
  static constexpr int kUserNameMenu = 1020;
  static constexpr int kPasswordMenu = 1021;
  static constexpr int kKeepOnTop = 1142;
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  static constexpr int kDates = 1022;
  // The labels drawn on the darker face colour.
  static constexpr int kTitleCaption = 1006;
  static constexpr int kWebAddressCaption = 1008;
  static constexpr int kConfirmCaption = 1016;
  static constexpr int kCategoryCaption = 1018;
  // The label lists' items that mean "no own label".
  static constexpr int kNoUserNameLabel = 9;
  static constexpr int kNoPasswordLabel = 5;
  // What a close request says about where it comes from.
  static constexpr int kCloseFromCancel = 2;
  static constexpr int kCloseFromCloseBox = 0;
  static constexpr int kCloseFromWallet = -1;

  explicit CLVEditEntryView(QWidget* parent = nullptr);
  ~CLVEditEntryView() override;

  // Makes an editor window (the editor template's frame and view) on the wallet's document for
  // the entry and shows it. Detail kind: the field in front (0 title, 1 web address, 2 user
  // name, 3 password). The owner window, when given, stays disabled while the editor is open.
  static CLVEditEntryView* Open(ClockvalewinDoc& document, CLV_PasswordData* entry, bool isNew,
                                int detailKind, CLVFrame* owner);
  // The editor of the document that shows this entry, or null.
  static CLVEditEntryView* FindEditor(const ClockvalewinDoc& document, const CLV_PasswordData* entry);
  // Every editor of the document, in view order.
  static std::vector<CLVEditEntryView*> Editors(const ClockvalewinDoc& document);

  ClockvalewinDoc* GetWalletDocument() const;
  CLV_PasswordData* Entry() const { return entry_.Get(); }
  bool IsNew() const { return isNew_; }
  bool IsModified() const { return modified_; }
  bool RetryClose() const { return retryClose_; }
  void ClearRetryClose() { retryClose_ = false; }

  void OnInitialUpdate() override;
  // Puts the entry into the controls and remembers entry, new and owner window.
  void Fill(CLV_PasswordData* entry, bool isNew, int detailKind, CLVFrame* owner);
  // Whether the editor closed (or was emptied, for the close box). May ask the user.
  bool CloseRequest(int from);
  // Generate (button 1005): a new password in the password field, the old one kept in the
  // notes when `pwSaveOldOnGenerate` is set.
  void Generate();
  // Saves the controls into the entry; false (window stays open) when they cannot be saved.
  bool OnOK();
  // The wallet's categories changed: the category list is filled anew.
  void RefillCategories();
  // "*" when changed, the template's title, " - ", the entry's title.
  QString FrameTitle() const;

  // Called by the frame when it goes: nothing may stay in the fields, nor the entry held.
  void ReleaseEverything();
  // Whether one of the editor's own dialogs (or message boxes) is up; cancels it when asked.
  bool DialogUp(bool cancelIt) const;

  // The whole form, so that the window first opens large enough to show it unscrolled.
  QSize sizeHint() const override;

 signals:
  void ModifiedChanged(bool modified);

 private:
  void BuildForm();
  // Labels and the masking box stand on the face colour darkened by a tenth.
  void ApplyColours();
  // A field or list that takes the focus is scrolled into view together with its label.
  void ScrollIntoView(QWidget* field);
  // Commands, menus and the field buttons (CLVEditEntryViewCommands.cpp).
  void RegisterCommands();
  void BuildMenus();
  void OnLink(bool userName);
  void InsertCharacter(bool userName, char16_t character);
  // The text field that last had the focus, when it still has it.
  QWidget* FocusedField() const;
  void OnEditCommand(uint32_t id);
  // Runs the action on a temporary entry of the wallet filled from the controls as OK would
  // fill the real one (without renaming references, stamping dates or recording an access).
  template <class Action>
  void WithShownEntry(Action&& action);
  void ConnectChanges();
  void SetModified(bool modified);
  void ApplyMask();
  void OnCategoryChosen(int index);
  void SelectLabel(QComboBox& list, const CLV_String& label, int defaultItem);
  void ShowDates();
  // Reads the controls into the entry; saving also checks the confirmation, renames references
  // to the old title and stamps the dates. False when the controls cannot be saved.
  bool ReadControlsInto(CLV_PasswordData& entry, bool saving);
  void EmptyControls();
  void EnableOwner();
  void CloseFrame();

  CLV_Ref<CLV_PasswordData> entry_;
  bool isNew_ = false;
  bool modified_ = false;
  bool filling_ = false;
  bool modalRunning_ = false;
  bool retryClose_ = false;
  bool maskAtOpen_ = true;
  int previousCategory_ = 0;
  QPointer<CLVFrame> owner_;
  QPointer<QWidget> currentField_;
  QMetaObject::Connection focusWatch_;
  bool menusBuilt_ = false;

  QScrollArea* scroll_ = nullptr;
  QWidget* form_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* webAddress_ = nullptr;
  QComboBox* userNameLabel_ = nullptr;
  QLineEdit* userName_ = nullptr;
  QComboBox* passwordLabel_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* mask_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  QComboBox* category_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  QPushButton* generate_ = nullptr;
  QToolButton* userNameMenu_ = nullptr;
  QToolButton* passwordMenu_ = nullptr;
  QCheckBox* keepOnTop_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* dates_ = nullptr;
  CLVDigitColourer* passwordColours_ = nullptr;
};
