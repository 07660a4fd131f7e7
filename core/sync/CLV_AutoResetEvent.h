#pragma once
// A hand-over between two threads that behaves like an auto-reset event: Wait blocks until the
// event is set and clears it on return; a Set that comes before the Wait is kept, so the next
// Wait returns at once. Several Sets before one Wait count as one.

#include <condition_variable>
#include <mutex>

class CLV_AutoResetEvent {
 public:
  void Set() {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    changed_.notify_one();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};
