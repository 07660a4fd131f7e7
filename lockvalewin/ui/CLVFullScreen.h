#pragma once
// The full-screen view: an entry's user name and password in very large white letters on a
// translucent dark panel that covers almost the whole screen, so that they can be read from a
// distance or typed by hand on another device. It closes on any key, a click, or after
// `secsCloseFullScreen` seconds (timer 46; never with -1). Before it opens, CConfirmFullScreen
// (template 358) says what is about to happen.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "framework/CLVDialog.h"
#include "runtime/CLV_String.h"

class CConfirmFullScreen : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int kText = 1076;
  static constexpr int kIcon = 1023;

  explicit CConfirmFullScreen(int secsCloseFullScreen, QWidget* parent = nullptr);
};

class CLVFullScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 50;     // from the screen's edges
  static constexpr int kSideInset = 40;  // text area inside the panel, on each side
  static constexpr int kPointSize = 72;

  // Makes, shows and returns the window (it deletes itself when closed).
  static CLVFullScreen* Show(const QString& userName, const QString& password, int secsCloseFullScreen);
  ~CLVFullScreen() override;

  // The factor by which the 72-point lines are drawn: the narrowed width over the wider line,
  // then 0.1 less while the two lines are taller than the window. Lines without width leave the
  // factor at 1 (there is nothing to draw).
  static double ComputeScale(double narrowedWidth, double widestLine, double sumOfHeights,
                             double clientHeight);
  double Scale() const { return scale_; }
  QTimer& CloseTimer() { return closeTimer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  CLVFullScreen(const QString& userName, const QString& password, int secsCloseFullScreen);
  // Draws one line stretched to exactly the width: the spare pixels go to the characters'
  // advances, one pixel at a time for the remainder.
  void DrawStretchedLine(QPainter& painter, const QString& text, const QFont& font, int left, int top,
                         int width) const;

  CStringSecure userName_;
  CStringSecure password_;
  double scale_ = 100000.0;
  QTimer closeTimer_;
};
