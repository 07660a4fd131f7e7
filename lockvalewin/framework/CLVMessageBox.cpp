/*
 * Builds a modal QMessageBox from flag bits and maps its answer back to the ID* numbers callers
 * compare against. The low four bits pick the button set and the next four pick the icon. The
 * id-based form only looks up its two strings and forwards them.
 */
#include "framework/CLVMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"

int LVMessageBox(const QString& text, const QString& caption, uint32_t flags, QWidget* parent) {
  QMessageBox box(parent != nullptr ? parent : QApplication::activeWindow());
  // The caption falls back to the application title string, then to a fixed name when the bundle
  // has neither, so the box never shows an empty title.
  QString title = caption.isEmpty() ? CLVStrings::Get(AFX_IDS_APP_TITLE) : caption;
  if (title.isEmpty()) title = QStringLiteral("Lockvale");
  box.setWindowTitle(title);
  // Messages carry file names, entry titles and servers' answers: never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  // Only bits 0x10 to 0xF0 choose the icon, and any other value there leaves the box without one;
  // for example, flags 0x24 is MB_ICONQUESTION with MB_YESNO.
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  // With flags 0x24 the buttons are 4, giving Yes and No with IDNO as the escape answer; unknown
  // button values such as 2 fall to the Ok-only default.
  const uint32_t buttons = flags & 0xF;
  int escapeAnswer = IDCANCEL;
  switch (buttons) {
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case MB_YESNOCANCEL:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      escapeAnswer = IDNO;
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      escapeAnswer = IDOK;
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Cancel:
      return IDCANCEL;
    default:
      // A result that is none of the four buttons maps to escapeAnswer: Cancel, or No for a Yes/No
      // box, or Ok for an Ok-only box.
      return escapeAnswer;
  }
}

int LVMessageBoxIds(uint32_t textId, uint32_t captionId, uint32_t flags, QWidget* parent) {
  // A captionId of 0 passes an empty caption, which LVMessageBox replaces with the application
  // title.
  return LVMessageBox(CLVStrings::Get(textId), captionId == 0 ? QString() : CLVStrings::Get(captionId), flags,
                      parent);
}
