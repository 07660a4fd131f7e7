#pragma once
// What the sync server needs of the program around it. The server's worker threads call these;
// a desktop program hands each call to its user-interface thread and waits for it to finish, so
// a device's request is answered only once the windows are ready for it.

#include <chrono>
#include <string>
#include <vector>

// What the program found when it read an uploaded wallet with the offered wallet's master
// password.
enum class LVUploadCheck {
  kSound,       // every entry reads: the upload may replace the wallet
  kDamaged,     // it does not read as an intact wallet under that password: refused
  kCannotCheck  // the program does not know the password (the wallet is not open)
};

class LVServerHost {
 public:
  virtual ~LVServerHost() = default;
  // A paired device starts a sync: open editors of offered wallets are closed (asking to save)
  // and their windows hidden. Called again for every start request of one visit.
  virtual void DeviceSyncStarting() = 0;
  // The device says it is done: the hidden wallets are read again and shown.
  virtual void DeviceSyncEnded() = 0;
  // A device asks to pair: show this number (1 ... 9998) with the device's name.
  virtual void ShowPairing(int number, const std::string& deviceName) = 0;
  // The device paired (or the pairing ended): close the pairing dialog.
  virtual void ClosePairing() = 0;
  // Too many wrong pairing numbers: pairing is paused for everyone for the time left. The user
  // is told so, with how many wrong numbers came from how many addresses (someone on the network
  // may be guessing).
  virtual void PairingPaused(std::chrono::seconds left, int wrongNumbers, int addresses) = 0;
  // The full paths of the wallets offered to devices, in list order, taken under the file-list
  // lock. Paths whose files are gone may be included; the server checks.
  virtual std::vector<std::string> OfferedWallets() = 0;
  // Reads an upload meant to replace the offered wallet at the path with that wallet's master
  // password, where the program knows it (the wallet is open in a window).
  virtual LVUploadCheck CheckUploadedWallet(const std::string& /*path*/, const std::string& /*bytes*/) {
    return LVUploadCheck::kCannotCheck;
  }
};
