#include "SetupLog.h"

#include <cstdio>

// Prints both views with explicit lengths and flushes at once, so lines keep their order.
void SetupLog(std::string_view source, std::string_view message) {
  std::printf("%.*s -- %.*s\n", static_cast<int>(source.size()), source.data(),
              static_cast<int>(message.size()), message.data());
  std::fflush(stdout);
}
