/*
 * Gives every caller one process-wide clipboard, built on first use.
 */
#include "ui/CLVEntryClipboard.h"

CLVEntryClipboard& CLVEntryClipboard::Get() {
  static CLVEntryClipboard clipboard;
  return clipboard;
}
