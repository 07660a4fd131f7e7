#pragma once
// The wallet windows' template. An open started while the focused window shows the empty,
// untitled, unchanged wallet that the program starts with takes over that window instead of
// opening a second one; when the wallet cannot be read, the window goes back to an untitled
// empty wallet.

#include "framework/CLVMultiDocTemplate.h"

class CMainFrame;

class CLVDocTemplate : public CLVMultiDocTemplate {
 public:
  using CLVMultiDocTemplate::CLVMultiDocTemplate;

  CLVDocument* OpenDocumentFile(const QString& path, bool makeVisible = true) override;
  // The focused wallet window when it shows the untouched untitled wallet, or null.
  CMainFrame* ReusableFrame() const;
};
