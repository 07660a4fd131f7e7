#include "ui/CLVEditEntryView.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>

#include "framework/CLVCommandIds.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "ui/CEditEntryFrame.h"
#include "ui/CLVDigitColourer.h"
#include "ui/CNewCategory.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVEditorStringIds.h"
#include "ui/LVGuarded.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"

namespace {

// Guards against a close request arriving while another one runs (its question is up).
bool closingAnEditor = false;

constexpr char16_t kBullet = u'\u2022';

QLineEdit* MakeField(int id) {
  auto* field = new QLineEdit;
  field->setObjectName(QString::number(id));
  return field;
}

QLabel* MakeLabel(const QString& text, QWidget* buddy, int id = 0) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  if (id != 0) label->setObjectName(QString::number(id));
  return label;
}

// The 3-D face colour with red, green and blue each reduced by a tenth.
QColor DarkerFace(const QPalette& palette) {
  const QColor face = palette.color(QPalette::Button);
  return QColor(face.red() - face.red() / 10, face.green() - face.green() / 10,
                face.blue() - face.blue() / 10);
}

// The core's text of a single-line field: a line break (which a paste or the program may have
// put there) becomes a space. The field's own buffer is only read; the copy made here is wiped.
CLV_String SingleLineText(const QLineEdit& field) {
  QString shared = field.text();
  std::u16string text(reinterpret_cast<const char16_t*>(shared.utf16()), static_cast<size_t>(shared.size()));
  LVWipe(shared);
  for (char16_t& c : text) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  const CStringSecure secure(text);
  LVSecureZero(text.data(), text.size() * sizeof(char16_t));
  return LVCoreString(secure);
}

// Notes are stored with the line breaks the editor writes (CR LF); the control shows them as
// plain line ends.
CLV_String StoredNotes(const QPlainTextEdit& notes) {
  QString text = notes.toPlainText();
  QString stored;
  stored.reserve(text.size() + text.count(u'\n'));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\n' && (i == 0 || text[i - 1] != u'\r')) stored.append(u'\r');
    stored.append(c);
  }
  CLV_String core = LVCoreString(stored);
  LVWipe(stored);
  LVWipe(text);
  return core;
}

QString ShownNotes(const CLV_String& notes) {
  QString text = LVQString(notes);
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  LVWipe(text);
  return shown;
}

QString ShortDate(uint32_t seconds) {
  if (seconds == 0) return QString();
  const QDateTime time =
      QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds) + CLV_PasswordData::kUnixEpochShift);
  return QLocale().toString(time.toLocalTime().date(), QLocale::ShortFormat);
}

}  // namespace

CLVEditEntryView::CLVEditEntryView(QWidget* parent) : CLVView(parent) {
  BuildForm();
  ConnectChanges();
  RegisterCommands();
}

CLVEditEntryView::~CLVEditEntryView() {
  // The base class's destructor moves the focus away from the fields; by then this is no longer
  // an editor, so it must not hear of it.
  disconnect(focusWatch_);
  ReleaseEverything();
}

void CLVEditEntryView::BuildForm() {
  title_ = MakeField(kTitle);
  webAddress_ = MakeField(kWebAddress);
  userName_ = MakeField(kUserName);
  password_ = MakeField(kPassword);
  confirm_ = MakeField(kConfirm);
  // Masked characters are bullets, whatever the style would draw.
  for (QLineEdit* field : {password_, confirm_}) {
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(int{kBullet}));
  }
  passwordColours_ = new CLVDigitColourer(*password_);
  userNameLabel_ = new QComboBox;
  userNameLabel_->setObjectName(QString::number(kUserNameLabel));
  passwordLabel_ = new QComboBox;
  passwordLabel_->setObjectName(QString::number(kPasswordLabel));
  category_ = new QComboBox;
  category_->setObjectName(QString::number(kCategory));
  mask_ = new QCheckBox(LVString(IDS_EDITOR_MASK));
  mask_->setObjectName(QString::number(kMask));
  notes_ = new QPlainTextEdit;
  notes_->setObjectName(QString::number(kNotes));
  notes_->setTabChangesFocus(true);
  generate_ = new QPushButton(LVString(IDS_EDITOR_GENERATE));
  generate_->setObjectName(QString::number(kGenerate));
  userNameMenu_ = new QToolButton;
  userNameMenu_->setObjectName(QString::number(kUserNameMenu));
  passwordMenu_ = new QToolButton;
  passwordMenu_->setObjectName(QString::number(kPasswordMenu));
  for (QToolButton* button : {userNameMenu_, passwordMenu_}) {
    button->setText(QStringLiteral("\u25BE"));
    button->setPopupMode(QToolButton::InstantPopup);
  }
  keepOnTop_ = new QCheckBox(LVString(IDS_EDITOR_KEEP_ON_TOP));
  keepOnTop_->setObjectName(QString::number(kKeepOnTop));
  ok_ = new QPushButton(LVString(IDS_EDITOR_OK));
  ok_->setObjectName(QString::number(kOk));
  ok_->setDefault(true);
  cancel_ = new QPushButton(LVString(IDS_EDITOR_CANCEL));
  cancel_->setObjectName(QString::number(kCancel));
  dates_ = new QLabel;
  dates_->setObjectName(QString::number(kDates));

  // The form scrolls when the window is smaller than the form.
  form_ = new QWidget;
  auto* grid = new QGridLayout(form_);
  grid_ = grid;
  int row = 0;
  grid->addWidget(MakeLabel(LVString(IDS_EDITOR_TITLE_LABEL), title_, kTitleCaption), row, 0);
  grid->addWidget(title_, row++, 1, 1, 2);
  grid->addWidget(MakeLabel(LVString(IDS_LABEL_WEB_ADDRESS), webAddress_, kWebAddressCaption), row, 0);
  grid->addWidget(webAddress_, row++, 1, 1, 2);
  grid->addWidget(userNameLabel_, row, 0);
  grid->addWidget(userName_, row, 1);
  grid->addWidget(userNameMenu_, row++, 2);
  grid->addWidget(passwordLabel_, row, 0);
  grid->addWidget(password_, row, 1);
  grid->addWidget(passwordMenu_, row++, 2);
  auto* maskRow = new QHBoxLayout;
  maskRow->addWidget(mask_);
  maskRow->addStretch();
  maskRow->addWidget(generate_);
  grid->addLayout(maskRow, row++, 1, 1, 2);
  grid->addWidget(MakeLabel(LVString(IDS_EDITOR_CONFIRM_LABEL), confirm_, kConfirmCaption), row, 0);
  grid->addWidget(confirm_, row++, 1, 1, 2);
  grid->addWidget(MakeLabel(LVString(IDS_EDITOR_CATEGORY_LABEL), category_, kCategoryCaption), row, 0);
  grid->addWidget(category_, row++, 1, 1, 2);
  grid->addWidget(MakeLabel(LVString(IDS_EDITOR_NOTES_LABEL), notes_), row, 0, Qt::AlignTop);
  grid->addWidget(notes_, row, 1, 1, 2);
  grid->setRowStretch(row++, 1);
  grid->addWidget(dates_, row++, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(keepOnTop_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  grid->addLayout(buttons, row, 0, 1, 3);

  scroll_ = new QScrollArea;
  scroll_->setWidget(form_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);
  ApplyColours();
}

void CLVEditEntryView::ApplyColours() {
  const QColor background = DarkerFace(palette());
  QList<QWidget*> onDarkerFace{mask_};
  for (int id : {kTitleCaption, kWebAddressCaption, kConfirmCaption, kCategoryCaption}) {
    if (auto* label = form_->findChild<QLabel*>(QString::number(id))) onDarkerFace.append(label);
  }
  for (QWidget* widget : onDarkerFace) {
    // The text keeps the window-text colour whatever the style would choose for a check box.
    QPalette colours = widget->palette();
    colours.setColor(widget->backgroundRole(), background);
    colours.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    widget->setPalette(colours);
    widget->setAutoFillBackground(true);
  }
}

QSize CLVEditEntryView::sizeHint() const {
  const int frame = 2 * scroll_->frameWidth();
  return form_->sizeHint() + QSize(frame, frame);
}

void CLVEditEntryView::ScrollIntoView(QWidget* field) {
  if (field == nullptr || !form_->isAncestorOf(field)) return;
  // The label of a field is whatever stands in the first column of its row.
  QWidget* label = nullptr;
  if (const int index = grid_->indexOf(field); index >= 0) {
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid_->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    if (QLayoutItem* first = grid_->itemAtPosition(row, 0)) label = first->widget();
  }
  // Both, when they fit; else the top left of the pair (where the label reads) wins.
  QRect pair(field->mapTo(form_, QPoint(0, 0)), field->size());
  if (label != nullptr) pair |= QRect(label->mapTo(form_, QPoint(0, 0)), label->size());
  // After pending layout work (a resize may be about to add scroll bars), and with the edges
  // outside the pair (the scroll area counts the bottom and right coordinates as outside).
  QTimer::singleShot(0, this, [this, pair] {
    scroll_->ensureVisible(pair.right() + 1, pair.bottom() + 1, 0, 0);
    scroll_->ensureVisible(pair.left(), pair.top(), 0, 0);
  });
}

void CLVEditEntryView::ConnectChanges() {
  for (QLineEdit* field : {title_, webAddress_, userName_, password_, confirm_}) {
    connect(field, &QLineEdit::textChanged, this, [this] {
      if (!filling_) SetModified(true);
    });
  }
  connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) SetModified(true);
  });
  for (QComboBox* list : {userNameLabel_, passwordLabel_}) {
    connect(list, &QComboBox::currentIndexChanged, this, [this] {
      if (!filling_) SetModified(true);
    });
  }
  connect(category_, &QComboBox::activated, this, [this](int index) { OnCategoryChosen(index); });
  connect(mask_, &QCheckBox::toggled, this, [this] { ApplyMask(); });
  connect(keepOnTop_, &QCheckBox::toggled, this, [this](bool onTop) {
    CLVFrame* frame = GetParentFrame();
    if (frame == nullptr) return;
    const bool visible = frame->isVisible();
    frame->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window's flags hides it.
    if (visible) frame->show();
  });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { CloseRequest(kCloseFromCancel); });
}

// --- Opening --------------------------------------------------------------------------------------

CLVEditEntryView* CLVEditEntryView::Open(ClockvalewinDoc& document, CLV_PasswordData* entry, bool isNew,
                                         int detailKind, CLVFrame* owner) {
  CLVMultiDocTemplate* editorTemplate = nullptr;
  if (ClockvalewinApp* app = ClockvalewinApp::Get()) {
    for (const auto& docTemplate : app->Templates()) {
      if (docTemplate->ResourceId() == IDR_ENTRYTYPE) editorTemplate = docTemplate.get();
    }
  }
  // The template makes the frame and its view as for any document; without the application
  // (a window tested alone) they are made here the same way.
  CLVFrame* frame = nullptr;
  if (editorTemplate != nullptr) {
    frame = editorTemplate->CreateNewFrame(&document);
  } else {
    frame = new CEditEntryFrame;
    frame->LoadFrame(nullptr, &document, new CLVEditEntryView);
  }
  auto* view = frame != nullptr ? qobject_cast<CLVEditEntryView*>(frame->GetActiveView()) : nullptr;
  if (view == nullptr) {
    if (frame != nullptr) frame->DestroyWindow();
    return nullptr;
  }
  view->Fill(entry, isNew, detailKind, owner);
  frame->InitialUpdateFrame(&document, true);
  return view;
}

std::vector<CLVEditEntryView*> CLVEditEntryView::Editors(const ClockvalewinDoc& document) {
  std::vector<CLVEditEntryView*> editors;
  for (CLVView* view : document.Views()) {
    if (auto* editor = qobject_cast<CLVEditEntryView*>(view)) editors.push_back(editor);
  }
  return editors;
}

CLVEditEntryView* CLVEditEntryView::FindEditor(const ClockvalewinDoc& document,
                                               const CLV_PasswordData* entry) {
  for (CLVEditEntryView* editor : Editors(document)) {
    if (editor->Entry() == entry) return editor;
  }
  return nullptr;
}

ClockvalewinDoc* CLVEditEntryView::GetWalletDocument() const {
  return qobject_cast<ClockvalewinDoc*>(GetDocument());
}

void CLVEditEntryView::Fill(CLV_PasswordData* entry, bool isNew, int detailKind, CLVFrame* owner) {
  entry_.Reset(entry);
  isNew_ = isNew;
  owner_ = owner;
  filling_ = true;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  mask_->setChecked(app == nullptr || app->Settings().confirmPW);
  maskAtOpen_ = mask_->isChecked();
  for (QComboBox* list : {userNameLabel_, passwordLabel_}) {
    list->clear();
    for (uint32_t id = IDS_EDITOR_LABEL_FIRST; id <= IDS_EDITOR_LABEL_LAST; ++id) list->addItem(LVString(id));
  }
  if (entry != nullptr) {
    QString text = LVQString(entry->Title());
    title_->setText(text);
    text = LVQString(entry->URL());
    webAddress_->setText(text);
    text = LVQString(entry->UserName());
    userName_->setText(text);
    LVWipe(text);
    text = LVQString(entry->Password());
    password_->setText(text);
    if (mask_->isChecked()) confirm_->setText(text);
    LVWipe(text);
    text = ShownNotes(entry->Notes());
    notes_->setPlainText(text);
    LVWipe(text);
    SelectLabel(*userNameLabel_, entry->UserNameLabel(), kNoUserNameLabel);
    SelectLabel(*passwordLabel_, entry->PasswordLabel(), kNoPasswordLabel);
  }
  RefillCategories();
  ShowDates();
  ApplyMask();
  filling_ = false;
  QLineEdit* focusField = title_;
  if (detailKind == 1) focusField = webAddress_;
  if (detailKind == 2) focusField = userName_;
  if (detailKind == 3) focusField = password_;
  setFocusProxy(focusField);
  focusField->setFocus();
  if (owner_) owner_->setEnabled(false);
  SetModified(false);
}

void CLVEditEntryView::OnInitialUpdate() {
  BuildMenus();
  ClockvalewinApp* app = ClockvalewinApp::Get();
  passwordColours_->SetEnabled(app != nullptr && app->Settings().pwColorDigits);
  keepOnTop_->setChecked(true);
  // The form has just been filled; nothing the filling caused counts as the user's change.
  SetModified(false);
}

void CLVEditEntryView::SelectLabel(QComboBox& list, const CLV_String& label, int defaultItem) {
  if (label.IsEmpty()) {
    list.setCurrentIndex(defaultItem);
    return;
  }
  const QString text = LVQString(label);
  const int found = list.findText(text, Qt::MatchStartsWith);
  if (found >= 0) {
    list.setCurrentIndex(found);
    return;
  }
  // A label that is none of the list's (written by another program) stays the entry's label.
  list.addItem(text);
  list.setCurrentIndex(list.count() - 1);
}

void CLVEditEntryView::RefillCategories() {
  const bool wasFilling = filling_;
  filling_ = true;
  const QString chosen = category_->currentIndex() > 0 && category_->currentIndex() < category_->count() - 1
                             ? category_->currentText()
                             : QString();
  const bool firstFill = category_->count() == 0;
  // The list shows the entry's category, unless the user has changed things in this editor:
  // then the choice made here stays.
  const bool keepChoice = !firstFill && modified_;
  category_->clear();
  category_->addItem(LVString(IDS_EDITOR_NO_CATEGORY));
  if (ClockvalewinDoc* document = GetWalletDocument(); document != nullptr && document->Wallet() != nullptr) {
    CLV_Categories& categories = document->Wallet()->Categories();
    Guarded([&] { categories.RebuildCategoryList(); });
    for (const CLV_String* name : categories.Names()) {
      if (!name->IsEmpty()) category_->addItem(LVQString(*name));
    }
  }
  category_->addItem(LVString(IDS_EDITOR_NEW_CATEGORY));
  const QString wanted = keepChoice ? chosen : entry_ ? LVQString(entry_->Category()) : QString();
  int index = -1;
  if (!wanted.isEmpty()) {
    for (int i = 1; i < category_->count() - 1 && index < 0; ++i) {
      if (category_->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) index = i;
    }
  }
  category_->setCurrentIndex(index < 0 ? 0 : index);
  previousCategory_ = category_->currentIndex();
  filling_ = wasFilling;
  if (!firstFill && !filling_) SetModified(true);
}

void CLVEditEntryView::OnCategoryChosen(int index) {
  if (index == category_->count() - 1) {
    modalRunning_ = true;
    CNewCategory dialog(this);
    const int answer = dialog.DoModal();
    modalRunning_ = false;
    const QString name = dialog.Name();
    if (answer != IDOK || name.isEmpty()) {
      category_->setCurrentIndex(previousCategory_);
      return;
    }
    int found = category_->findText(name, Qt::MatchStartsWith);
    if (found < 0 || found == category_->count() - 1) {
      category_->insertItem(category_->count() - 1, name);
      found = category_->findText(name, Qt::MatchStartsWith);
    }
    category_->setCurrentIndex(found);
  }
  previousCategory_ = category_->currentIndex();
  SetModified(true);
}

void CLVEditEntryView::ShowDates() {
  if (!entry_) {
    dates_->clear();
    return;
  }
  dates_->setText(
      LVString(IDS_EDITOR_DATES).arg(ShortDate(entry_->Modified()), ShortDate(entry_->Accessed())));
}

void CLVEditEntryView::ApplyMask() {
  const bool masked = mask_->isChecked();
  const QLineEdit::EchoMode mode = masked ? QLineEdit::Password : QLineEdit::Normal;
  password_->setEchoMode(mode);
  confirm_->setEchoMode(mode);
  passwordColours_->Recolour();
  confirm_->setEnabled(masked);
  confirm_->setVisible(masked);
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->buddy() == confirm_) label->setVisible(masked);
  }
}

// --- Modified ---------------------------------------------------------------------------------

void CLVEditEntryView::SetModified(bool modified) {
  const bool changed = modified_ != modified;
  modified_ = modified;
  ok_->setEnabled(modified);
  if (CLVFrame* frame = GetParentFrame()) frame->OnUpdateFrameTitle();
  if (changed) emit ModifiedChanged(modified);
}

QString CLVEditEntryView::FrameTitle() const {
  QString title = modified_ ? QStringLiteral("*") : QString();
  CLVFrame* frame = GetParentFrame();
  QString appTitle = frame != nullptr && frame->GetDocTemplate() != nullptr
                         ? frame->GetDocTemplate()->GetDocString(CLVMultiDocTemplate::kWindowTitle)
                         : QString();
  if (appTitle.isEmpty()) appTitle = LVString(IDR_ENTRYTYPE).section(u'\n', 0, 0);
  title += appTitle + QStringLiteral(" - ");
  if (entry_) title += LVQString(entry_->Title());
  return title;
}

// --- Saving -----------------------------------------------------------------------------------

bool CLVEditEntryView::ReadControlsInto(CLV_PasswordData& entry, bool saving) {
  if (saving && mask_->isChecked() && passwordLabel_->currentIndex() == kNoPasswordLabel) {
    const CStringSecure password = LVSecretFromField(*password_);
    const CStringSecure confirm = LVSecretFromField(*confirm_);
    if (password.Text() != confirm.Text()) {
      LVMessageBoxIds(IDS_PASSWORDS_DIFFER, IDS_MASTER_PASSWORD_CAPTION, MB_OK | MB_ICONERROR, this);
      return false;
    }
  }
  const CLV_String title = SingleLineText(*title_);
  // References to the old title follow the entry only when the change is saved. A new entry is
  // in no wallet yet: no reference can mean it, and one to an empty title ("[::]") means
  // another entry.
  if (saving && !isNew_ && !title.IsEqualBytes(entry.Title())) entry.RenameTitle(title, false);
  entry.SetField(kLVFieldTitle, title);
  entry.SetField(kLVFieldURL, SingleLineText(*webAddress_));
  entry.SetField(kLVFieldUserName, SingleLineText(*userName_));
  entry.SetField(kLVFieldPassword, SingleLineText(*password_));
  entry.SetField(kLVFieldNotes, StoredNotes(*notes_));
  const auto labelOf = [](const QComboBox& list, int none) {
    return list.currentIndex() == none || list.currentIndex() < 0 ? CLV_String()
                                                                  : LVCoreString(list.currentText());
  };
  entry.SetField(kLVFieldUserNameLabel, labelOf(*userNameLabel_, kNoUserNameLabel));
  entry.SetField(kLVFieldPasswordLabel, labelOf(*passwordLabel_, kNoPasswordLabel));
  const int category = category_->currentIndex();
  if (category >= 0 && category < category_->count() - 1) {
    entry.SetField(kLVFieldCategory, category == 0 ? CLV_String() : LVCoreString(category_->currentText()));
  }
  if (!saving) return true;
  entry.TouchModified();
  entry.TouchAccessed();
  EmptyControls();
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app != nullptr && mask_->isChecked() != maskAtOpen_) {
    const bool masked = mask_->isChecked();
    app->Settings().Change([masked](CAppSettings& settings) { settings.confirmPW = masked; });
  }
  return true;
}

bool CLVEditEntryView::OnOK() {
  ClockvalewinDoc* document = GetWalletDocument();
  if (!entry_ || document == nullptr || document->Wallet() == nullptr) return false;
  bool saved = false;
  Guarded([&] { saved = ReadControlsInto(*entry_, true); });
  if (!saved) return false;
  if (isNew_) {
    Guarded([&] { document->Wallet()->AddEntry(entry_.Get()); });
    isNew_ = false;
  }
  // The lists show the entry where its new values sort it.
  document->UpdateAllViews(this, kLVHintRebuild);
  document->SetModifiedFlag(true);
  modified_ = false;
  EnableOwner();
  CloseFrame();
  return true;
}

// --- Closing ----------------------------------------------------------------------------------

bool CLVEditEntryView::DialogUp(bool cancelIt) const {
  QWidget* modal = QApplication::activeModalWidget();
  CLVFrame* frame = GetParentFrame();
  if (modal == nullptr || frame == nullptr || modal == frame) return false;
  // Only a dialog opened over this editor counts; one of another window is not this editor's.
  bool ours = false;
  for (QWidget* parent = modal->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    if (parent == frame) ours = true;
  }
  if (!ours) return false;
  if (cancelIt) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
  return true;
}

bool CLVEditEntryView::CloseRequest(int from) {
  if (closingAnEditor) return false;
  // A dialog of the editor is up: it is cancelled and the editor stays with what was typed; the
  // close is tried again once the dialog is gone (the wallet window posts its close anew).
  if (modalRunning_ || DialogUp(false)) {
    DialogUp(true);
    retryClose_ = true;
    return false;
  }
  closingAnEditor = true;
  struct Reset {
    ~Reset() { closingAnEditor = false; }
  } reset;
  if (modified_) {
    if (CLVFrame* frame = GetParentFrame()) frame->ActivateFrame();
    const int answer = LVMessageBoxIds(IDS_EDITOR_SAVE_CHANGES, 0, MB_YESNOCANCEL | MB_ICONQUESTION, this);
    if (answer == IDYES) return OnOK();
    if (answer != IDNO) return false;
    EmptyControls();
    if (isNew_) entry_.Reset();
    EnableOwner();
    CloseFrame();
    return true;
  }
  EmptyControls();
  if (isNew_) entry_.Reset();
  EnableOwner();
  qDebug("ENTRY CANCEL - ID = %d", from);
  if (from != kCloseFromCloseBox) CloseFrame();
  return true;
}

void CLVEditEntryView::EmptyControls() {
  const bool wasFilling = filling_;
  filling_ = true;
  for (QLineEdit* field : {title_, webAddress_, userName_, password_, confirm_}) LVWipeField(*field);
  // The notes' document keeps its text in storage of its own, out of reach: it is emptied and
  // its undo history dropped, so nothing of it can be brought back into the control.
  notes_->clear();
  notes_->document()->clearUndoRedoStacks();
  userNameLabel_->clear();
  passwordLabel_->clear();
  filling_ = wasFilling;
}

void CLVEditEntryView::EnableOwner() {
  if (owner_) owner_->setEnabled(true);
}

void CLVEditEntryView::CloseFrame() {
  if (CLVFrame* frame = GetParentFrame()) frame->DestroyWindow();
}

void CLVEditEntryView::ReleaseEverything() {
  EmptyControls();
  EnableOwner();
  owner_ = nullptr;
  entry_.Reset();
}
