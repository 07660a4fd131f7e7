#pragma once
// The sync thread: one std::thread named "SyncThread" that creates the driver and runs its loop
// for the life of the process. The application owns one of these; destroying it stops the loop
// (cancelling a transfer in progress, releasing a wait) and joins the thread.
//
// While it runs, the driver is published process-wide (CLV_SyncThread::Driver) for the user
// interface.

#include <memory>
#include <thread>

#include "sync/CLV_SyncClientUIDelegate.h"
#include "sync/CLV_SyncDriver.h"
#include "sync/CLV_SyncPreferences.h"

class CLV_SyncThread {
 public:
  // Starts the thread and returns once its driver exists. The sources are the process-wide
  // ones unless a test passes its own.
  explicit CLV_SyncThread(std::unique_ptr<CLV_SyncClientUIDelegate> ui,
                          CLV_SyncAllSourcesInfo& sources = SyncSources());
  ~CLV_SyncThread();
  CLV_SyncThread(const CLV_SyncThread&) = delete;
  CLV_SyncThread& operator=(const CLV_SyncThread&) = delete;

  CLV_SyncDriver& Driver() const { return *driver_; }
  CLV_SyncClientUIDelegate& UI() const { return *ui_; }

 private:
  std::unique_ptr<CLV_SyncClientUIDelegate> ui_;
  std::unique_ptr<CLV_SyncDriver> driver_;
  std::thread thread_;
};
