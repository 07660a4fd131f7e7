/*
 * Drives a single-shot QTimer toward a deadline on an injected clock and checks that deadline
 * again whenever the timer fires. Expired is emitted only once the deadline has passed. A separate
 * event filter calls its callback on key, mouse-button and wheel events that come from the window
 * system.
 */
#include "ui/CLVIdleTimer.h"

#include <QEvent>
#include <algorithm>
#include <limits>

#include "ui/LVCommands.h"

namespace {
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kLongestTimer = std::numeric_limits<int>::max();
}  // namespace

CLVIdleTimer::CLVIdleTimer(QObject* parent) : QObject(parent) {
  timer_.setObjectName(QStringLiteral("timer%1").arg(kLVTimerIdle));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CLVIdleTimer::OnTimeout);
}

void CLVIdleTimer::Arm(int seconds) {
  armed_ = true;
  Restart(seconds);
}

void CLVIdleTimer::Disarm() {
  armed_ = false;
  timer_.stop();
}

void CLVIdleTimer::Restart(int seconds) {
  // Seconds are widened to 64 bits before the multiplication; any negative value means never.
  RestartAfter(seconds < 0 ? kNever : int64_t{seconds} * 1000);
}

void CLVIdleTimer::RestartAfter(int64_t milliseconds) {
  timer_.stop();
  if (!armed_) return;
  const int64_t now = NowMs();
  // Comparing against kNever - now keeps now + milliseconds from overflowing, and a negative delay
  // counts as zero.
  deadline_ = milliseconds >= kNever - now ? kNever : now + std::max<int64_t>(milliseconds, 0);
  StartFor(milliseconds);
}

void CLVIdleTimer::StartFor(int64_t milliseconds) {
  // QTimer takes an int, so a longer delay fires early and OnTimeout waits out the rest.
  timer_.start(static_cast<int>(std::clamp<int64_t>(milliseconds, 0, kLongestTimer)));
}

int64_t CLVIdleTimer::Remaining() const {
  if (!armed_) return -1;
  return std::max<int64_t>(deadline_ - NowMs(), 0);
}

void CLVIdleTimer::OnTimeout() {
  const int64_t left = Remaining();
  if (left > 0) {
    StartFor(left);
    return;
  }
  timer_.stop();
  emit Expired();
}

bool CLVInputActivityFilter::IsUserInput(int eventType) {
  switch (eventType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

bool CLVInputActivityFilter::eventFilter(QObject* watched, QEvent* event) {
  // Non-spontaneous events, those the program sends itself, do not count as input; the event
  // always goes on to its target.
  if (event->spontaneous() && IsUserInput(event->type()) && onInput_) onInput_();
  return QObject::eventFilter(watched, event);
}
