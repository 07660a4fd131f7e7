#pragma once
// The program's side of the sync server in tests without windows: it records what the server
// asked of the user interface (the pairing numbers shown, the bracket's start and end) and offers
// the wallets the test lists.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/LVServerHost.h"

namespace nettest {

class RecordingServerHost : public LVServerHost {
 public:
  void DeviceSyncStarting() override {
    std::lock_guard lock(mutex_);
    events_.push_back("starting");
  }
  void DeviceSyncEnded() override {
    std::lock_guard lock(mutex_);
    events_.push_back("ended");
  }
  void ShowPairing(int number, const std::string& deviceName) override {
    std::lock_guard lock(mutex_);
    numbers_.push_back(number);
    events_.push_back("show " + deviceName);
  }
  void ClosePairing() override {
    std::lock_guard lock(mutex_);
    events_.push_back("close");
  }
  void PairingPaused(std::chrono::seconds left, int wrongNumbers, int addresses) override {
    std::lock_guard lock(mutex_);
    pauses_.push_back(left);
    events_.push_back("paused " + std::to_string(wrongNumbers) + " from " + std::to_string(addresses));
  }
  LVUploadCheck CheckUploadedWallet(const std::string& path, const std::string& bytes) override {
    std::lock_guard lock(mutex_);
    events_.push_back("check " + path);
    return uploadCheck_ ? uploadCheck_(bytes) : LVUploadCheck::kCannotCheck;
  }
  std::vector<std::string> OfferedWallets() override {
    std::lock_guard lock(mutex_);
    return offered_;
  }

  void Offer(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    offered_ = std::move(paths);
  }
  // How the program reads uploads with the master password; unset: it cannot.
  void SetUploadCheck(std::function<LVUploadCheck(const std::string&)> check) {
    std::lock_guard lock(mutex_);
    uploadCheck_ = std::move(check);
  }
  std::vector<std::chrono::seconds> Pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  std::vector<int> Numbers() {
    std::lock_guard lock(mutex_);
    return numbers_;
  }
  int LastNumber() {
    std::lock_guard lock(mutex_);
    return numbers_.empty() ? 0 : numbers_.back();
  }
  std::vector<std::string> TakeEvents() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> offered_;
  std::vector<int> numbers_;
  std::vector<std::string> events_;
  std::vector<std::chrono::seconds> pauses_;
  std::function<LVUploadCheck(const std::string&)> uploadCheck_;
};

}  // namespace nettest
