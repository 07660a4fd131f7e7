#pragma once
// Commands of the windows run work of the core, which reports failures by raising CLV_Exception.
// Such an error is shown to the user here and never passed on into Qt's event loop.

#include "runtime/CLV_Exception.h"
#include "ui/LVProgramError.h"

// Runs the work; a core error is shown. False when it failed.
template <class F>
bool Guarded(F&& work) {
  try {
    work();
    return true;
  } catch (const CLV_Exception& e) {
    LVShowProgramError(e);
    return false;
  }
}
