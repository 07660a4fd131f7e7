#pragma once
// The wallet windows' template. An open started from the wallet window that shows the empty,
// untitled, unchanged wallet the program starts with (or that New made) takes over that window
// instead of opening a second one; an open that no wallet window started (the command line,
// another instance, the tray) looks at the wallet window used last. When the wallet cannot be
// read, the window goes back to an untitled empty wallet.

#include "framework/CLVMultiDocTemplate.h"

class CMainFrame;

class CLVDocTemplate : public CLVMultiDocTemplate {
 public:
  using CLVMultiDocTemplate::CLVMultiDocTemplate;

  CLVDocument* OpenDocumentFile(const QString& path, bool makeVisible = true) override;
  // The wallet window of the command when it shows the untouched untitled wallet, or null.
  CMainFrame* ReusableFrame() const;
};
