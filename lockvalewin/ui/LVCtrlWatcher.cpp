/*
 * Detects the Ctrl gesture. The watcher's thread waits for key changes in short looks and feeds
 * each set of keys down, with its time, to an LVCtrlGesture. It calls onGesture whenever a change
 * completes the gesture. The destructor sets stop_, which the loop sees within one look period,
 * and then joins the thread.
 */
#include "ui/LVCtrlWatcher.h"

#include <utility>

namespace {

// How long one look at the keyboard waits before the thread checks whether it should end.
constexpr std::chrono::milliseconds kLookPeriod{50};

}  // namespace

bool LVCtrlGesture::Feed(const KeyboardSynthesizer::KeySet& keysDown, KeyboardSynthesizer::TimePoint when) {
  const bool control = (keysDown & controlKeys_).any();
  const bool other = (keysDown & ~controlKeys_).any();
  if (!held_) {
    if (!control) return false;
    held_ = true;
    pressed_ = when;
    otherKey_ = other;
    return false;
  }
  if (other) otherKey_ = true;
  if (control) return false;
  held_ = false;
  // For example, Ctrl down at 0 ms and released alone at 300 ms gives true, while a release at 200
  // ms gives false.
  return !otherKey_ && when - pressed_ > kMinimumHold;
}

LVCtrlWatcher::LVCtrlWatcher(std::unique_ptr<KeyboardSynthesizer> keyboard, std::function<void()> onGesture)
    : keyboard_(std::move(keyboard)), onGesture_(std::move(onGesture)) {
  if (keyboard_) thread_ = std::thread([this] { Run(); });
}

LVCtrlWatcher::~LVCtrlWatcher() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void LVCtrlWatcher::Run() {
  LVCtrlGesture gesture(keyboard_->ControlKeys());
  KeyboardSynthesizer::KeySet keys = keyboard_->KeysDown();
  gesture.Feed(keys, std::chrono::steady_clock::now());
  while (!stop_) {
    const auto when = keyboard_->NextKeyChange(keys, kLookPeriod);
    if (when && gesture.Feed(keys, *when)) onGesture_();
  }
}
