#include "CLVDiscoveryLookup.h"

#include <unistd.h>

std::string CLVNoDiscovery::OwnName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost.local.";
  return std::string(name) + ".local.";
}
