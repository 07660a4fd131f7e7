#pragma once
// The idle save-and-close timer (timer 34 of the tray window) and the application-wide watch on
// the user's input that restarts it.
//
// The timer keeps a deadline on a clock that goes on counting while the computer sleeps, and
// its expiry compares that deadline with the clock: an expiry that comes early (the deadline
// moved meanwhile) only waits for the rest, and a laptop that slept through the idle time closes
// its wallets as soon as it wakes. Tests hand in a clock of their own and expire the QTimer
// directly, so that minutes pass without waiting for them.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "runtime/CLV_Clock.h"

class CLVIdleTimer : public QObject {
  Q_OBJECT

 public:
  explicit CLVIdleTimer(QObject* parent = nullptr);

  // The deadline is kept on the clock's time since boot. The caller keeps the clock.
  void SetClock(CLV_Clock& clock) { clock_ = &clock; }
  // From now on every restart sets the timer; seconds -1 is the largest delay (never).
  void Arm(int seconds);
  void Disarm();
  bool IsArmed() const { return armed_; }
  // Kills the timer and, while it is armed, sets it again to the whole delay.
  void Restart(int seconds);
  // The same with a delay in milliseconds.
  void RestartAfter(int64_t milliseconds);
  // Milliseconds until the deadline (0 when passed); -1 when not armed.
  int64_t Remaining() const;
  QTimer& Timer() { return timer_; }

 signals:
  // The idle time ran out; the timer is stopped.
  void Expired();

 private:
  void OnTimeout();
  void StartFor(int64_t milliseconds);

  QTimer timer_;
  int64_t NowMs() const { return clock_->SinceBoot().count(); }

  CLV_Clock* clock_ = &CLV_Clock::Real();
  int64_t deadline_ = 0;
  bool armed_ = false;
};

// Sees every key and mouse-button or wheel event the program handles (mouse moves are not
// input for this purpose) and reports it. Installed on the application object.
class CLVInputActivityFilter : public QObject {
  Q_OBJECT

 public:
  explicit CLVInputActivityFilter(std::function<void()> onInput, QObject* parent = nullptr)
      : QObject(parent), onInput_(std::move(onInput)) {}

  static bool IsUserInput(int eventType);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> onInput_;
};
