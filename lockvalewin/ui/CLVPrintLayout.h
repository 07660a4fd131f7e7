#pragma once
// The page layout of a printed wallet. Every entry prints five fields one below the other: the
// title in bold, then web address, user name, password and notes; an empty field still takes
// one blank line, and 0.25 inch separates one entry from the next. The text area is the page
// less 0.2 inch at the left, the right and the bottom, starting 0.2 inch below the top.
//
// A field is laid out piece by piece: the longest piece from the current position that fits the
// width, cut back to end before its last space (which is then skipped) when the field goes on
// after it; a piece without a space is broken at the width, and a line break in the text always
// ends a piece. When not even one more line fits, the page ends, and the next page goes on with
// the same entry, the same field and the same character.

#include <QFont>
#include <QString>
#include <array>
#include <cstddef>
#include <vector>

class QFontMetrics;
class QPainter;
class QRect;

struct CLVPrintedEntry {
  // Title, web address, user name, password, notes.
  std::array<QString, 5> fields;
};

class CLVPrintLayout {
 public:
  static constexpr int kFields = 5;
  static constexpr double kMarginInch = 0.2;
  static constexpr double kGapInch = 0.25;
  static constexpr int kFontPoints = 10;

  struct Position {
    size_t entry = 0;
    int field = 0;
    qsizetype character = 0;
  };

  explicit CLVPrintLayout(std::vector<CLVPrintedEntry> entries);
  // The texts are secrets: they are overwritten before they go.
  ~CLVPrintLayout();
  CLVPrintLayout(const CLVPrintLayout&) = delete;
  CLVPrintLayout& operator=(const CLVPrintLayout&) = delete;

  // The fonts for a device of that vertical resolution: 10 point Arial, normal and bold.
  void Begin(int dpiY);
  // Draws the next page into the page's drawing rectangle (device pixels). True when more pages
  // follow.
  bool PrintPage(QPainter& painter, const QRect& page, int dpiX, int dpiY);
  bool Finished() const { return position_.entry >= entries_.size(); }
  const Position& At() const { return position_; }

  // The next piece of the text from start that fits the width: its length, and in resume where
  // the piece after it starts (a space or line break that ended it is skipped).
  static qsizetype NextPiece(const QString& text, qsizetype start, const QFontMetrics& metrics, int width,
                             qsizetype* resume);

 private:
  void NextField();

  std::vector<CLVPrintedEntry> entries_;
  Position position_;
  QFont normal_;
  QFont bold_;
};
