// The real clock's waits with a stop: a stop from another thread ends a wait that would otherwise
// last an hour (the client's pause between attempts is cut short so by a cancel).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "runtime/CLV_Clock.h"

namespace {

using namespace std::chrono_literals;

TEST(RealClock, AStopFromAnotherThreadEndsAWait) {
  std::atomic<bool> woke = false;
  std::jthread sleeper([&woke](std::stop_token stop) {
    CLV_Clock::Real().SleepFor(1h, stop);
    woke = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(woke) << "the wait did not wait";
  sleeper.request_stop();
  sleeper.join();  // an hour without the stop
  EXPECT_TRUE(woke);
}

}  // namespace
