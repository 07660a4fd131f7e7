#pragma once
// What the transports need from network discovery: a device found on the local network is
// addressed by its DNS-SD host name ("name.local.") and port, and the request goes to the IPv4
// address that discovery found for that name; the computer's own network name is sent to devices
// as "From".

#include <array>
#include <cstdint>
#include <string>

class CLVDiscoveryLookup {
 public:
  virtual ~CLVDiscoveryLookup() = default;
  // The IPv4 address and port of a discovered host; false when the name is not known.
  virtual bool ResolveHostAddress(const std::string& hostName, std::array<uint8_t, 4>& address,
                                  uint16_t& port) = 0;
  // This computer's DNS-SD host name.
  virtual std::string OwnName() = 0;
};

// For programs without discovery: no name is ever known, so such URLs are sent as they are, and
// the computer's name is its host name in the ".local." domain.
class CLVNoDiscovery : public CLVDiscoveryLookup {
 public:
  bool ResolveHostAddress(const std::string&, std::array<uint8_t, 4>&, uint16_t&) override { return false; }
  std::string OwnName() override;
};
