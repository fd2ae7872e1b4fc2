// The fixture of the tests of what only the Fat32 bundle does (deep scans, crafted refusals, the raw
// preview through the bundle): the Fat32 bundle loaded for each test through the plug-in harness. The
// cases every FAT plug-in shares run on the bundle suite instead (PluginSuite.h).
#pragma once

#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fat32test {

class Fat32BundleTest : public ::testing::Test, public testsupport::PluginHarness {
protected:
    void SetUp() override { ASSERT_TRUE(LoadPlugin("Fat32", "Quick Fat32")); }
    void TearDown() override { unsetenv("QUENLO_FAULT_READ"); }
};

} // namespace fat32test
