#pragma once
// A clock for tests: its time passes only when the test advances it or when the code under test
// waits; a wait returns at once and moves the clock by its duration (by nothing when its stop was
// already requested, as a real wait would end at once). Every wait is recorded. The threads of a
// server under test may read it while the test moves it.

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "runtime/CLV_Clock.h"

class TestClock : public CLV_Clock {
 public:
  // The calendar time at the start; the steady time starts at the real one, so that the steady
  // clock's zero stays a time that never came.
  explicit TestClock(std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::now())
      : wallStart_(wallStart) {}

  std::chrono::steady_clock::time_point Now() override { return steadyStart_ + Elapsed(); }
  std::chrono::milliseconds SinceBoot() override { return kBootStart + Elapsed(); }
  std::chrono::system_clock::time_point WallNow() override { return wallStart_ + Elapsed(); }

  void Advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    elapsed_ += by;
  }
  // Advances to the steady time given, if it is not past.
  void AdvanceTo(std::chrono::steady_clock::time_point when) {
    std::lock_guard lock(mutex_);
    const auto ahead = std::chrono::ceil<std::chrono::milliseconds>(when - steadyStart_);
    elapsed_ = std::max(elapsed_, ahead);
  }
  std::chrono::milliseconds Elapsed() const {
    std::lock_guard lock(mutex_);
    return elapsed_;
  }
  // The waits asked for, in order, with the duration each asked for.
  std::vector<std::chrono::milliseconds> Sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

  // Back to the start: no time passed, no wait recorded, no hook.
  void Reset() {
    {
      std::lock_guard lock(mutex_);
      elapsed_ = std::chrono::milliseconds(0);
      sleeps_.clear();
    }
    onSleep = nullptr;
  }

  // Runs after each wait with the time passed since the start: a test changes states there.
  std::function<void(std::chrono::milliseconds)> onSleep;

 protected:
  void Wait(std::chrono::milliseconds duration, const std::stop_token& stop) override {
    std::chrono::milliseconds elapsed;
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
      if (!stop.stop_requested()) elapsed_ += duration;
      elapsed = elapsed_;
    }
    if (onSleep) onSleep(elapsed);
  }

 private:
  // A computer that has been on for a while.
  static constexpr std::chrono::milliseconds kBootStart{std::chrono::hours(5)};

  const std::chrono::steady_clock::time_point steadyStart_ = std::chrono::steady_clock::now();
  const std::chrono::system_clock::time_point wallStart_;
  mutable std::mutex mutex_;
  std::chrono::milliseconds elapsed_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
};
