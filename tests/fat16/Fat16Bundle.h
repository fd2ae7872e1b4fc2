// The fixture of the FAT16 bundle's own tests: the FAT16 bundle loaded for each test through the plug-in
// harness, and readers of the images they patch. The cases every FAT plug-in shares run on the bundle
// suite (tests/fat32/PluginSuite.h) instead.
#pragma once

#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fat16test {

class Fat16BundleTest : public ::testing::Test, public testsupport::PluginHarness {
protected:
    void SetUp() override { ASSERT_TRUE(LoadPlugin("FAT16", "Quick Fat16")); }
    void TearDown() override { unsetenv("QUENLO_FAULT_READ"); }
};

// Byte offset of the first 32-byte entry of `image` whose 11 name bytes are `name11` (a deleted entry's
// first byte given as 0xE5); throws std::runtime_error when there is none.
uint64_t EntryOffset(const std::vector<uint8_t>& image, std::string_view name11);

// Stores a little-endian 16-bit value into an image held in memory.
void Put16(std::vector<uint8_t>& image, uint64_t offset, uint16_t value);

} // namespace fat16test
