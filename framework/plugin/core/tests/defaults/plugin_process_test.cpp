#include <gtest/gtest.h>

#include "framework/plugin/core/plugin_process.h"

namespace {

// A module that supplies neither function still links and gets the neutral defaults.
TEST(PluginProcess, defaultsLinkAndAreNeutral) {
  rk::initialisePluginProcess();
  EXPECT_EQ(rk::createPluginSetup(), nullptr);
}

}  // namespace
