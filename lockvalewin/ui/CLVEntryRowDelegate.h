#pragma once
// Draws the rows of the entry list: the primary text left; on entry rows the category
// right-aligned before the shortcut buttons; on detail rows the value in a column that lines up
// across all detail rows, with the digits of a password in red; bullets while the wallet hides
// its secrets; the wallet's stripe colour behind unselected entry rows. The geometry of a row
// (text rectangles, shortcut buttons) comes from one function, Layout, that painting, hit
// testing and tooltips share.

#include <QColor>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <array>
#include <cstdint>
#include <vector>

#include "runtime/CLV_Stream.h"

class CAppSettings;
class CLVEntryTreeModel;

// The list's stripe colour: 0x00RRGGBB, or kLVNoStripes.
constexpr uint32_t kLVNoStripes = 0xFF000000u;
// The wallet stores the stripe colour as three 16-bit components; the list uses their high
// bytes, and the triple (0xFFFD, 0xFFFE, 0xFFFF) means no stripes.
constexpr CLV_Color kLVStoredNoStripes{0xFFFD, 0xFFFE, 0xFFFF};
uint32_t LVStripeColourOf(const CLV_Color& stored);
CLV_Color LVStoredStripeColour(uint32_t stripe);

class CLVEntryRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kButtonSize = 14;
  static constexpr int kButtonPitch = 16;
  static constexpr int kTextMargin = 2;
  // Space between the title and the category of an entry row.
  static constexpr int kCategoryGap = 8;
  // The shortcut buttons from left to right, with the resource number of each one's image.
  struct ShortcutSpec {
    uint32_t command;
    uint32_t image;
  };
  static const std::array<ShortcutSpec, 4> kShortcuts;

  struct ShortcutButton {
    uint32_t command = 0;
    QRect rect;
  };
  struct RowLayout {
    QRect primary;                        // where the primary text is drawn (elided to this width)
    QRect secondary;                      // where the secondary text is drawn; empty when it is not drawn
    std::vector<ShortcutButton> buttons;  // left to right
  };

  explicit CLVEntryRowDelegate(const CAppSettings* settings, QObject* parent = nullptr);
  ~CLVEntryRowDelegate() override;

  void SetSettings(const CAppSettings* settings) { settings_ = settings; }
  const CAppSettings& Settings() const { return *settings_; }
  void SetStripeColour(uint32_t stripe) { stripe_ = stripe; }
  uint32_t StripeColour() const { return stripe_; }
  // The button drawn pressed while the left button is held on it.
  void SetPressedButton(const QModelIndex& row, uint32_t command);
  void ClearPressedButton() { SetPressedButton(QModelIndex(), 0); }
  uint32_t PressedCommand() const { return pressedCommand_; }

  // The enabled shortcut buttons of an entry row whose rectangle is `row`, laid out leftwards
  // from the row's right edge, 16 pixels apart, vertically centred (at the top when the row is
  // lower than 15 pixels); returned left to right. An entry without a web address has no
  // button to launch it, and auto-type has none until it exists (kLVAutoTypeAvailable).
  std::vector<ShortcutButton> ShortcutButtons(const QRect& row, bool hasWebAddress) const;
  RowLayout Layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  // The x where detail values start: past the widest detail label, plus 2 pixels and a space.
  int ValueColumn(const QStyleOptionViewItem& option, const CLVEntryTreeModel& model) const;

  // Digits of a password are red, and dark red on a strong blue, where red would not show (the
  // digit colouring the password sample list shares, LVDigitColouring.h).
  static bool IsStrongBlue(const QColor& background);
  static QColor DigitColour(const QColor& background);
  // The background of a row: the highlight when selected, the stripe behind an unselected entry
  // row when there is one, the base colour otherwise.
  QColor RowBackground(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  // The image of a shortcut button: the resource bundle's, else a drawn pictogram.
  QPixmap ShortcutImage(uint32_t command) const;
  // The tooltip of a shortcut button: the command's string resource.
  static QString ShortcutTooltip(uint32_t command);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void DrawPassword(QPainter& painter, const QRect& rect, const QString& text, const QFontMetrics& metrics,
                    const QColor& textColour, const QColor& background) const;

  const CAppSettings* settings_;
  uint32_t stripe_ = kLVNoStripes;
  QPersistentModelIndex pressedRow_;
  uint32_t pressedCommand_ = 0;
  mutable std::array<QPixmap, 4> images_;
};
