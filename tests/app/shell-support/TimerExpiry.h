#pragma once
// Brings a timer's expiry forward instead of waiting for it. A test first checks the interval the
// program set, then lets the timer expire at once: the timer gets the same timer event it gets
// from the event loop when its interval has run out, so a single-shot timer stops and everything
// connected to its timeout runs, synchronously, before the call returns.

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

// False, and nothing happens, when the timer is not running: a stopped timer never expires.
inline bool ExpireNow(QTimer& timer) {
  if (!timer.isActive()) return false;
  QTimerEvent expiry(timer.timerId());
  QCoreApplication::sendEvent(&timer, &expiry);
  return true;
}
