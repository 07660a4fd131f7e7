/*
 * Carries the sync server's callbacks to the tray window's thread. RunOnInterfaceThread queues
 * each piece of work there and polls every 100 ms until the work is done or the server is
 * stopping. The work captures its data by value or through a shared pointer, so it can still run
 * safely after the waiter has given up. OfferedWallets instead reads the settings directly, under
 * the file-sync list's lock.
 */
#include "ui/CLVDeviceSyncHost.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "app/CFileSyncList.h"
#include "net/LVServer.h"
#include "ui/CAppTray.h"
#include "ui/ClockvalewinApp.h"

namespace {
constexpr std::chrono::milliseconds kStopCheck{100};
}

// Does nothing when the tray is gone. On the tray's own thread the work runs directly, because
// queuing it and then waiting would block the very event loop that has to run it.
void CLVDeviceSyncHost::RunOnInterfaceThread(std::function<void(CAppTrayFrame&)> work) {
  CAppTrayFrame* tray = tray_.data();
  if (tray == nullptr) return;
  if (QThread::currentThread() == tray->thread()) {
    work(*tray);
    return;
  }
  // The promise is shared, so the queued work can still set it after this wait has returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  QPointer<CAppTrayFrame> target = tray;
  QMetaObject::invokeMethod(
      tray,
      [target, work = std::move(work), done] {
        // The tray may be destroyed before the queued work runs; the promise is set either way.
        if (target != nullptr) work(*target);
        done->set_value();
      },
      Qt::QueuedConnection);
  while (finished.wait_for(kStopCheck) != std::future_status::ready) {
    // Without a server set, the wait lasts until the work finishes.
    if (server_ != nullptr && server_->Stopping()) return;
  }
}

void CLVDeviceSyncHost::DeviceSyncStarting() {
  // The message argument is 0 when a sync starts and 1 when it ends.
  RunOnInterfaceThread([](CAppTrayFrame& tray) { tray.OnDeviceSyncMessage(0); });
}

void CLVDeviceSyncHost::DeviceSyncEnded() {
  RunOnInterfaceThread([](CAppTrayFrame& tray) { tray.OnDeviceSyncMessage(1); });
}

void CLVDeviceSyncHost::ShowPairing(int number, const std::string& deviceName) {
  const QString name = QString::fromStdString(deviceName);
  RunOnInterfaceThread([number, name](CAppTrayFrame& tray) {
    // The number goes into the high 16 bits and 1 into the low bits; ClosePairing sends 0. For
    // example, 1234 gives 80871425.
    tray.OnPairingMessage((static_cast<uint32_t>(number) << 16) + 1, name);
  });
}

void CLVDeviceSyncHost::ClosePairing() {
  RunOnInterfaceThread([](CAppTrayFrame& tray) { tray.OnPairingMessage(0, QString()); });
}

void CLVDeviceSyncHost::PairingPaused(std::chrono::seconds left, int wrongNumbers, int addresses) {
  RunOnInterfaceThread([left, wrongNumbers, addresses](CAppTrayFrame& tray) {
    tray.OnPairingPaused(left, wrongNumbers, addresses);
  });
}

LVUploadCheck CLVDeviceSyncHost::CheckUploadedWallet(const std::string& path, const std::string& bytes) {
  // The wait may give up when the server stops while the work still runs later: the work owns
  // what it uses. Not checked is never sound: the previous file is then kept.
  struct Check {
    QString wallet;
    std::string bytes;
    std::atomic<LVUploadCheck> result{LVUploadCheck::kCannotCheck};
  };
  auto check = std::make_shared<Check>();
  check->wallet = QString::fromStdString(path);
  check->bytes = bytes;
  RunOnInterfaceThread([check](CAppTrayFrame&) {
    if (ClockvalewinApp* app = ClockvalewinApp::Get())
      check->result = app->CheckDeviceUpload(check->wallet, check->bytes);
  });
  // Gives kCannotCheck when there is no application, or when the wait gave up before the check
  // ran.
  return check->result;
}

std::vector<std::string> CLVDeviceSyncHost::OfferedWallets() {
  std::vector<std::string> paths;
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app == nullptr) return paths;
  // The lock is held while the paths are copied into standard strings.
  CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
  for (const QString& path : app->Settings().fileSyncList.Paths(false)) paths.push_back(path.toStdString());
  return paths;
}
