#include "sync/CLV_SyncThread.h"

#include <pthread.h>

#include <exception>
#include <future>

#include "runtime/CLV_System.h"

CLV_SyncThread::CLV_SyncThread(std::unique_ptr<CLV_SyncClientUIDelegate> ui, CLV_SyncAllSourcesInfo& sources)
    : ui_(std::move(ui)) {
  std::promise<void> made;
  std::future<void> madeFuture = made.get_future();
  thread_ = std::thread([this, &sources, &made] {
    pthread_setname_np(pthread_self(), "SyncThread");
    driver_ = std::make_unique<CLV_SyncDriver>(*ui_, sources);
    made.set_value();
    try {
      driver_->Run();
    } catch (const std::exception& error) {
      // The loop handles every error of a run; what still arrives here stops synchronization,
      // not the program.
      CLV_System::LogWriteNarrow("sync thread stopped: ", error.what());
    }
  });
  madeFuture.wait();
}

CLV_SyncThread::~CLV_SyncThread() {
  driver_->RequestStop();
  thread_.join();
}
