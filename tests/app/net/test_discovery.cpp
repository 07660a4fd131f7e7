// Discovery through Avahi's DNS-SD library: with a real Avahi daemon in a private network
// namespace (one computer's registration found by another's browse and resolved to its address,
// and recognised as its own by the computer that made it), without a daemon (the "unknown" error
// is retried and then taken as discovery being off), and without the library.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "AvahiNamespace.h"
#include "net/CLVBonjour.h"
#include "support/TestProcess.h"

namespace {

using Pauses = std::vector<std::chrono::milliseconds>;

CLVBonjour::Options Identified(const std::string& identity) {
  CLVBonjour::Options options;
  options.ownIdentity = identity;
  return options;
}

bool HasRecord(CLVBonjour& bonjour, const std::string& serviceName, bool own) {
  for (const CLVBonjour::MachineRecord& record : bonjour.Machines()) {
    if (record.serviceName == serviceName && record.own == own) return true;
  }
  return false;
}

TEST(Discovery, ARegistrationIsFoundByAnotherComputerResolvedToItsAddressAndKnownAsOwnByItsMaker) {
  nettest::AvahiNamespace avahi;
  if (!avahi.Ready()) GTEST_SKIP() << "no private Avahi daemon: " << avahi.Why();

  CLVBonjour a(Identified("A-installation-id"));
  CLVBonjour b(Identified("B-installation-id"));
  ASSERT_TRUE(a.Available());
  ASSERT_TRUE(a.Register(true, 5756)) << avahi.Log();
  EXPECT_TRUE(a.Registered());

  b.StartBrowsing();
  EXPECT_TRUE(nettest::WaitFor([&] { return HasRecord(b, a.ServiceName(), false); }))
      << "B never saw A's service\n"
      << avahi.Log();
  // B resolves the host of A's record to the address A publishes (the namespace has only lo).
  std::array<uint8_t, 4> address{};
  uint16_t port = 0;
  const std::string host = CLVNoDiscovery().OwnName();
  EXPECT_TRUE(b.ResolveHostAddress(host, address, port)) << host << "\n" << avahi.Log();
  EXPECT_EQ(address, (std::array<uint8_t, 4>{127, 0, 0, 1}));
  EXPECT_EQ(port, 5756);
  b.StopBrowsing();

  // A's own browse marks its own record; its network name is then the record's host.
  a.StartBrowsing();
  EXPECT_TRUE(nettest::WaitFor([&] { return HasRecord(a, a.ServiceName(), true); }));
  a.StopBrowsing();

  // Withdrawn: B's next browse no longer finds it.
  ASSERT_TRUE(a.Register(false, 0));
  b.StartBrowsing();
  EXPECT_TRUE(nettest::WaitFor([&] { return !HasRecord(b, a.ServiceName(), false); }));
  b.StopBrowsing();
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
