#include "ui/CLVToolbarSearchControl.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "framework/CLVStrings.h"

namespace {

constexpr uint32_t kImageSearchMenu = 336;
constexpr uint32_t kImageClear = 337;
constexpr char kPlaceholder[] = "Find Entries";

// A magnifier for the menu's icon area while the resource bundle has no image for it.
QIcon DrawnMagnifier() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(96, 96, 96), 2));
  p.drawEllipse(QRectF(2, 2, 7.5, 7.5));
  p.drawLine(QPointF(9.5, 9.5), QPointF(11.5, 11.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(96, 96, 96));
  p.drawPolygon(QPolygonF({QPointF(10, 12.5), QPointF(16, 12.5), QPointF(13, 16)}));
  return QIcon(pixmap);
}

QToolButton* ButtonOf(const QAction* action) {
  if (action == nullptr) return nullptr;
  for (QObject* object : action->associatedObjects()) {
    if (auto* button = qobject_cast<QToolButton*>(object)) return button;
  }
  return nullptr;
}

}  // namespace

CLVToolBarEditCtrl::CLVToolBarEditCtrl(QWidget* parent) : QLineEdit(parent) {
  QIcon menuIcon = CLVStrings::Icon(kImageSearchMenu);
  if (menuIcon.isNull()) menuIcon = DrawnMagnifier();
  QIcon clearIcon = CLVStrings::Icon(kImageClear);
  if (clearIcon.isNull()) clearIcon = style()->standardIcon(QStyle::SP_LineEditClearButton);

  menuAction_ = new QAction(menuIcon, QString(), this);
  clearAction_ = new QAction(clearIcon, QString(), this);
  addAction(menuAction_, QLineEdit::LeadingPosition);
  addAction(clearAction_, QLineEdit::TrailingPosition);
  // Hidden only once added: the side button is made visible when its action is added.
  clearAction_->setVisible(false);

  connect(menuAction_, &QAction::triggered, this, &CLVToolBarEditCtrl::MenuRequested);
  connect(clearAction_, &QAction::triggered, this, &CLVToolBarEditCtrl::ClearByUser);
  // The clear button is drawn and works only while there is something to clear, whoever
  // changed the text.
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& text) { clearAction_->setVisible(!text.isEmpty()); });
  // textEdited is the line edit's own report of a change made through the keyboard, the mouse
  // or the clipboard; the program's setText never raises it.
  connect(this, &QLineEdit::textEdited, this, &CLVToolBarEditCtrl::UserTextChanged);
}

QToolButton* CLVToolBarEditCtrl::MenuButton() const {
  return ButtonOf(menuAction_);
}

QToolButton* CLVToolBarEditCtrl::ClearButton() const {
  return ButtonOf(clearAction_);
}

void CLVToolBarEditCtrl::SetProgramText(const QString& text) {
  setText(text);
}

void CLVToolBarEditCtrl::ClearByUser() {
  if (text().isEmpty()) return;
  clear();
  emit UserTextChanged(QString());
}

bool CLVToolBarEditCtrl::IsMenuKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  return modifiers == Qt::AltModifier && (event.key() == Qt::Key_Down || event.key() == Qt::Key_Right);
}

bool CLVToolBarEditCtrl::event(QEvent* event) {
  // The keys that open the menu belong to the field even when a window shortcut uses them.
  if (event->type() == QEvent::ShortcutOverride && IsMenuKey(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void CLVToolBarEditCtrl::keyPressEvent(QKeyEvent* event) {
  if (IsMenuKey(*event)) {
    event->accept();
    emit MenuRequested();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

CLVToolbarSearchControl::CLVToolbarSearchControl(QWidget* parent) : QWidget(parent) {
  edit_ = new CLVToolBarEditCtrl(this);
  const QString placeholder = QString::fromLatin1(kPlaceholder);
  edit_->setPlaceholderText(placeholder);
  edit_->setAccessibleName(placeholder);
  setFocusProxy(edit_);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedWidth(width_);

  connect(edit_, &CLVToolBarEditCtrl::UserTextChanged, this, &CLVToolbarSearchControl::SearchTextChanged);
  connect(edit_, &CLVToolBarEditCtrl::MenuRequested, this, &CLVToolbarSearchControl::OpenSearchMenu);
}

QString CLVToolbarSearchControl::SearchText() const {
  return edit_->text();
}

void CLVToolbarSearchControl::SetSearchText(const QString& text, bool giveFocus) {
  edit_->SetProgramText(text);
  if (!giveFocus) return;
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->deselect();
  edit_->end(false);
}

void CLVToolbarSearchControl::SetSearchMenu(QMenu* menu) {
  menu_ = menu;
}

QMenu* CLVToolbarSearchControl::SearchMenu() const {
  return menu_.data();
}

void CLVToolbarSearchControl::OpenSearchMenu() {
  if (menu_.isNull()) return;
  menu_->popup(edit_->mapToGlobal(QPoint(0, edit_->height())));
}

void CLVToolbarSearchControl::SetFieldWidth(int width) {
  width_ = std::max(width, kMinimumFieldWidth);
  setFixedWidth(width_);
}
