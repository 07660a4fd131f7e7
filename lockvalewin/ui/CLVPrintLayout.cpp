/*
 * Lays out wallet entries page by page, keeping a position (entry, field, character) so that each
 * page resumes exactly where the last one stopped. Begin must run before the first PrintPage,
 * because it makes the pixel-sized fonts used for every measurement. PrintPage asks NextPiece for
 * the longest fitting piece of the current field and draws pieces until the page is full, then
 * moves on field by field and entry by entry. The destructor wipes the text of every field.
 */
#include "ui/CLVPrintLayout.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <cmath>

#include "ui/SecureText.h"

namespace {

// For example, 0.2 inch at 600 dpi is 120 pixels.
int Pixels(double inches, int dpi) {
  return static_cast<int>(std::lround(inches * dpi));
}

bool IsLineBreak(QChar c) {
  return c == u'\r' || c == u'\n';
}

}  // namespace

CLVPrintLayout::CLVPrintLayout(std::vector<CLVPrintedEntry> entries) : entries_(std::move(entries)) {}

CLVPrintLayout::~CLVPrintLayout() {
  for (CLVPrintedEntry& entry : entries_) {
    for (QString& field : entry.fields) LVWipe(field);
  }
}

void CLVPrintLayout::Begin(int dpiY) {
  normal_ = QFont(QStringLiteral("Arial"));
  // Points to device pixels: 10 points at 600 dpi is 83.33, which rounds to 83; never less than 1.
  normal_.setPixelSize(std::max(1, static_cast<int>(std::lround(kFontPoints * dpiY / 72.0))));
  normal_.setWeight(QFont::Normal);
  bold_ = normal_;
  bold_.setWeight(QFont::Bold);
  position_ = {};
}

qsizetype CLVPrintLayout::NextPiece(const QString& text, qsizetype start, const QFontMetrics& metrics,
                                    int width, qsizetype* resume) {
  qsizetype lineEnd = start;
  while (lineEnd < text.size() && !IsLineBreak(text[lineEnd])) ++lineEnd;
  const auto fits = [&](qsizetype length) {
    return metrics.horizontalAdvance(QStringView(text).mid(start, length).toString()) <= width;
  };
  // The longest fitting length, found by halving: the advance grows with the length.
  qsizetype low = 0;
  qsizetype high = lineEnd - start;
  while (low < high) {
    // The middle is rounded up so that low = middle always makes progress; with high - low = 1,
    // middle is high.
    const qsizetype middle = low + (high - low + 1) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  qsizetype length = low;
  if (length < lineEnd - start) {
    // Never nothing (a page narrower than one character), and never half a character.
    if (length == 0) length = 1;
    // A cut right after a high surrogate drops it, or, when it was the only unit, takes its low
    // surrogate along.
    if (text[start + length - 1].isHighSurrogate() && start + length < lineEnd) {
      length = length > 1 ? length - 1 : length + 1;
    }
    qsizetype space = start + length;
    while (space > start && text[space] != u' ') --space;
    if (space > start) {
      *resume = space + 1;
      return space - start;
    }
    *resume = start + length;
    return length;
  }
  *resume = lineEnd;
  if (lineEnd < text.size()) {
    // The line break ends this piece and is not printed; CR LF counts as one.
    *resume += (text[lineEnd] == u'\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == u'\n') ? 2 : 1;
  }
  return lineEnd - start;
}

void CLVPrintLayout::NextField() {
  position_.character = 0;
  // After the fifth field, the next entry begins at its title.
  if (++position_.field < kFields) return;
  position_.field = 0;
  ++position_.entry;
}

bool CLVPrintLayout::PrintPage(QPainter& painter, const QRect& page, int dpiX, int dpiY) {
  const int left = page.left() + Pixels(kMarginInch, dpiX);
  const int width = page.width() - 2 * Pixels(kMarginInch, dpiX);
  const int bottom = page.top() + page.height() - Pixels(kMarginInch, dpiY);
  const int gap = Pixels(kGapInch, dpiY);
  int y = page.top() + Pixels(kMarginInch, dpiY);
  bool drawn = false;
  while (!Finished()) {
    const CLVPrintedEntry& entry = entries_[position_.entry];
    const QFont& font = position_.field == 0 ? bold_ : normal_;
    painter.setFont(font);
    // Metrics are taken for the painter's device, so widths match the printer's resolution rather
    // than the screen's.
    const QFontMetrics metrics(font, painter.device());
    const int lineHeight = metrics.height();
    const QString& text = entry.fields[static_cast<size_t>(position_.field)];
    // A page that cannot take even one line still takes it, or the job would never end.
    const auto pageFull = [&] { return drawn && y + lineHeight > bottom; };
    // An empty field still uses one line, provided the page has room for it.
    if (text.isEmpty()) {
      if (pageFull()) return true;
      y += lineHeight;
      drawn = true;
    }
    while (position_.character < text.size()) {
      if (pageFull()) return true;
      qsizetype resume = 0;
      const qsizetype length = NextPiece(text, position_.character, metrics, width, &resume);
      painter.drawText(QPoint(left, y + metrics.ascent()), text.mid(position_.character, length));
      y += lineHeight;
      drawn = true;
      position_.character = resume;
    }
    // The gap comes only after the last field of an entry.
    if (position_.field == kFields - 1) y += gap;
    NextField();
  }
  // Every entry has been printed, so no page follows.
  return false;
}
