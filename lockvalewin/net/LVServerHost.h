#pragma once
// What the sync server needs of the program around it. The server's worker threads call these;
// a desktop program hands each call to its user-interface thread and waits for it to finish, so
// a device's request is answered only once the windows are ready for it.

#include <string>
#include <vector>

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
  // The full paths of the wallets offered to devices, in list order, taken under the file-list
  // lock. Paths whose files are gone may be included; the server checks.
  virtual std::vector<std::string> OfferedWallets() = 0;
};
