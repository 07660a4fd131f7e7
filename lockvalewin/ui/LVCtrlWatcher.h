#pragma once
// The Ctrl gesture that starts typing: Ctrl alone held for more than a quarter of a second and
// then released. Ctrl with any other key (Ctrl+C in the target program, say) never counts, nor
// does a shorter press. The watcher looks at the keyboard on a thread of its own, through a
// connection of its own, for as long as it lives.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/KeyboardSynthesizer.h"

class LVCtrlGesture {
 public:
  static constexpr std::chrono::milliseconds kMinimumHold{250};

  explicit LVCtrlGesture(KeyboardSynthesizer::KeySet controlKeys) : controlKeys_(controlKeys) {}
  // The keys down after a change, and when it happened; true when this change completes the gesture.
  bool Feed(const KeyboardSynthesizer::KeySet& keysDown, KeyboardSynthesizer::TimePoint when);

 private:
  KeyboardSynthesizer::KeySet controlKeys_;
  bool held_ = false;
  bool otherKey_ = false;
  KeyboardSynthesizer::TimePoint pressed_{};
};

class LVCtrlWatcher {
 public:
  // Runs onGesture on the watcher's thread each time the gesture is made; the caller passes it on
  // to its own thread (a queued call).
  LVCtrlWatcher(std::unique_ptr<KeyboardSynthesizer> keyboard, std::function<void()> onGesture);
  // Stops and joins the thread.
  ~LVCtrlWatcher();
  LVCtrlWatcher(const LVCtrlWatcher&) = delete;
  LVCtrlWatcher& operator=(const LVCtrlWatcher&) = delete;

 private:
  void Run();

  std::unique_ptr<KeyboardSynthesizer> keyboard_;
  std::function<void()> onGesture_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
