#include "CLVRetryPause.h"

void CLVClockRetryPause::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, duration, [this] { return interrupted_; });
}

void CLVClockRetryPause::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

void CLVClockRetryPause::Reset() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
}
