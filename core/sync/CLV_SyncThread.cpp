#include "sync/CLV_SyncThread.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <future>

#include "runtime/CLV_System.h"

namespace {

std::atomic<CLV_SyncDriver*> gPublished{nullptr};

}  // namespace

CLV_SyncThread::CLV_SyncThread(std::unique_ptr<CLV_SyncClientUIDelegate> ui, CLV_SyncAllSourcesInfo& sources)
    : ui_(std::move(ui)) {
  std::promise<void> made;
  std::future<void> madeFuture = made.get_future();
  thread_ = std::thread([this, &sources, &made] {
    pthread_setname_np(pthread_self(), "SyncThread");
    driver_ = std::make_unique<CLV_SyncDriver>(*ui_, sources);
    CLV_SyncDriver* expected = nullptr;
    gPublished.compare_exchange_strong(expected, driver_.get());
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
  CLV_SyncDriver* mine = driver_.get();
  gPublished.compare_exchange_strong(mine, nullptr);
  driver_->RequestStop();
  thread_.join();
}

CLV_SyncDriver* CLV_SyncThread::Published() {
  return gPublished.load();
}
