#pragma once
// The user-interface side of a synchronization as the core sees it. The sync driver talks to
// the user only through this interface; the application implements it.
//
// This declares the log part; the driver adds the page, progress, password and file slots.

#include <cstdint>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"
#include "sync/CLV_SyncLog.h"

class CLV_SyncDriver;

class CLV_SyncClientUIDelegate : public CLV_Object {
 public:
  CLV_SyncClientUIDelegate() = default;
  CLV_SyncClientUIDelegate(const CLV_SyncClientUIDelegate&) = delete;
  CLV_SyncClientUIDelegate& operator=(const CLV_SyncClientUIDelegate&) = delete;

  // Records one event of a run. Types 0 and 1 start a new group once the last one holds
  // lines; an error (type 7) closes the last group. Nothing is logged when the formatter
  // gives an empty text.
  void AddLogLine(int32_t type, const CLV_String& text);

  // The display text of a log event; empty to leave the event out of the log.
  virtual CLV_String FormatLogLine(int32_t type, const CLV_String& text) = 0;

  CLV_SyncDriver* driver = nullptr;  // set by the driver's constructor
  CLV_Array<CLV_LogGroup> log;       // the runs of this process, oldest first
};
