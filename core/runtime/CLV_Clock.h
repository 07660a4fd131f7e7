#pragma once
// The program's one clock: everything that reads the time or waits asks a CLV_Clock, handed in
// by whoever made it (a constructor or a setter), so that a test gives a clock of its own that
// moves only when the test says so (tests/support/TestClock.h) and nothing really waits.
// CLV_Clock::Real() is the clock of the system, the one used wherever none was handed in.

#include <chrono>
#include <stop_token>

class CLV_Clock {
 public:
  CLV_Clock() = default;
  CLV_Clock(const CLV_Clock&) = delete;
  CLV_Clock& operator=(const CLV_Clock&) = delete;
  virtual ~CLV_Clock() = default;

  // For time-outs and waits: never goes back; stands still while the computer sleeps.
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Time since the computer started, its sleep included: for deadlines that a computer waking
  // from sleep must find passed.
  virtual std::chrono::milliseconds SinceBoot() = 0;
  // The calendar time; it jumps when the user sets the computer's clock.
  virtual std::chrono::system_clock::time_point WallNow() = 0;

  // Waits for the duration.
  void SleepFor(std::chrono::milliseconds duration) { Wait(duration, std::stop_token()); }
  // Waits for the duration, or only until a stop is requested (not at all when one already was).
  void SleepFor(std::chrono::milliseconds duration, const std::stop_token& stop) { Wait(duration, stop); }

  // The clock of the system, really waiting; one for the whole process.
  static CLV_Clock& Real();

 protected:
  virtual void Wait(std::chrono::milliseconds duration, const std::stop_token& stop) = 0;
};
