#include "LVPairingThrottle.h"

#include <algorithm>

namespace {
// Beyond this many remembered addresses, those without a reason to be remembered are dropped.
constexpr size_t kPruneAbove = 1024;
// The count of distinct addresses told to the user stops growing here (a flood from claimed
// addresses must not grow memory without end).
constexpr size_t kMaxCountedAddresses = 4096;
}  // namespace

LVPairingThrottle::LVPairingThrottle(CLV_Clock& clock) : clock_(clock) {}

bool LVPairingThrottle::IsBlocked(const std::string& address) {
  const auto found = records_.find(address);
  if (found == records_.end()) return false;
  if (found->second.blockedUntil > clock_.Now()) return true;
  // A block that ran out gives the address a fresh row.
  if (found->second.wrongInARow >= kMaxWrongNumbers) found->second.wrongInARow = 0;
  return false;
}

bool LVPairingThrottle::IsPaused() {
  return pausedUntil_ > clock_.Now();
}

void LVPairingThrottle::ForgetQuietPast(TimePoint now) {
  if (wrongNumbers_ == 0 || now - lastWrong_ < kQuietReset) return;
  wrongThisRound_ = 0;
  pausesTaken_ = 0;
  wrongNumbers_ = 0;
  wrongAddresses_.clear();
}

bool LVPairingThrottle::WrongNumber(const std::string& address) {
  const TimePoint now = clock_.Now();
  ForgetQuietPast(now);
  lastWrong_ = now;
  ++wrongNumbers_;
  if (wrongAddresses_.size() < kMaxCountedAddresses) wrongAddresses_.insert(address);
  // During a pause nothing was compared: the attempt is counted for the user, not for a round.
  if (pausedUntil_ > now) return false;

  bool startsSomething = false;
  if (++wrongThisRound_ >= kWrongNumbersPerRound) {
    wrongThisRound_ = 0;
    const int doublings = std::min(pausesTaken_, 30);
    const auto pause = std::min<std::chrono::minutes>(kFirstPause * (int64_t{1} << doublings), kLongestPause);
    ++pausesTaken_;
    pausedUntil_ = now + pause;
    startsSomething = true;
  }

  if (records_.size() > kPruneAbove) Prune(now);
  Record& record = records_[address];
  if (++record.wrongInARow >= kMaxWrongNumbers) {
    record.blockedUntil = now + kBlockTime;
    startsSomething = true;
  }
  return startsSomething;
}

void LVPairingThrottle::Paired(const std::string& address) {
  records_.erase(address);
  wrongThisRound_ = 0;
  pausesTaken_ = 0;
  wrongNumbers_ = 0;
  wrongAddresses_.clear();
}

LVPairingThrottle::Pause LVPairingThrottle::CurrentPause() {
  return Pause{pausedUntil_, wrongNumbers_, static_cast<int>(wrongAddresses_.size())};
}

void LVPairingThrottle::Prune(TimePoint now) {
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->second.blockedUntil <= now && it->second.wrongInARow < kMaxWrongNumbers - 1) {
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
}
