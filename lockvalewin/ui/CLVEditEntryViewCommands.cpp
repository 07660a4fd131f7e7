// The entry editor's commands: generating a password, linking a field to another entry and
// inserting the auto-type characters, copying and launching what the editor shows, the edit
// commands on the field with the focus, masking and keeping the window on top.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <optional>

#include "app/GeneratePassword.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMessageBox.h"
#include "framework/CLVStrings.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/CLVEditEntryView.h"
#include "ui/CLinkEntryDlg.h"
#include "ui/CPasswordListDlg.h"
#include "ui/ClipboardAndLaunch.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVCommands.h"
#include "ui/LVEditorCommands.h"
#include "ui/LVEditorStringIds.h"
#include "ui/LVGuarded.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"

namespace {

// Pairs a character with the two command ids that insert it, one for the user name's menu and one
// for the password's, so each table row gives one item in each field menu.
struct InsertItem {
  uint32_t userNameId;
  uint32_t passwordId;
  char16_t character;
};

// The menu items that insert a character, in menu order, with their ids beside the user name and
// beside the password.
constexpr InsertItem kInsertItems[] = {
    {ID_USER_NAME_PILCROW, ID_PASSWORD_PILCROW, u'\u00B6'},
    {ID_USER_NAME_SECTION, ID_PASSWORD_SECTION, u'\u00A7'},
    {ID_USER_NAME_INFINITY, ID_PASSWORD_INFINITY, u'\u221E'},
    {ID_USER_NAME_GUILLEMET, ID_PASSWORD_GUILLEMET, u'\u00AB'},
    {ID_USER_NAME_BULLET, ID_PASSWORD_BULLET, u'\u2022'},
};

}  // namespace

// Copy, launch and auto-type act on a throwaway entry filled from the controls, so they see what
// the form shows now, saved or not. Without a document or wallet the call does nothing. The result
// of ReadControlsInto is ignored, so the action runs even when the controls could not be saved.
template <class Action>
void CLVEditEntryView::WithShownEntry(Action&& action) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  // Not in the wallet: nothing of it is recorded, and it goes with this call.
  const CLV_Ref<CLV_PasswordData> shown(std::make_unique<CLV_PasswordData>(document->Wallet()));
  Guarded([&] {
    ReadControlsInto(*shown, false);
    action(*document, *shown);
  });
}

void CLVEditEntryView::RegisterCommands() {
  // The field's text goes through LVResolvedField, is put on the clipboard, and the local QString
  // is then wiped so the value does not stay in this copy.
  const auto copy = [this](bool userName) {
    WithShownEntry([userName](ClockvalewinDoc&, CLV_PasswordData& entry) {
      QString text = LVResolvedField(entry, userName);
      LVPutTextOnClipboard(text);
      LVWipe(text);
    });
  };
  OnCommand(ID_COPY_USER_NAME, [copy] { copy(true); });
  OnCommand(ID_COPY_PASSWORD, [copy] { copy(false); });
  OnCommand(ID_COPY_WEB_ADDRESS, [this] {
    WithShownEntry(
        [](ClockvalewinDoc&, CLV_PasswordData& entry) { LVPutTextOnClipboard(LVQString(entry.URL())); });
  });
  OnCommand(ID_LAUNCH_WEB_ADDRESS, [this] {
    WithShownEntry(
        [](ClockvalewinDoc& document, CLV_PasswordData& entry) { LVLaunchWebAddress(document, entry); });
  });
  // These commands are enabled at all times, whatever the fields hold, so copying an empty field
  // is allowed.
  const auto always = [](CLVCmdUI& ui) { ui.Enable(true); };
  for (uint32_t id : {ID_COPY_USER_NAME, ID_COPY_PASSWORD, ID_COPY_WEB_ADDRESS, ID_LAUNCH_WEB_ADDRESS})
    OnUpdateCommand(id, always);
  // Auto-type types the values shown, saved or not.
  OnCommand(ID_AUTO_TYPE, [this] {
    WithShownEntry(
        [](ClockvalewinDoc& document, CLV_PasswordData& entry) { CAutoTypeDlg::Open(document, entry); });
  });
  OnUpdateCommand(ID_AUTO_TYPE, [](CLVCmdUI& ui) { ui.Enable(kLVAutoTypeAvailable); });

  // The menu command and the check box share one state. The command flips the box, so the box's
  // own handling runs, and the update handler reads the box back, so the menu's check mark always
  // matches it.
  OnCommand(ID_EDITOR_HIDE_PASSWORD, [this] { mask_->setChecked(!mask_->isChecked()); });
  OnUpdateCommand(ID_EDITOR_HIDE_PASSWORD, [this](CLVCmdUI& ui) { ui.SetCheck(mask_->isChecked()); });
  OnCommand(ID_EDITOR_KEEP_ON_TOP, [this] { keepOnTop_->setChecked(!keepOnTop_->isChecked()); });
  OnUpdateCommand(ID_EDITOR_KEEP_ON_TOP, [this](CLVCmdUI& ui) { ui.SetCheck(keepOnTop_->isChecked()); });

  for (uint32_t id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDITOR_CLEAR, ID_EDIT_PASTE, ID_EDITOR_SELECT_ALL}) {
    OnCommand(id, [this, id] { OnEditCommand(id); });
  }
  // Cut, Copy and Clear are enabled only when the focused text field has a selection. When no text
  // field holds the focus, FocusedField gives null, neither cast matches, and they stay disabled.
  for (uint32_t id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDITOR_CLEAR}) {
    OnUpdateCommand(id, [this](CLVCmdUI& ui) {
      QWidget* field = FocusedField();
      bool selection = false;
      if (auto* line = qobject_cast<QLineEdit*>(field)) selection = line->hasSelectedText();
      if (auto* notes = qobject_cast<QPlainTextEdit*>(field)) selection = notes->textCursor().hasSelection();
      ui.Enable(selection);
    });
  }
  // Paste needs a text field with the focus and some text on the clipboard; an empty clipboard
  // disables it.
  OnUpdateCommand(ID_EDIT_PASTE, [this](CLVCmdUI& ui) {
    ui.Enable(FocusedField() != nullptr && !QGuiApplication::clipboard()->text().isEmpty());
  });
  OnUpdateCommand(ID_EDITOR_SELECT_ALL, [this](CLVCmdUI& ui) { ui.Enable(FocusedField() != nullptr); });

  OnCommand(ID_USER_NAME_LINK, [this] { OnLink(true); });
  OnCommand(ID_PASSWORD_LINK, [this] { OnLink(false); });
  // Each character is registered twice, once per field, and the captured character decides what
  // gets inserted.
  for (const InsertItem& item : kInsertItems) {
    OnCommand(item.userNameId, [this, c = item.character] { InsertCharacter(true, c); });
    OnCommand(item.passwordId, [this, c = item.character] { InsertCharacter(false, c); });
  }
  for (uint32_t id : {ID_USER_NAME_LINK, ID_PASSWORD_LINK}) OnUpdateCommand(id, always);
  for (const InsertItem& item : kInsertItems) {
    OnUpdateCommand(item.userNameId, always);
    OnUpdateCommand(item.passwordId, always);
  }

  // The editor is a window rather than a dialog, so the keys a dialog gives its buttons are given
  // here: Enter in a single-line field presses OK (when OK is offered), Esc and Ctrl+W close the
  // editor as Cancel does.
  for (QLineEdit* field : {title_, webAddress_, userName_, password_, confirm_}) {
    // Only the five single-line fields are connected, so Enter in the notes still makes a line
    // break. Enter is ignored while OK is disabled.
    connect(field, &QLineEdit::returnPressed, this, [this] {
      if (ok_->isEnabled()) ok_->click();
    });
  }
  auto* cancelKeys = new QAction(this);
  cancelKeys->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  // With a window context, the keys work wherever the focus sits inside the editor window,
  // including on lists and buttons.
  cancelKeys->setShortcutContext(Qt::WindowShortcut);
  connect(cancelKeys, &QAction::triggered, this, [this] { cancel_->click(); });
  addAction(cancelKeys);

  connect(generate_, &QPushButton::clicked, this, [this] { Generate(); });
  // The text field that takes the focus becomes the one the edit commands act on, and whatever
  // takes the focus is scrolled into view.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Only the six text fields can become currentField_. Focus on a list or button leaves the last
    // text field recorded, but FocusedField then gives null because that field no longer has the
    // focus.
    for (QWidget* field :
         {static_cast<QWidget*>(title_), static_cast<QWidget*>(webAddress_), static_cast<QWidget*>(userName_),
          static_cast<QWidget*>(password_), static_cast<QWidget*>(confirm_), static_cast<QWidget*>(notes_)}) {
      if (now == field) currentField_ = field;
    }
    ScrollIntoView(now);
  });
}

void CLVEditEntryView::BuildMenus() {
  CLVFrame* frame = GetParentFrame();
  // The flag is set only once a frame exists, so the menus are added at most once per view. A call
  // made before the view has a frame builds nothing and can be repeated later.
  if (frame == nullptr || menusBuilt_) return;
  menusBuilt_ = true;
  QMenu* entryMenu = frame->AddMenu(LVString(IDS_EDITOR_MENU_ENTRY));
  entryMenu->addAction(frame->Action(ID_COPY_USER_NAME, LVString(IDS_MENU_COPY_USER_NAME)));
  entryMenu->addAction(frame->Action(ID_COPY_PASSWORD, LVString(IDS_MENU_COPY_PASSWORD)));
  entryMenu->addAction(frame->Action(ID_COPY_WEB_ADDRESS, LVString(IDS_MENU_COPY_WEB_ADDRESS)));
  entryMenu->addAction(frame->Action(ID_LAUNCH_WEB_ADDRESS, LVString(IDS_MENU_LAUNCH)));
  if (kLVAutoTypeAvailable) entryMenu->addAction(frame->Action(ID_AUTO_TYPE, LVString(IDS_MENU_AUTO_TYPE)));
  entryMenu->addSeparator();
  entryMenu->addAction(frame->Action(ID_EDITOR_HIDE_PASSWORD, LVString(IDS_EDITOR_MENU_HIDE_PASSWORD)));
  entryMenu->addAction(frame->Action(ID_EDITOR_KEEP_ON_TOP, LVString(IDS_EDITOR_KEEP_ON_TOP)));
  QMenu* editMenu = frame->AddMenu(LVString(IDS_MENU_EDIT));
  editMenu->addAction(frame->Action(ID_EDIT_CUT, LVString(IDS_MENU_CUT)));
  editMenu->addAction(frame->Action(ID_EDIT_COPY, LVString(IDS_MENU_COPY)));
  editMenu->addAction(frame->Action(ID_EDIT_PASTE, LVString(IDS_MENU_PASTE)));
  editMenu->addAction(frame->Action(ID_EDITOR_CLEAR, LVString(IDS_EDITOR_MENU_CLEAR)));
  editMenu->addSeparator();
  editMenu->addAction(frame->Action(ID_EDITOR_SELECT_ALL, LVString(IDS_MENU_SELECT_ALL)));

  const auto fieldMenu = [this, frame](QToolButton* button, uint32_t linkId, bool userName) {
    auto* menu = new QMenu(button);
    menu->addAction(frame->Action(linkId, LVString(IDS_EDITOR_MENU_LINK)));
    menu->addSeparator();
    // Item texts are taken from consecutive string ids counted up from the pilcrow's, in
    // kInsertItems order. Reordering the table therefore also changes which text each item shows.
    uint32_t text = IDS_EDITOR_MENU_PILCROW;
    for (const InsertItem& item : kInsertItems) {
      menu->addAction(frame->Action(userName ? item.userNameId : item.passwordId, LVString(text++)));
    }
    // Refreshing the command states as the drop-down opens keeps its enabled items current.
    connect(menu, &QMenu::aboutToShow, frame, &CLVFrame::UpdateCommandUI);
    button->setMenu(menu);
  };
  fieldMenu(userNameMenu_, ID_USER_NAME_LINK, true);
  fieldMenu(passwordMenu_, ID_PASSWORD_LINK, false);
}

QWidget* CLVEditEntryView::FocusedField() const {
  // Returns the recorded field only while it still holds the focus. A destroyed field reads as
  // null through the QPointer.
  return currentField_ && currentField_->hasFocus() ? currentField_.data() : nullptr;
}

void CLVEditEntryView::OnEditCommand(uint32_t id) {
  QWidget* field = FocusedField();
  if (auto* line = qobject_cast<QLineEdit*>(field)) {
    if (id == ID_EDIT_CUT) line->cut();
    if (id == ID_EDIT_COPY) line->copy();
    // Clear is enabled only with a selection, so del() here removes the selected text.
    if (id == ID_EDITOR_CLEAR) line->del();
    if (id == ID_EDIT_PASTE) line->paste();
    if (id == ID_EDITOR_SELECT_ALL) line->selectAll();
  } else if (auto* notes = qobject_cast<QPlainTextEdit*>(field)) {
    if (id == ID_EDIT_CUT) notes->cut();
    if (id == ID_EDIT_COPY) notes->copy();
    // textCursor() returns a copy, but its removeSelectedText edits the shared document, so the
    // selection is removed from the notes.
    if (id == ID_EDITOR_CLEAR) notes->textCursor().removeSelectedText();
    if (id == ID_EDIT_PASTE) notes->paste();
    if (id == ID_EDITOR_SELECT_ALL) notes->selectAll();
  }
}

void CLVEditEntryView::Generate() {
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app == nullptr) return;
  const CAppSettings& settings = app->Settings();
  // Secure holder for the new password; it is wiped as soon as its text has been copied into the
  // field.
  CStringSecure generated;
  if (settings.pwShowSamples) {
    // The user picks one of the samples. OK without a pick gives an empty choice; taking that as
    // the new password would silently throw the current one away, so it changes nothing.
    std::optional<CStringSecure> chosen;
    // modalRunning_ is true exactly while the sample dialog runs. A pick that fails or throws
    // leaves the password as it was.
    modalRunning_ = true;
    const bool ran = Guarded([&] { chosen = CPasswordListDlg::ChooseForEditor(settings, this); });
    modalRunning_ = false;
    if (!ran || !chosen.has_value() || chosen->Text().empty()) return;
    generated = std::move(*chosen);
  } else {
    // Only a non-empty password asks for confirmation before being replaced; an empty field gets a
    // new one without a question.
    if (!password_->text().isEmpty()) {
      modalRunning_ = true;
      const int answer = LVMessageBoxIds(IDS_EDITOR_REPLACE_PASSWORD, IDS_DELETE_CAPTION,
                                         MB_OKCANCEL | MB_ICONWARNING, this);
      modalRunning_ = false;
      if (answer != IDOK) return;
    }
    if (!Guarded([&] { generated = GeneratePassword(settings); })) return;
  }
  QString previous = password_->text();
  // The secure text is UTF-16 code units, copied here one for one.
  QString text = QString::fromUtf16(generated.Text().data(), static_cast<qsizetype>(generated.Text().size()));
  generated.Wipe();
  password_->setText(text);
  // With masking on, the confirmation gets the same text so the two match. With masking off, the
  // confirmation field is wiped empty.
  if (mask_->isChecked()) {
    confirm_->setText(text);
  } else {
    LVWipeField(*confirm_);
  }
  LVWipe(text);
  // The replaced password is kept on a line of its own at the end of the notes (stored with the
  // editor's CR LF line break); an empty one leaves nothing to keep.
  if (settings.pwSaveOldOnGenerate && !previous.isEmpty()) {
    QString notes = notes_->toPlainText();
    // Example: notes "pin 12" and previous "abc" give "pin 12\nabc". Empty notes give just "abc",
    // with no leading break.
    if (!notes.isEmpty()) notes += u'\n';
    notes += previous;
    notes_->setPlainText(notes);
    LVWipe(notes);
  }
  LVWipe(previous);
  // Marked as changed because the fields differ from the entry until OK saves them.
  SetModified(true);
}

void CLVEditEntryView::OnLink(bool userName) {
  ClockvalewinDoc* document = GetWalletDocument();
  if (document == nullptr || document->Wallet() == nullptr) return;
  // The dialog is given the wallet and the edited entry; a Cancel or no selection leaves both
  // fields untouched.
  CLinkEntryDlg dialog(*document->Wallet(), entry_.Get(), this);
  modalRunning_ = true;
  const int answer = dialog.DoModal();
  modalRunning_ = false;
  CLV_PasswordData* linked = dialog.SelectedEntry();
  if (answer != IDOK || linked == nullptr) return;
  // The linked entry's title is wrapped as a reference: a title "Bank" gives "[:Bank:]". It
  // replaces the whole field.
  const QString reference = QStringLiteral("[:%1:]").arg(LVQString(linked->Title()));
  if (userName) {
    userName_->setText(reference);
    return;
  }
  password_->setText(reference);
  // As with Generate, the confirmation follows the password only while masking is on.
  if (mask_->isChecked()) confirm_->setText(reference);
}

void CLVEditEntryView::InsertCharacter(bool userName, char16_t character) {
  // One UTF-16 unit. QLineEdit::insert puts it at the cursor and replaces any selected text.
  const QString text(QChar{character});
  if (userName) {
    userName_->insert(text);
    return;
  }
  password_->insert(text);
  if (mask_->isChecked()) confirm_->insert(text);
}
