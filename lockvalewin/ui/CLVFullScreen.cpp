/*
 * Shows a confirmation dialog, then a frameless, always-on-top window that draws a user name and a
 * password in large white letters on a translucent rounded panel. Show builds the window. The
 * window keeps both texts as CStringSecure, wipes them when it is destroyed, and closes on a key,
 * a left click or the timer. On each paint, the wider line at 72 points sets a scale that fills
 * the panel's narrowed width; the scale then drops in 0.1 steps until both lines fit the height.
 * Each line is then drawn grapheme by grapheme, stretched to its scaled width, and the QString
 * copies made for painting are wiped before paintEvent returns.
 */
#include "ui/CLVFullScreen.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/CLVStrings.h"
#include "ui/LVCommands.h"
#include "ui/LVStringIds.h"
#include "ui/SecureText.h"

namespace {

constexpr int kIconSize = 96;
constexpr double kCornerRadius = 75.0 / 2.0;
const QColor kPanelColour(0, 0, 0, 0x70);

// Copies the secret's UTF-16 units into a new QString; every caller in this file wipes the copy
// once it has drawn it.
QString Text(const CStringSecure& secret) {
  return QString::fromUtf16(secret.Text().data(), static_cast<qsizetype>(secret.Text().size()));
}

// The text's extent without the first character's leading and the last one's trailing bearing.
double InkWidth(const QFontMetricsF& metrics, const QString& text) {
  // Empty text has no first or last character whose bearing could be read.
  if (text.isEmpty()) return 0.0;
  return metrics.horizontalAdvance(text) - metrics.leftBearing(text.front()) -
         metrics.rightBearing(text.back());
}

// Splits the text into user-perceived characters, so a surrogate pair or a combining sequence gets
// one share of the spare space and is never drawn apart; "ab" gives boundaries 1 and 2, hence "a"
// and "b".
std::vector<QString> Graphemes(const QString& text) {
  std::vector<QString> parts;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
    if (next > start) parts.push_back(text.mid(start, next - start));
    start = next;
  }
  return parts;
}

}  // namespace

// --- Confirmation --------------------------------------------------------------------------------

CConfirmFullScreen::CConfirmFullScreen(int secsCloseFullScreen, QWidget* parent) : CLVDialog(parent) {
  setWindowTitle(LVString(57344));
  // A negative setting means the window never closes by itself, so the text without a number of
  // seconds is used.
  auto* text =
      new QLabel(secsCloseFullScreen < 0 ? LVString(IDS_FULL_SCREEN_CONFIRM_UNTIMED)
                                         : LVString(IDS_FULL_SCREEN_CONFIRM).arg(secsCloseFullScreen));
  QFont bold = text->font();
  bold.setBold(true);
  text->setFont(bold);
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  auto* icon = new QLabel;
  icon->setPixmap(CLVStrings::Icon(IDI_PROGRAM).pixmap(kIconSize, kIconSize));
  icon->setFixedSize(kIconSize, kIconSize);
  RegisterControl(kText, text);
  RegisterControl(kIcon, icon);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  AddOkCancelButtons(layout);
}

// --- Full-screen window --------------------------------------------------------------------------

CLVFullScreen* CLVFullScreen::Show(const QString& userName, const QString& password,
                                   int secsCloseFullScreen) {
  // The window has no parent and deletes itself on close, so the returned pointer is only good
  // until the window closes; focus is taken so that key presses reach keyPressEvent.
  auto* window = new CLVFullScreen(userName, password, secsCloseFullScreen);
  window->show();
  window->raise();
  window->activateWindow();
  window->setFocus();
  return window;
}

CLVFullScreen::CLVFullScreen(const QString& userName, const QString& password, int secsCloseFullScreen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      userName_(LVSecretFromQString(userName)),
      password_(LVSecretFromQString(password)) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Lets the corners outside the rounded panel show what lies behind the window.
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::BlankCursor);
  setFocusPolicy(Qt::StrongFocus);
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen the window still gets a 1024 x 768 area to lay out in.
  const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
  // Inset by kMargin on every side: a 1920 x 1080 screen at the origin gives 50, 50, 1820 x 980.
  setGeometry(area.x() + kMargin, area.y() + kMargin, area.width() - 2 * kMargin,
              area.height() - 2 * kMargin);
  closeTimer_.setSingleShot(true);
  closeTimer_.setObjectName(QStringLiteral("timer%1").arg(kLVTimerCloseFullScreen));
  connect(&closeTimer_, &QTimer::timeout, this, &QWidget::close);
  // -1 (any negative value) leaves the timer stopped, so only a key or a click closes the window.
  if (secsCloseFullScreen >= 0) {
    // The setting comes from the preference file: any number of seconds must give a timer.
    const qint64 delay =
        std::min<qint64>(qint64{secsCloseFullScreen} * 1000, std::numeric_limits<int>::max());
    closeTimer_.start(static_cast<int>(delay));
  }
}

CLVFullScreen::~CLVFullScreen() {
  // Overwrites both secrets before the members are released.
  userName_.Wipe();
  password_.Wipe();
}

double CLVFullScreen::ComputeScale(double narrowedWidth, double widestLine, double sumOfHeights,
                                   double clientHeight) {
  // Guards the division below; with no text to measure, the scale stays at 1.
  if (widestLine <= 0.0 || narrowedWidth <= 0.0) return 1.0;
  // Example: narrowed 1740 and widest 870 give 2.0; with heights summing to 600 in a 980-pixel
  // window, the steps go 1200, 1140, 1080, 1020, 960, so the result is 1.6.
  double scale = narrowedWidth / widestLine;
  // Never below one step: a window too low for any size shows the smallest.
  while (clientHeight < scale * sumOfHeights && scale > 0.1) scale -= 0.1;
  return scale;
}

void CLVFullScreen::DrawStretchedLine(QPainter& painter, const QString& text, const QFont& font, int left,
                                      int top, int width) const {
  if (text.isEmpty()) return;
  const QFontMetricsF metrics(font);
  const std::vector<QString> parts = Graphemes(text);
  if (parts.empty()) return;
  const double natural = InkWidth(metrics, text);
  // Spare can be negative when the scaled font's rounding makes the text wider than its target,
  // and then the graphemes are pulled closer.
  const int spare = width - static_cast<int>(std::lround(natural));
  const int count = static_cast<int>(parts.size());
  // Example: width 100, natural 93 and 4 graphemes give spare 7, each 1 and remainder 3, so the
  // gaps get 2, 2, 2, 1; spare -5 gives each -1 and remainder -1, so the first gap gets -2.
  const int each = spare / count;
  int remainder = spare - each * count;
  // Starts left of the target by the first glyph's bearing, so that its ink begins exactly at
  // left.
  double x = left - metrics.leftBearing(text.front());
  painter.setFont(font);
  for (const QString& part : parts) {
    // top is the top of the line; the baseline lies one ascent below it.
    painter.drawText(QPointF(x, top + metrics.ascent()), part);
    int extra = each;
    if (remainder > 0) {
      ++extra;
      --remainder;
    } else if (remainder < 0) {
      --extra;
      ++remainder;
    }
    x += metrics.horizontalAdvance(part) + extra;
  }
}

void CLVFullScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Source mode first clears every pixel to transparent, then lays the half-transparent panel down
  // in place of what was there instead of blending it.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kPanelColour);
  painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  QString userName = Text(userName_);
  QString password = Text(password_);
  // Measured at the unscaled 72 points; every width and height below is then multiplied by scale_.
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(kPointSize);
  const QFontMetricsF metrics(font);
  const double userWidth = InkWidth(metrics, userName);
  const double passwordWidth = InkWidth(metrics, password);
  // An empty line adds no height to the fit in ComputeScale.
  const double userHeight = userName.isEmpty() ? 0.0 : metrics.height();
  const double passwordHeight = password.isEmpty() ? 0.0 : metrics.height();
  const int narrowed = width() - 2 * kSideInset;
  // Recomputed on every paint, so a resize or a screen change gets a new scale.
  scale_ = ComputeScale(narrowed, std::max(userWidth, passwordWidth), userHeight + passwordHeight, height());

  QFont scaled = font;
  scaled.setPointSizeF(kPointSize * scale_);
  painter.setPen(Qt::white);
  // The user line ends where the password line begins, at the vertical middle; for example, height
  // 980, scale 1.6 and line height 100 give userTop 330 and passwordTop 490.
  const int userTop = static_cast<int>(height() / 2 - scale_ * (userHeight + passwordHeight) / 2);
  const int passwordTop = height() / 2;
  // Centres a line of the given unscaled width within the narrowed area, then shifts it right by
  // the inset.
  auto lineLeft = [&](double lineWidth) {
    return static_cast<int>(narrowed / 2 - (lineWidth * scale_) / 2 + kSideInset);
  };
  DrawStretchedLine(painter, userName, scaled, lineLeft(userWidth), userTop,
                    static_cast<int>(std::lround(userWidth * scale_)));
  DrawStretchedLine(painter, password, scaled, lineLeft(passwordWidth), passwordTop,
                    static_cast<int>(std::lround(passwordWidth * scale_)));
  // The painted copies are overwritten before they go out of scope.
  LVWipe(userName);
  LVWipe(password);
}

// Every key, a modifier alone included, closes the window.
void CLVFullScreen::keyPressEvent(QKeyEvent*) {
  close();
}

void CLVFullScreen::mousePressEvent(QMouseEvent* event) {
  // Other mouse buttons leave the window open.
  if (event->button() == Qt::LeftButton) close();
}
