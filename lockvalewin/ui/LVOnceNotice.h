#pragma once
// Notices a run shows at most once each: something the desktop cannot do for the program, said
// plainly where it first matters and not again until the next start. The notice does not wait for
// an answer (nothing depends on it), and its text is the program's own, shown as plain text.

#include <QString>
#include <cstdint>

class QMessageBox;

class LVOnceNotice {
 public:
  // Shows the numbered string unless this run showed it already; the notice, or null when it was
  // shown before.
  static QMessageBox* Show(uint32_t stringId);
  // Whether this run showed the numbered string.
  static bool Shown(uint32_t stringId);
};
