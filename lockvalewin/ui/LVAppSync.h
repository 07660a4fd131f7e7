#pragma once
// The application's part of synchronization: the one sync wizard with its sync thread, the
// synchronize-now command, the timed synchronization of idle time and the sync file list.

#include <QStringList>
#include <cstdint>
#include <memory>

#include "app/SystemTime.h"
#include "runtime/CLV_Clock.h"

class ClockvalewinApp;
class CLV_SyncDriver;
class CLV_SyncThread;
class CSyncClientUI;
class CSyncWiz;

class LVAppSync {
 public:
  explicit LVAppSync(ClockvalewinApp& app);
  ~LVAppSync();
  LVAppSync(const LVAppSync&) = delete;
  LVAppSync& operator=(const LVAppSync&) = delete;

  // The wizard, made hidden on first need together with the sync thread and its driver; it lives
  // until Stop.
  CSyncWiz& Wizard();
  CSyncWiz* WizardIfMade() const { return wizard_.get(); }
  // The running driver; null until the wizard was made.
  CLV_SyncDriver* Driver() const;
  // No wizard yet, or the driver waits for the user and runs no background sync.
  bool DriverIdle() const;
  // Lets the sync thread go: no window is used any more, the thread is joined, the wizard goes.
  void Stop();
  // The wizard comes up and, unless it was up already, starts a new run at step 0.
  void SyncNow();
  void CheckTimedSync();
  static bool TimedSyncDue(int32_t intervalSeconds, int64_t secondsSinceStart, int64_t secondsSinceLast);
  // The clock of the timed synchronization (its calendar time); the caller keeps it.
  void SetClock(CLV_Clock& clock) { clock_ = &clock; }

  void IncludeInSync(const QStringList& paths);
  void ExcludeFromSync(const QString& path);
  QStringList LocalWalletsToOffer() const;
  bool AnyLocalWalletTakesPart() const;

 private:
  SYSTEMTIME ClockNow() const;

  ClockvalewinApp& app_;
  // Members go in reverse order: the thread (joined) before the wizard its delegate calls.
  std::unique_ptr<CSyncWiz> wizard_;
  CSyncClientUI* ui_ = nullptr;  // owned by the sync thread
  std::unique_ptr<CLV_SyncThread> thread_;
  CLV_Clock* clock_ = &CLV_Clock::Real();
};
