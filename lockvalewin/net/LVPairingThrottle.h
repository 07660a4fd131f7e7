#pragma once
// Protects the pairing number from being guessed: after kMaxWrongNumbers wrong numbers in a row
// from one address, that address is refused every start request for kBlockTime. Only a correct
// number ends a row. The clock is injectable so that tests need not wait a minute.

#include <chrono>
#include <functional>
#include <map>
#include <string>

class LVPairingThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxWrongNumbers = 3;
  static constexpr std::chrono::seconds kBlockTime{60};

  explicit LVPairingThrottle(std::function<Clock::time_point()> now = Clock::now);

  // Whether the address is refused now.
  bool IsBlocked(const std::string& address);
  // A wrong number from the address; true when this one starts a block.
  bool WrongNumber(const std::string& address);
  // The address paired: its row of wrong numbers ends.
  void Paired(const std::string& address);

 private:
  struct Record {
    int wrongInARow = 0;
    Clock::time_point blockedUntil{};
  };
  // Forgets addresses that are neither blocked nor in a row, so that a flood from many
  // addresses cannot grow the table without end.
  void Prune(Clock::time_point now);

  std::function<Clock::time_point()> now_;
  std::map<std::string, Record> records_;
};
