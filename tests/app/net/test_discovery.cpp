// Discovery through Avahi's DNS-SD library: without a daemon (the "unknown" error is retried and
// then taken as discovery being off) and without the library.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "net/CLVBonjour.h"

namespace {

using Pauses = std::vector<std::chrono::milliseconds>;

CLVBonjour::Options Identified(const std::string& identity) {
  CLVBonjour::Options options;
  options.ownIdentity = identity;
  return options;
}

TEST(Discovery, WithoutADaemonRegistrationIsTriedEightTimesAndGivenUpSilently) {
  // A bus nobody listens on: the library answers the generic "unknown" error at once.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lockvale-test-bus", 1);
  Pauses pauses;
  std::vector<int32_t> reported;
  CLVBonjour bonjour({.ownIdentity = "id",
                      .reportError = [&](int32_t code) { reported.push_back(code); },
                      .pause = [&](std::chrono::milliseconds wait) { pauses.push_back(wait); }});
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (!bonjour.Available()) GTEST_SKIP() << "Avahi's DNS-SD library is not installed";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lockvale-test-bus", 1);
  EXPECT_FALSE(bonjour.Register(true, 5756));
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_FALSE(bonjour.Registered());
  EXPECT_EQ(pauses, Pauses(CLVBonjour::kRegisterAttempts - 1, CLVBonjour::kRegisterPause));
  EXPECT_TRUE(reported.empty()) << "the unknown error is no error to show";
}

TEST(Discovery, WithoutTheLibraryEveryOperationDoesNothingAndTheNameIsTheHostName) {
  CLVBonjour::Options options = Identified("id");
  options.libraryName = "libdns_sd_missing.so.1";
  CLVBonjour bonjour(options);
  EXPECT_FALSE(bonjour.Available());
  EXPECT_FALSE(bonjour.Register(true, 5756));
  bonjour.StartBrowsing();
  bonjour.StopBrowsing();
  EXPECT_TRUE(bonjour.Machines().empty());
  std::array<uint8_t, 4> address{};
  uint16_t port = 0;
  EXPECT_FALSE(bonjour.ResolveHostAddress("phone.local.", address, port));
  EXPECT_EQ(bonjour.OwnName(), CLVNoDiscovery().OwnName());
}

}  // namespace
