/*
 * Paints each row of a view over CLVEntryTreeModel, and leaves the rows of any other model to the
 * stock delegate. Layout turns a row's rectangle and data into a title rectangle, an optional
 * second-text rectangle and the shortcut buttons, and paint draws from that same result. Button
 * images are loaded once per button and cached, with hand-drawn pictograms when the bundle has
 * none. Stripe colours are converted between the wallet's 16-bit triple and the list's 0x00RRGGBB
 * form.
 */
#include "ui/CLVEntryRowDelegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "ui/CLVEntryTreeModel.h"
#include "ui/ClipboardAndLaunch.h"
#include "ui/LVCommands.h"
#include "ui/LVDigitColouring.h"
#include "ui/SecureText.h"
#include "wallet/CLV_PasswordData.h"

namespace {

constexpr uint32_t kImageWebAddress = 329;
constexpr uint32_t kImageUserName = 330;
constexpr uint32_t kImagePassword = 331;
constexpr uint32_t kImageAutoType = 332;
// Menu texts that stand in as tooltips while the bundle lacks a command's own string.
constexpr uint32_t kMenuCopyUserName = 938;
constexpr uint32_t kMenuCopyPassword = 939;
constexpr uint32_t kMenuLaunch = 941;

// Each button follows its own setting, and auto-type also needs kLVAutoTypeAvailable. Any other
// command gets no button.
bool ShortcutEnabled(const CAppSettings& settings, uint32_t command) {
  switch (command) {
    case ID_LAUNCH_WEB_ADDRESS:
      return settings.showURLShortcut;
    case ID_COPY_USER_NAME:
      return settings.showUsernameShortcut;
    case ID_COPY_PASSWORD:
      return settings.showPasswordShortcut;
    case ID_AUTO_TYPE:
      return kLVAutoTypeAvailable && settings.showAutoTypeShortcut;
    default:
      return false;
  }
}

// Disabled overrides everything else. An enabled item is Active or Inactive by whether its window
// is active.
QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& option) {
  if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
  return (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

// Text widths rounded up: the eliding measures in fractions of a pixel, and a text measured
// rounded down would be cut although it fits.
int TextWidth(const QFont& font, const QString& text) {
  // For example, an advance of 40.3 counts as 41, so the text needs 41 free pixels to be drawn
  // whole.
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// The text as it fits the width: whole when it does, else cut with an ellipsis.
QString Fitted(const QFontMetrics& metrics, const QFont& font, const QString& text, int width) {
  return TextWidth(font, text) <= width ? text : metrics.elidedText(text, Qt::ElideRight, width);
}

// Pictograms for the shortcut buttons, drawn when the resource bundle has no images for them.
QPixmap DrawnPictogram(uint32_t image) {
  // Draws on a transparent kButtonSize square, so the row's background shows around the figure. An
  // image number with no case stays blank.
  constexpr int kSize = CLVEntryRowDelegate::kButtonSize;
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (image) {
    case kImageWebAddress: {  // a globe
      p.setPen(QPen(QColor(30, 100, 200), 1.2));
      p.setBrush(QColor(220, 235, 255));
      p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(4.5, 1.5, 5, 11));
      p.drawLine(QPointF(1.5, 7), QPointF(12.5, 7));
      break;
    }
    case kImageUserName: {  // a head and shoulders
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(80, 80, 80));
      p.drawEllipse(QRectF(4.2, 1, 5.6, 5.6));
      QPainterPath body;
      body.moveTo(1.5, 13.5);
      body.cubicTo(1.5, 7.5, 12.5, 7.5, 12.5, 13.5);
      body.closeSubpath();
      p.drawPath(body);
      break;
    }
    case kImagePassword: {  // a key
      p.setPen(QPen(QColor(170, 115, 0), 1.6));
      p.drawEllipse(QRectF(1.5, 4, 5.5, 5.5));
      p.drawLine(QPointF(7, 6.75), QPointF(13, 6.75));
      p.drawLine(QPointF(10.5, 6.75), QPointF(10.5, 9.5));
      p.drawLine(QPointF(12.6, 6.75), QPointF(12.6, 9));
      break;
    }
    case kImageAutoType: {  // a keyboard
      p.setPen(QPen(QColor(70, 70, 70), 1));
      p.setBrush(QColor(245, 245, 245));
      p.drawRoundedRect(QRectF(0.5, 3.5, 13, 8), 1.5, 1.5);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(70, 70, 70));
      for (int x = 2; x <= 10; x += 3) {
        p.drawRect(QRectF(x, 5.2, 1.8, 1.6));
        p.drawRect(QRectF(x + 1, 7.4, 1.8, 1.6));
      }
      p.drawRect(QRectF(4, 9.4, 6, 1.2));
      break;
    }
    default:
      break;
  }
  return pixmap;
}

}  // namespace

// Keeps each component's high byte, so {0x1234, 0xAB00, 0xFFFF} gives 0x12ABFF. The no-stripes
// triple is tested first because its high bytes alone would give white, 0xFFFFFF.
uint32_t LVStripeColourOf(const CLV_Color& stored) {
  if (stored == kLVStoredNoStripes) return kLVNoStripes;
  return (uint32_t{stored.red} >> 8) << 16 | (uint32_t{stored.green} >> 8) << 8 |
         (uint32_t{stored.blue} >> 8);
}

// Puts each byte back as a high byte with a zero low byte, so a stored 0x1234 comes back as 0x1200
// after a round trip.
CLV_Color LVStoredStripeColour(uint32_t stripe) {
  if (stripe == kLVNoStripes) return kLVStoredNoStripes;
  return CLV_Color{static_cast<uint16_t>(((stripe >> 16) & 0xFF) << 8),
                   static_cast<uint16_t>(((stripe >> 8) & 0xFF) << 8),
                   static_cast<uint16_t>((stripe & 0xFF) << 8)};
}

// A spec's position in this array is also its slot in the images_ cache.
const std::array<CLVEntryRowDelegate::ShortcutSpec, 4> CLVEntryRowDelegate::kShortcuts = {{
    {ID_LAUNCH_WEB_ADDRESS, kImageWebAddress},
    {ID_COPY_USER_NAME, kImageUserName},
    {ID_COPY_PASSWORD, kImagePassword},
    {ID_AUTO_TYPE, kImageAutoType},
}};

// settings_ is read on every layout and paint, so it must be non-null until SetSettings replaces
// it.
CLVEntryRowDelegate::CLVEntryRowDelegate(const CAppSettings* settings, QObject* parent)
    : QStyledItemDelegate(parent), settings_(settings) {}

CLVEntryRowDelegate::~CLVEntryRowDelegate() = default;

// An invalid row forces command 0, so nothing is drawn pressed. The persistent index follows the
// row as rows above it are inserted or removed.
void CLVEntryRowDelegate::SetPressedButton(const QModelIndex& row, uint32_t command) {
  pressedRow_ = row;
  pressedCommand_ = row.isValid() ? command : 0;
}

std::vector<CLVEntryRowDelegate::ShortcutButton> CLVEntryRowDelegate::ShortcutButtons(
    const QRect& row, bool hasWebAddress) const {
  std::vector<ShortcutButton> buttons;
  // A 20-pixel row puts the 14-pixel button 3 pixels down. Rows under 15 pixels use the top, so a
  // row of 12 pixels or less never gets a negative offset.
  const int top = row.top() + (row.height() >= 15 ? (row.height() - kButtonSize) / 2 : 0);
  int fromRight = 0;
  // Rightmost first: auto-type, password, user name, web address.
  for (auto it = kShortcuts.rbegin(); it != kShortcuts.rend(); ++it) {
    if (!ShortcutEnabled(*settings_, it->command)) continue;
    // The web address button is leftmost: leaving it out moves no other button.
    if (it->command == ID_LAUNCH_WEB_ADDRESS && !hasWebAddress) continue;
    // Only placed buttons count, so a disabled one leaves no gap. With the row's right edge at 299
    // and all four shown, the lefts are 284, 268, 252 and 236.
    ++fromRight;
    const int left = row.right() + 1 - kButtonPitch * fromRight;
    buttons.push_back({it->command, QRect(left, top, kButtonSize, kButtonSize)});
  }
  // The result runs left to right, so Layout can take front() as the leftmost button.
  std::reverse(buttons.begin(), buttons.end());
  return buttons;
}

int CLVEntryRowDelegate::ValueColumn(const QStyleOptionViewItem& option,
                                     const CLVEntryTreeModel& model) const {
  // The values line up past the label column. Its width is the widest of the three labels, so
  // that no label runs into its value whatever the labels' wording.
  int widest = 0;
  for (int kind = kLVDetailWebAddress; kind <= kLVDetailPassword; ++kind) {
    widest = std::max(widest, TextWidth(option.font, model.DetailLabel(kind)));
  }
  // With the row at x 0, a widest label of 60 and a space of 4, the values start at 2 + 60 + 2 + 4
  // = 68.
  return option.rect.left() + kTextMargin + widest + 2 + TextWidth(option.font, QStringLiteral(" "));
}

CLVEntryRowDelegate::RowLayout CLVEntryRowDelegate::Layout(const QStyleOptionViewItem& option,
                                                           const QModelIndex& index) const {
  RowLayout layout;
  const auto* model = qobject_cast<const CLVEntryTreeModel*>(index.model());
  // An index from another model gets empty rectangles and no buttons.
  if (model == nullptr) return layout;
  const CLVRowData row = model->RowData(index);
  const QRect& rect = option.rect;
  const int textLeft = rect.left() + kTextMargin;

  if (row.kind == kLVRowDetail) {
    const int valueLeft = ValueColumn(option, *model);
    // Detail rows have no buttons. The label stops 2 pixels short of the values, and widths clamp
    // at 0 on narrow rows.
    layout.primary = QRect(textLeft, rect.top(), std::max(0, valueLeft - 2 - textLeft), rect.height());
    layout.secondary =
        QRect(valueLeft, rect.top(), std::max(0, rect.right() + 1 - kTextMargin - valueLeft), rect.height());
    return layout;
  }

  layout.buttons = ShortcutButtons(rect, row.entry != nullptr && LVHasWebAddress(*row.entry));
  // The title ends a margin before the leftmost button, or before the row's right edge when there
  // is no button.
  const int textRight =
      (layout.buttons.empty() ? rect.right() + 1 : layout.buttons.front().rect.left()) - kTextMargin;
  const int available = std::max(0, textRight - textLeft);
  layout.primary = QRect(textLeft, rect.top(), available, rect.height());
  // An empty secondary rectangle tells paint to draw no category.
  if (!settings_->showCategoriesInRows) return layout;
  const QString category = model->SecondaryText(index);
  if (category.isEmpty()) return layout;

  // Both texts whole when they fit; otherwise the category gives way first, down to nothing.
  const int titleWidth = TextWidth(option.font, model->PrimaryText(index));
  // With 200 available, a 120-pixel title and the 8-pixel gap, a 90-pixel category is cut to 72
  // and the title stays whole. A 195-pixel title leaves no room, so no category is drawn.
  const int categoryWidth = std::min(TextWidth(option.font, category), available - titleWidth - kCategoryGap);
  if (categoryWidth <= 0) return layout;
  layout.secondary = QRect(textRight - categoryWidth, rect.top(), categoryWidth, rect.height());
  // setRight is inclusive, hence the -1, so the title ends exactly kCategoryGap before the
  // category.
  layout.primary.setRight(layout.secondary.left() - kCategoryGap - 1);
  return layout;
}

bool CLVEntryRowDelegate::IsStrongBlue(const QColor& background) {
  return LVIsStrongBlue(background);
}

QColor CLVEntryRowDelegate::DigitColour(const QColor& background) {
  return LVDigitColour(background);
}

QColor CLVEntryRowDelegate::RowBackground(const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  const QPalette::ColorGroup group = GroupOf(option);
  if (option.state & QStyle::State_Selected) return option.palette.color(group, QPalette::Highlight);
  const auto* model = qobject_cast<const CLVEntryTreeModel*>(index.model());
  // Selection wins over the stripe, and only entry rows get the stripe. Detail rows keep the base
  // colour.
  if (stripe_ != kLVNoStripes && model != nullptr && model->RowData(index).kind == kLVRowEntry) {
    return QColor((stripe_ >> 16) & 0xFF, (stripe_ >> 8) & 0xFF, stripe_ & 0xFF);
  }
  return option.palette.color(group, QPalette::Base);
}

// Each slot is filled on first use and reused after that, which is why images_ is mutable. A
// command not in kShortcuts gets a null pixmap.
QPixmap CLVEntryRowDelegate::ShortcutImage(uint32_t command) const {
  for (size_t i = 0; i < kShortcuts.size(); ++i) {
    if (kShortcuts[i].command != command) continue;
    if (images_[i].isNull()) {
      const QIcon icon = CLVStrings::Icon(kShortcuts[i].image);
      images_[i] =
          icon.isNull() ? DrawnPictogram(kShortcuts[i].image) : icon.pixmap(kButtonSize, kButtonSize);
    }
    return images_[i];
  }
  return {};
}

QString CLVEntryRowDelegate::ShortcutTooltip(uint32_t command) {
  // A command's string is "status text\ntooltip"; the tooltip is its last part.
  QString text = LVString(command);
  if (!text.isEmpty()) return text.section(u'\n', -1);
  // When the command has no string, a menu text stands in. Auto-type has no menu text, so its
  // tooltip is empty.
  uint32_t menu = 0;
  if (command == ID_COPY_USER_NAME) menu = kMenuCopyUserName;
  if (command == ID_COPY_PASSWORD) menu = kMenuCopyPassword;
  if (command == ID_LAUNCH_WEB_ADDRESS) menu = kMenuLaunch;
  text = menu != 0 ? LVString(menu) : QString();
  // Strips mnemonic ampersands and the trailing dots of menu texts, then the surrounding spaces.
  text.remove(u'&');
  return text.remove(QStringLiteral("...")).trimmed();
}

void CLVEntryRowDelegate::DrawPassword(QPainter& painter, const QRect& rect, const QString& text,
                                       const QFontMetrics& metrics, const QColor& textColour,
                                       const QColor& background) const {
  QString shown = Fitted(metrics, painter.font(), text, rect.width());
  // With top 10, height 20 and a 16-pixel line with ascent 12, the baseline is 10 + 2 + 12 = 24.
  const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
  painter.setPen(textColour);
  DrawTextColoringDigits(painter, QPointF(rect.left(), baseline), shown, true, background);
  // The fitted copy holds password text too, so it is wiped as well.
  LVWipe(shown);
}

void CLVEntryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const auto* model = qobject_cast<const CLVEntryTreeModel*>(index.model());
  if (model == nullptr) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const CLVRowData row = model->RowData(index);
  const QPalette::ColorGroup group = GroupOf(option);
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const QColor background = RowBackground(option, index);
  const QColor textColour =
      option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
  const QFontMetrics metrics(option.font);
  const RowLayout layout = Layout(option, index);
  constexpr int kTextFlags = Qt::AlignVCenter | Qt::TextSingleLine;

  painter->save();
  // The clip keeps elided text and the pressed frame inside the row.
  painter->setClipRect(option.rect);
  painter->fillRect(option.rect, background);
  painter->setFont(option.font);
  painter->setPen(textColour);
  painter->drawText(layout.primary, Qt::AlignLeft | kTextFlags,
                    Fitted(metrics, option.font, model->PrimaryText(index), layout.primary.width()));

  if (!layout.secondary.isEmpty()) {
    QString secondary = model->SecondaryText(index);
    // Only a shown password on a detail row, with digit colouring on, goes through DrawPassword.
    // Bullets and all other texts are drawn plain.
    if (row.kind == kLVRowDetail && row.detailKind == kLVDetailPassword && !model->SecretsHidden() &&
        settings_->pwColorDigits) {
      DrawPassword(*painter, layout.secondary, secondary, metrics, textColour, background);
    } else {
      QString shown = Fitted(metrics, option.font, secondary, layout.secondary.width());
      const int align = row.kind == kLVRowEntry ? Qt::AlignRight : Qt::AlignLeft;
      painter->drawText(layout.secondary, align | kTextFlags, shown);
      LVWipe(shown);
    }
    // The model's string may hold a secret, so it is wiped too.
    LVWipe(secondary);
  }

  for (const ShortcutButton& button : layout.buttons) {
    // Both command and row must match, so the same button on other rows stays flat.
    const bool pressed = pressedCommand_ == button.command && pressedRow_ == index;
    if (pressed) {
      // The pressed look is a Mid frame one pixel wider on each side, with the image nudged down
      // and right by one pixel.
      painter->fillRect(button.rect.adjusted(-1, -1, 1, 1), option.palette.color(group, QPalette::Mid));
    }
    painter->drawPixmap(button.rect.topLeft() + (pressed ? QPoint(1, 1) : QPoint()),
                        ShortcutImage(button.command));
  }

  if (option.state & QStyle::State_HasFocus) {
    // The caret row: a dotted outline that leaves the row's colours (and its red digits) as
    // they are, where a style's focus panel would tint them.
    painter->setPen(QPen(textColour, 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // Shrunk by one so the outline's right and bottom lines land inside the clipped row.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

QSize CLVEntryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The default height of a text row in this font, plus 2 pixels.
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // For example, a style hint of 16 and a font height of 15 give 18.
  size.setHeight(std::max(size.height(), QFontMetrics(option.font).height()) + 2);
  return size;
}
