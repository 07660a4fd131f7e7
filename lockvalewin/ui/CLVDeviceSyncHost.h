#pragma once
// The desktop program's side of the sync server: what a device's requests ask of the user
// interface (the pairing dialog, the device-sync bracket) is handed to the tray window's thread
// and waited for, as a synchronous window message would be; the offered wallets are read under
// the file-list lock on the server's own thread.
//
// A call waiting for the user-interface thread gives up when the server stops (the user
// interface may be the one stopping it, waiting for the server's threads).

#include <QPointer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/LVServerHost.h"

class CAppTrayFrame;
class LVServer;

class CLVDeviceSyncHost : public LVServerHost {
 public:
  explicit CLVDeviceSyncHost(CAppTrayFrame* tray) : tray_(tray) {}
  // The server whose stop ends the waits; set once the server exists.
  void SetServer(LVServer* server) { server_ = server; }

  void DeviceSyncStarting() override;
  void DeviceSyncEnded() override;
  void ShowPairing(int number, const std::string& deviceName) override;
  void ClosePairing() override;
  void PairingPaused(std::chrono::seconds left, int wrongNumbers, int addresses) override;
  LVUploadCheck CheckUploadedWallet(const std::string& path, const std::string& bytes) override;
  std::vector<std::string> OfferedWallets() override;

 private:
  // Runs the work on the tray window's thread and waits for it to finish.
  void RunOnInterfaceThread(std::function<void(CAppTrayFrame&)> work);

  QPointer<CAppTrayFrame> tray_;
  LVServer* server_ = nullptr;
};
