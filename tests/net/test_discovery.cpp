// Discovery through Avahi's DNS-SD library: with a real Avahi daemon in a private network
// namespace (one computer's registration found by another's browse and resolved to its address,
// resolved by the browse thread itself and kept resolved while it is announced again, and
// recognised as its own by the computer that made it), without a daemon (the "unknown" error is
// retried and then taken as discovery being off), and without the library.

#include <gtest/gtest.h>
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "AvahiNamespace.h"
#include "net/CLVBonjour.h"
#include "net/LVServerIdentity.h"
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

std::optional<CLVBonjour::MachineRecord> RecordOf(CLVBonjour& bonjour, const std::string& serviceName) {
  for (const CLVBonjour::MachineRecord& record : bonjour.Machines()) {
    if (record.serviceName == serviceName) return record;
  }
  return std::nullopt;
}

// The daemon in the namespace carries this computer's host name.
bool IsThisHost(std::string name) {
  if (name.ends_with('.')) name.pop_back();
  std::string expected = CLVNoDiscovery().OwnName();
  expected.pop_back();
  return strcasecmp(name.c_str(), expected.c_str()) == 0;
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

TEST(Discovery, AFoundMachineIsResolvedByTheBrowseThreadAndStaysResolvedWhileItIsAnnouncedAgain) {
  nettest::AvahiNamespace avahi;
  if (!avahi.Ready()) GTEST_SKIP() << "no private Avahi daemon: " << avahi.Why();

  CLVBonjour other(Identified(LVServerIdentity("other-installation-id")));
  CLVBonjour here(Identified(LVServerIdentity("this-installation-id")));
  ASSERT_TRUE(other.Register(true, 40123)) << avahi.Log();

  // Nobody asks for an address: the browse thread resolves what its pass found.
  here.StartBrowsing();
  ASSERT_TRUE(nettest::WaitFor(
      [&] {
        const auto record = RecordOf(here, other.ServiceName());
        return record && record->Resolved();
      },
      800))
      << "the other computer's service was never resolved\n"
      << avahi.Log();
  const CLVBonjour::MachineRecord resolved = *RecordOf(here, other.ServiceName());
  EXPECT_TRUE(IsThisHost(resolved.hostTarget)) << resolved.hostTarget;
  EXPECT_EQ(resolved.port, 40123);
  EXPECT_EQ(resolved.address, (std::array<uint8_t, 4>{127, 0, 0, 1}));
  EXPECT_FALSE(resolved.own);

  // Every further pass announces the service again; each look at the list in between finds it
  // still resolved, with what was resolved for it.
  const uint64_t repliesSoFar = here.BrowseReplies();
  int looks = 0;
  int unresolvedLooks = 0;
  EXPECT_TRUE(nettest::WaitFor(
      [&] {
        const auto record = RecordOf(here, other.ServiceName());
        ++looks;
        if (!record || record->hostTarget != resolved.hostTarget || record->port != resolved.port ||
            !record->hasAddress)
          ++unresolvedLooks;
        return here.BrowseReplies() >= repliesSoFar + 2;
      },
      800))
      << "no further browse replies came";
  EXPECT_EQ(unresolvedLooks, 0) << "of " << looks << " looks";
  const auto after = RecordOf(here, other.ServiceName());
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->Resolved());
  EXPECT_EQ(after->hostTarget, resolved.hostTarget);
  here.StopBrowsing();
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
