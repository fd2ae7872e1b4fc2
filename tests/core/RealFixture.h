// Fixture pieces of the tests that run the built core with the real Fat32 plug-in on images made by mkfs.fat
// and mtools in a test sysroot: the built bundle, a FAT32 image's geometry, carvable files made by the
// tools, and the fixtures of a card and of a whole disk (an MBR with the card's partition and carvable
// files outside it, reached as "/dev/disk"+N).
#pragma once

#include "AppRecorder.h"
#include "CoreFixture.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "ScanFixture.h"
#include "Skips.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coretest {

using NamedFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

std::string BuiltFat32();
// Whether the built Fat32 is loaded in this process now.
bool Fat32Loaded();

// The bytes of a FAT32 image and where its clusters lie.
struct Fat32Image {
    explicit Fat32Image(const std::string& path) : bytes(testsupport::ReadFileBytes(path)) {
        const uint8_t* boot = bytes.data();
        bytesPerSector = fat::Le16(boot + 11);
        sectorsPerCluster = boot[13];
        firstDataSector = fat::Le16(boot + 14) + uint64_t(boot[16]) * fat::Le32(boot + 36);
        rootCluster = fat::Le32(boot + 44);
        fatOffset = uint64_t(fat::Le16(boot + 14)) * bytesPerSector;
    }
    uint64_t ClusterOffset(uint64_t cluster) const {
        return (firstDataSector + (cluster - 2) * sectorsPerCluster) * bytesPerSector;
    }
    // 32-byte entries the root folder's chain holds.
    uint32_t RootEntries() const {
        uint32_t clusters = 0;
        for (uint32_t c = rootCluster; c >= 2 && c < 0x0FFFFFF8 && clusters < 1000; ++clusters)
            c = fat::Le32(bytes.data() + fatOffset + 4 * uint64_t(c)) & 0x0FFFFFFF;
        return clusters * sectorsPerCluster * bytesPerSector / 32;
    }
    // Whether the file's first bytes stand at the start of that cluster.
    bool HoldsAt(uint64_t cluster, const std::vector<uint8_t>& original) const {
        const uint64_t offset = ClusterOffset(cluster);
        const size_t n = std::min<size_t>(original.size(), bytesPerSector);
        return offset + n <= bytes.size() &&
               std::equal(original.begin(), original.begin() + n, bytes.begin() + offset);
    }

    std::vector<uint8_t> bytes;
    uint32_t bytesPerSector = 0, sectorsPerCluster = 0, rootCluster = 0;
    uint64_t firstDataSector = 0, fatOffset = 0;
};

// 512-byte sectors that hold `size` bytes.
uint32_t Sectors(size_t size);

// JPEG, PNG and ZIP files made by ImageMagick and zip in `dir`; empty when a tool is missing.
NamedFiles MakeCarvable(const testsupport::TempDir& dir);

// A FAT32 card with `files` in its root, deleted unless told, as /dev/sdz1 mounted at kCard; the image.
std::string MountCarvableCard(Volumes& volumes, const NamedFiles& files, bool deleted = true);

class RealScan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing " << testsupport::FatImageBuilder::MissingTools();
        app.LinkBuiltBundle("Sectrel");
        app.LinkBuiltBundle("Fat32");
    }
    // The core holds its last plug-in even when it is itself unloaded: leave none held, so a later test of
    // the same process finds Fat32 unloaded.
    void TearDown() override {
        unsetenv("QUENLO_FAULT_READ");
        core.Normal(kNowhere, kContext);
    }

    Volumes volumes;
    AppFolder app;
    AppRecorder recorder;
    CoreScans core;
};

// A whole disk: an MBR (sfdisk) with the card's FAT32 partition and carvable files outside it, reached as
// "/dev/disk"+N.
class WholeDiskScan : public RealScan {
protected:
    void SetUp() override;

    static int Number() { return (8 << 20) + 16; }

    testsupport::TempDir dir{"quenlo-disk-"};
    NamedFiles files;
    std::string diskImage;
    uint32_t sectors = 0;
};

} // namespace coretest
