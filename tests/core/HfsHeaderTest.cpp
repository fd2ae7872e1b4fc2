// The HFS header reader of the wipe: HFS+ and HFSX read directly, a wrapped HFS+ volume through its
// wrapper (also past 4 GiB), plain HFS from its master directory block, and 0 and 0 for anything else.
#include "HfsHeader.h"
#include "CoreDllApp.h"
#include "FakeSystemRoot.h"
#include "HfsImageBuilder.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

using testsupport::HfsImageBuilder;
using testsupport::HfsPlusHeader;
using testsupport::HfsWrapper;

// Checks ParseHeaderForHFS against images built in a fake system root. For each row, `make` writes
// an image, the image becomes a device node, and the result is compared with the row's numbers. A
// block size of 0 in a row means a refusal: a false return with both outputs zeroed. Two further
// tests cover a node that does not exist and the wrapper arithmetic, which needs no image.
struct HeaderRow {
    const char* name;
    std::function<void(const std::string& path)> make;
    uint64_t totalBlocks;
    uint32_t blockSize;
};

// The image is 8 MiB whatever the header claims, so 1,000,000 blocks of 4096 bytes must be
// reported as written, not held against the size of the device.
void Plus(const std::string& path, HfsPlusHeader header) {
    HfsImageBuilder(8 << 20).PlusVolume(header).Build(path);
}

TEST(HfsHeader, TheKindsAreToldApart) {
    // A wrapper whose embedded volume starts beyond 4 GiB: 16 + 32800 x 256 + 2 sectors.
    HfsWrapper far;
    // 131072 bytes are 256 sectors, which puts the embedded header at sector 8,396,818, byte
    // 4,299,170,816, just past 4 GiB (4,294,967,296).
    far.allocationBlockSize = 131072;
    far.embeddedStartBlock = 32800;
    ASSERT_GT(HfsImageBuilder::EmbeddedHeaderOffset(far), 4ull << 30);
    HfsWrapper hfsxInside;
    const uint8_t garbage[] = {0x12, 0x34, 0x56, 0x78};

    const HeaderRow rows[] = {
        {"HFS+",
         [](const std::string& p) {
             Plus(p, {0x482B, 4096, 1000000});
         },
         1000000, 4096},
        {"HFSX",
         [](const std::string& p) {
             Plus(p, {0x4858, 8192, 2000});
         },
         2000, 8192},
        {"wrapped HFS+ past 4 GiB",
         [&](const std::string& p) {
             HfsImageBuilder(HfsImageBuilder::EmbeddedHeaderOffset(far) + 4096)
                 .WrappedPlusVolume(far, {0x482B, 4096, 7777})
                 .Build(p);
         },
         7777, 4096},
        {"wrapped HFSX",
         [&](const std::string& p) {
             HfsImageBuilder(8 << 20).WrappedPlusVolume(hfsxInside, {0x4858, 2048, 3000}).Build(p);
         },
         3000, 2048},
        {"plain HFS from hformat",
         [](const std::string& p) {
             // Of the 8192 sectors in 4 MiB, two boot blocks, the master directory block, a
             // two-sector bitmap and the last two sectors are not allocation blocks, which leaves
             // 8185. A failed assertion leaves only the lambda; the row's checks still run.
             const testsupport::ToolResult r = HfsImageBuilder::FormatHfs(p, 4 << 20, "Card");
             ASSERT_EQ(0, r.exitCode) << r.err;
         },
         8185, 512},
        {"wrapper whose embedded header is garbage",
         [&](const std::string& p) {
             // The embedded signature decides here: the reader must answer 0 and 0, not fall back
             // to the wrapper's own block numbers.
             HfsImageBuilder(8 << 20).WrappedPlusVolume(hfsxInside, {0x1234, 4096, 3000}).Build(p);
         },
         0, 0},
        {"garbage", [&](const std::string& p) { HfsImageBuilder(8 << 20).Bytes(1024, garbage).Build(p); }, 0,
         0},
        {"nothing at all", [](const std::string& p) { HfsImageBuilder(8 << 20).Build(p); }, 0, 0},
        {"block size not a multiple of 512",
         [](const std::string& p) {
             Plus(p, {0x482B, 1000, 50});
         },
         0, 0},
        {"no blocks",
         [](const std::string& p) {
             Plus(p, {0x482B, 4096, 0});
         },
         0, 0},
    };
    testsupport::FakeSystemRoot root;
    const CCoreDllApp core;
    int n = 0;
    for (const HeaderRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "hfs" + std::to_string(n++);
        const std::string image = root.Host("/" + name + ".img");
        row.make(image);
        const std::string device = root.AddDevice(name, image);
        // Starts at a value no row expects, so a refusal passes only if the reader writes the
        // zeros itself.
        uint64_t total = 99;
        uint32_t size = 99;
        EXPECT_EQ(row.blockSize != 0, core.ParseHeaderForHFS(device.c_str(), &total, &size));
        EXPECT_EQ(row.totalBlocks, total);
        EXPECT_EQ(row.blockSize, size);
    }
}

TEST(HfsHeader, AMissingNodeGivesNothing) {
    testsupport::FakeSystemRoot root;
    const CCoreDllApp core;
    uint64_t total = 1;
    uint32_t size = 1;
    EXPECT_FALSE(core.ParseHeaderForHFS("/dev/nothing", &total, &size));
    EXPECT_EQ(0u, total);
    EXPECT_EQ(0u, size);
}

TEST(HfsHeader, WrapperArithmeticIs64Bit) {
    HFSMasterDirectoryBlock mdb{};
    mdb.firstAllocationBlock = 0xFFFF;
    mdb.embeddedStartBlock = 0xFFFF;
    mdb.allocationBlockSize = 0x80000000u;
    // 0x80000000 bytes are 0x400000 sectors; times 0xFFFF that is 0x3FFFC00000, which 32 bits
    // would cut to 0xFFC00000.
    EXPECT_EQ(0xFFFFull + 0xFFFFull * 0x400000ull + 2, hfs::HFSPlusSectorToDiskSector(2, &mdb));
    mdb.signature = 0x4244;
    mdb.embeddedSignature = 0x482B;
    EXPECT_TRUE(hfs::IsEmbededHFS(&mdb));
    // The embedded signature is still set, so the outer one alone must turn the answer.
    mdb.signature = 0x482B;
    EXPECT_FALSE(hfs::IsEmbededHFS(&mdb)) << "an HFS+ header at 1024 is no wrapper";
}

} // namespace
