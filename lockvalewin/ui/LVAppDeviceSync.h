#pragma once
// The application's part of a device's sync: open wallets that a device is about to read and
// write are saved and hidden, and read again once the device is done; an upload that replaces an
// open wallet is checked against that wallet's master password.

#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "net/LVServerHost.h"

class ClockvalewinApp;
class ClockvalewinDoc;

class LVAppDeviceSync {
 public:
  explicit LVAppDeviceSync(ClockvalewinApp& app) : app_(app) {}

  bool Starting();
  void Ended();
  LVUploadCheck CheckUpload(const QString& path, const std::string& bytes) const;

 private:
  ClockvalewinApp& app_;
  // The wallets hidden while a device synchronizes.
  std::vector<QPointer<ClockvalewinDoc>> hidden_;
};
