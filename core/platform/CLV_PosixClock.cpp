/*
 * Implements CLV_Clock on POSIX: the steady clock for intervals, CLOCK_BOOTTIME for time since
 * boot, the system clock for wall time, and a wait that a stop token can cut short. Real returns
 * one shared instance.
 */
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/CLV_Clock.h"

namespace {

class PosixClock final : public CLV_Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

  std::chrono::milliseconds SinceBoot() override {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // Truncated to whole milliseconds: 2 s and 1,999,999 ns give 2001 ms.
    return std::chrono::seconds(now.tv_sec) + std::chrono::milliseconds(now.tv_nsec / 1000000);
  }

  std::chrono::system_clock::time_point WallNow() override { return std::chrono::system_clock::now(); }

 protected:
  void Wait(std::chrono::milliseconds duration, const std::stop_token& stop) override {
    // A token that can never be stopped needs no condition variable, so a plain sleep does.
    if (!stop.stop_possible()) {
      std::this_thread::sleep_for(duration);
      return;
    }
    // Nothing but the stop wakes this wait: the mutex and the condition are the call's own.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The always-false predicate turns spurious wakeups back into waiting.
    wake.wait_for(lock, stop, duration, [] { return false; });
  }
};

}  // namespace

CLV_Clock& CLV_Clock::Real() {
  static PosixClock clock;
  return clock;
}
