// The process-wide protections that must be in place before the first secret exists.

#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/CLV_PosixSystem.h"

bool CLV_PosixSystem::ForbidCoreDumps() {
  // Not dumpable: the kernel writes no core file (nor hands one to a core-dump pipe), and other
  // processes of the user cannot attach to read the memory. A core size limit of 0 covers a
  // kernel told to dump even undumpable processes. Only the soft limit is lowered: programs the
  // user launches from here start dumpable again and may raise their own limit.
  const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  struct rlimit limit {};
  bool noCore = ::getrlimit(RLIMIT_CORE, &limit) == 0;
  if (noCore) {
    limit.rlim_cur = 0;
    noCore = ::setrlimit(RLIMIT_CORE, &limit) == 0;
  }
  return undumpable && noCore;
}
