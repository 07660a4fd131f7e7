#pragma once
// Runs a client call on a thread of its own while this (the user-interface) thread keeps its
// event loop going, so that the server side it talks to can answer; returns the call's result.

#include <QTest>
#include <thread>

template <class F>
auto FromAnotherThread(F call) {
  using Result = decltype(call());
  Result result{};
  bool done = false;
  std::thread worker([&] {
    result = call();
    done = true;
  });
  while (!done) QTest::qWait(5);
  worker.join();
  QTest::qWait(20);  // the handler runs after the answer
  return result;
}
