#pragma once
// The pause between two attempts of a failed transfer. The client's pause can be cut short by a
// cancel, so that a user who cancels during a retry does not wait for it; tests give their own
// pause that records the waits instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <mutex>

class CLVRetryPause {
 public:
  virtual ~CLVRetryPause() = default;
  // Waits for the duration or until Interrupt.
  virtual void Pause(std::chrono::milliseconds duration) = 0;
  // Ends the current pause and the next one at once (a cancel that comes before the pause).
  virtual void Interrupt() = 0;
  // Forgets an interruption that no pause consumed.
  virtual void Reset() = 0;
};

class CLVClockRetryPause : public CLVRetryPause {
 public:
  void Pause(std::chrono::milliseconds duration) override;
  void Interrupt() override;
  void Reset() override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
};
