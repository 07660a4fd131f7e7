#pragma once
// Test suites that run the program's dialogs modally over the resource bundle, a user played by
// a ModalDriver.

#include <memory>

#include "BundleTest.h"
#include "ModalDriver.h"

class DialogTest : public BundleTest {
 protected:
  // A fresh driver for each case of a table, so that no action queued by one case is left for
  // the next.
  ModalDriver& NewDriver() {
    driver_ = std::make_unique<ModalDriver>();
    return *driver_;
  }
  std::unique_ptr<ModalDriver> driver_;
};
