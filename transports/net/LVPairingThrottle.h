#pragma once
// Protects the pairing number from being guessed. Two rules, both needed:
//  - per address: after kMaxWrongNumbers wrong numbers in a row from one address, that address is
//    refused every start request for kBlockTime. Only a correct number ends a row.
//  - for everyone: after kWrongNumbersPerRound wrong numbers from any addresses, pairing pauses
//    for everybody: the first pause lasts kFirstPause and each further one twice the one before,
//    up to kLongestPause. An attacker who claims a new address for every guess therefore gets a
//    few dozen guesses a day (a 1-in-9998 chance each), not thousands. A pairing with the right
//    number, or a whole kQuietReset without any wrong number, starts again from the first pause.
// A paused pairing compares no number at all, not even the right one.
//
// The throttle also counts what it saw, so that the user can be told of an attack. The clock is
// handed in so that tests need not wait. Not thread-safe: the server calls it under its lock.

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "runtime/CLV_Clock.h"

class LVPairingThrottle {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr int kMaxWrongNumbers = 3;
  static constexpr std::chrono::seconds kBlockTime{60};
  static constexpr int kWrongNumbersPerRound = 3;
  static constexpr std::chrono::minutes kFirstPause{1};
  static constexpr std::chrono::minutes kLongestPause{1024};
  static constexpr std::chrono::hours kQuietReset{24};

  // What the user is told while pairing is paused.
  struct Pause {
    TimePoint until{};
    int wrongNumbers = 0;  // wrong numbers since the last pairing (or the last quiet day)
    int addresses = 0;     // from how many addresses they came
  };

  explicit LVPairingThrottle(CLV_Clock& clock = CLV_Clock::Real());

  // Whether the address is refused now.
  bool IsBlocked(const std::string& address);
  // Whether pairing is paused for everyone now.
  bool IsPaused();
  // A wrong number from the address; true when this one starts a block of the address or a pause
  // of pairing (the shown number must then be withdrawn).
  bool WrongNumber(const std::string& address);
  // The address paired: its row of wrong numbers ends, and so does the escalation of pauses.
  void Paired(const std::string& address);
  // The current pause, or a pause in the past when there is none.
  Pause CurrentPause();

 private:
  struct Record {
    int wrongInARow = 0;
    TimePoint blockedUntil{};
  };
  // Forgets addresses that are neither blocked nor in a row, so that a flood from many
  // addresses cannot grow the table without end.
  void Prune(TimePoint now);
  void ForgetQuietPast(TimePoint now);

  CLV_Clock& clock_;
  std::map<std::string, Record> records_;
  // For everyone:
  int wrongThisRound_ = 0;
  int pausesTaken_ = 0;
  TimePoint pausedUntil_{};
  TimePoint lastWrong_{};
  int wrongNumbers_ = 0;
  std::set<std::string> wrongAddresses_;  // bounded: see kMaxCountedAddresses
};
