#include "LVPairingThrottle.h"

#include <utility>

namespace {
// Beyond this many remembered addresses, those without a reason to be remembered are dropped.
constexpr size_t kPruneAbove = 1024;
}  // namespace

LVPairingThrottle::LVPairingThrottle(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

bool LVPairingThrottle::IsBlocked(const std::string& address) {
  const auto found = records_.find(address);
  if (found == records_.end()) return false;
  if (found->second.blockedUntil > now_()) return true;
  // A block that ran out gives the address a fresh row.
  if (found->second.wrongInARow >= kMaxWrongNumbers) found->second.wrongInARow = 0;
  return false;
}

bool LVPairingThrottle::WrongNumber(const std::string& address) {
  const Clock::time_point now = now_();
  if (records_.size() > kPruneAbove) Prune(now);
  Record& record = records_[address];
  if (++record.wrongInARow < kMaxWrongNumbers) return false;
  record.blockedUntil = now + kBlockTime;
  return true;
}

void LVPairingThrottle::Paired(const std::string& address) {
  records_.erase(address);
}

void LVPairingThrottle::Prune(Clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->second.blockedUntil <= now && it->second.wrongInARow < kMaxWrongNumbers - 1) {
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
}
