#pragma once
// Test suites over the program's resource bundle: its strings and images are loaded once for the
// suite, as the program loads them at start-up, and unloaded after it.

#include <gtest/gtest.h>

#include <QString>

#include "framework/CLVStrings.h"

class BundleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QString error;
    ASSERT_TRUE(CLVStrings::Load(QStringLiteral(LV_UI_BUNDLE), &error)) << error.toStdString();
  }
  static void TearDownTestSuite() { CLVStrings::Unload(); }
};
