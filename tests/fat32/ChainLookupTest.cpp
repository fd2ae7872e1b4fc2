// The path-to-chain lookup through each plug-in of the bundle suite on mtools volumes (one table of paths:
// root, nested, long names, case, deleted, missing, a root over two clusters that are not adjacent) and on
// crafted ones (a looping root without an end mark), the three check exports; and on the FAT32 engine the
// layouts the table relies on, a second sector of a cluster, and the cross-link check's table.
#include "FAT32FileSystem.h"

#include "DiskAccessApi.h"

#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "PluginSuite.h"
#include "Skips.h"
#include "TempDir.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace plugintest;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;

namespace {

struct Lookup {
    int result = -1;
    uint64_t sector = 0;
    uint32_t offset = 0;
    std::string chain;
};

// A lookup as the export takes it: device path, file path, and the three results.
using ChainLookup = std::function<int(char*, CStringA, _ULARGE_INTEGER&, uint32_t&, CStringA&)>;

Lookup Find(const ChainLookup& lookup, std::string image, const std::string& path) {
    Lookup l;
    _ULARGE_INTEGER sector = MakeULarge(12345);
    uint32_t offset = 777;
    CStringA chain("stale");
    l.result = lookup(image.data(), CStringA(path.c_str()), sector, offset, chain);
    l.sector = sector.QuadPart;
    l.offset = offset;
    l.chain = chain.GetString();
    return l;
}

Lookup Find(CFAT32FileSystem& engine, std::string image, const std::string& path) {
    return Find(
        [&engine](char* device, CStringA file, _ULARGE_INTEGER& sector, uint32_t& offset, CStringA& chain) {
            return engine.GetClusterChain(device, file, sector, offset, chain);
        },
        image, path);
}

std::string ChainText(uint32_t first, uint32_t clusters) {
    std::string text;
    for (uint32_t i = 0; i < clusters; ++i)
        text += "- " + std::to_string(first + i) + " ";
    return text;
}

// Root: README (no extension), IMG_0001.JPG, folder DCIM, a deleted long-named file and ten fillers take
// the root's first 512-byte sector (on FAT32 its first cluster); LATE.TXT opens the next one, which on
// FAT32 mtools takes behind the files.
FatImageBuilder LookupVolume(FatType type = FatType::Fat32, uint64_t sizeMiB = 40) {
    FatImageBuilder b(type, sizeMiB, 1);
    b.AddFile("/README", 600);
    b.AddFile("/IMG_0001.JPG", 1500);
    b.AddFolder("/DCIM");
    b.AddFolder("/DCIM/100PHOTO");
    b.AddFile("/DCIM/100PHOTO/IMG_0002.JPG", 700);
    b.AddFile("/DCIM/100PHOTO/A long name.jpeg", 1000);
    b.AddFile("/Deleted picture.jpg", 2000);
    for (int i = 1; i <= 10; ++i)
        b.AddFile("/R" + std::to_string(100 + i) + ".TXT", 10);
    b.AddFile("/LATE.TXT", 1200);
    b.Delete("/Deleted picture.jpg");
    return b;
}

struct PathRow {
    const char* name;
    std::string path;
    bool found;
    uint32_t size;     // the entry's size field, when found
    uint32_t clusters; // chain length expected (a file freed by mdel has none)
};

void PrintTo(const PathRow& row, std::ostream* os) {
    *os << row.name;
}

class PathTable : public PluginTable<PathRow> {};

TEST_P(PathTable, EntryAndChain) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder volume = LookupVolume(Row().fatType, Row().smallVolumeMiB);
    const std::string image = volume.Build();
    const PathRow& row = TableCase();

    const Lookup l = Find(api.GetClusterChain, image, row.path);
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(testsupport::DescriptorsOpenOn(image), 0u) << "the lookup closes its source";
    if (!row.found) {
        EXPECT_EQ(l.sector, 0u);
        EXPECT_EQ(l.offset, 0u);
        EXPECT_EQ(l.chain, "");
        return;
    }
    ASSERT_NE(l.sector, 0u);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint8_t* entry = &bytes[l.sector * 512 + l.offset];
    EXPECT_EQ(fat::Le32(entry + 28), row.size);
    const uint32_t first = uint32_t(fat::Le16(entry + 20)) << 16 | fat::Le16(entry + 26);
    EXPECT_EQ(l.chain, ChainText(first, row.clusters));
}

INSTANTIATE_TEST_SUITE_P(Plugins, PathTable,
                         OnEveryRow(std::vector<PathRow>{
                             PathRow{"Root", "IMG_0001.JPG", true, 1500, 3},
                             PathRow{"CaseInsensitive", "img_0001.jpg", true, 1500, 3},
                             PathRow{"Nested", "DCIM\\100PHOTO\\IMG_0002.JPG", true, 700, 2},
                             PathRow{"NestedLongName", "dcim\\100photo\\a LONG name.JPEG", true, 1000, 2},
                             PathRow{"FolderByItsName", "DCIM", true, 0, 1},
                             PathRow{"NoExtensionWithDot", "readme.", true, 600, 2},
                             PathRow{"NoExtensionWithoutDot", "readme", false, 0, 0},
                             PathRow{"DeletedByLongName", "deleted PICTURE.jpg", true, 2000, 0},
                             PathRow{"RootSecondCluster", "LATE.TXT", true, 1200, 3},
                             PathRow{"Missing", "NOTHING.TXT", false, 0, 0},
                             PathRow{"MissingFolder", "NOPE\\IMG_0002.JPG", false, 0, 0},
                             PathRow{"NoBackslashSearchesRootOnly", "IMG_0002.JPG", false, 0, 0},
                             PathRow{"LeadingBackslash", "\\IMG_0001.JPG", false, 0, 0},
                             PathRow{"TrailingBackslash", "DCIM\\", false, 0, 0},
                             PathRow{"EmptyPath", "", false, 0, 0},
                             PathRow{"ComponentOf256Bytes", std::string(256, 'A'), false, 0, 0}}),
                         RowCaseName<PathRow>);

// The LATE.TXT row counts only when the root really spans two clusters that are not adjacent.
TEST(ChainLookup, RootSpansTwoClustersNotAdjacent) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder volume = LookupVolume();
    std::string image = volume.Build();
    CFAT32FileSystem engine;
    const Lookup late = Find(engine, image, "LATE.TXT");
    ASSERT_EQ(engine.Initialize(image.data(), nullptr), 0); // the lookup leaves the engine's geometry alone
    engine.DeInitialize();
    const uint32_t root = engine.m_Bpb.rootCluster;
    const uint64_t cluster = late.sector - engine.m_Bpb.overhead + 2;
    EXPECT_NE(cluster, root);
    EXPECT_NE(cluster, root + 1u);
}

// A file with a long name is matched by that name only, never by its short name.
TEST_P(PluginTest, ChainLookupFindsALongNamedFileNotByItsShortName) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder volume = LookupVolume(Row().fatType, Row().smallVolumeMiB);
    std::string image = volume.Build();
    const Lookup byLong = Find(api.GetClusterChain, image, "DCIM\\100PHOTO\\A long name.jpeg");
    ASSERT_NE(byLong.sector, 0u);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const char* raw = reinterpret_cast<const char*>(&bytes[byLong.sector * 512 + byLong.offset]);
    std::string base(raw, 8), ext(raw + 8, 3);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    const Lookup byShort = Find(api.GetClusterChain, image, "DCIM\\100PHOTO\\" + base + "." + ext);
    EXPECT_EQ(byShort.result, 0);
    EXPECT_EQ(byShort.sector, 0u);
}

// Every sector of a cluster is searched before the FAT leads on: with two sectors per cluster the 17th
// root entry lies in the second sector of the root's first cluster.
TEST(ChainLookup, EntryInSecondSectorOfCluster) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b(FatType::Fat32, 80, 2);
    for (int i = 1; i <= 20; ++i)
        b.AddFile("/S" + std::to_string(100 + i) + ".TXT", 10);
    std::string image = b.Build();
    CFAT32FileSystem engine;
    const Lookup l = Find(engine, image, "S117.TXT");
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(engine.Initialize(image.data(), nullptr), 0); // the lookup leaves the engine's geometry alone
    engine.DeInitialize();
    EXPECT_EQ(l.sector, engine.m_ullRootDirFirstSector + 1);
    EXPECT_EQ(l.offset, 0u);
    EXPECT_NE(l.chain, "");
}

// A root whose chain loops and holds no end mark: the lookup of a missing name ends, not found; so does a
// path that descends through a folder entry pointing back at the root.
class ChainRoot : public PluginTest {};
INSTANTIATE_TEST_SUITE_P(Plugins, ChainRoot, ::testing::ValuesIn(ChainRootRows()), RowName);

TEST_P(ChainRoot, LookupEndsOnALoopingRootWithoutEndMark) {
    FatByteWriter w(Row().fatType);
    const uint32_t root = w.FirstClusterOf(FatByteWriter::kRoot);
    const std::vector<uint8_t> data(100, 1);
    for (int i = 0; i < 15; ++i)
        w.AddFile(FatByteWriter::kRoot, "F" + std::to_string(10 + i) + ".BIN", data);
    w.AddFolderEntry(FatByteWriter::kRoot, "BACK", root); // the 16th entry: the root is full, no 0x00 mark
    const std::vector<uint32_t> loop = {root};
    w.MakeLoop(loop);
    testsupport::TempDir dir;
    std::string image = dir.Join("volume.img");
    w.SaveTo(image);

    std::string endless;
    for (int i = 0; i < 1000; ++i)
        endless += "BACK\\";
    ASSERT_TRUE(testsupport::EndsInTime("the lookups on a looping root", [&] {
        EXPECT_EQ(Find(api.GetClusterChain, image, "MISSING.TXT").result, 0);
        Lookup deep = Find(api.GetClusterChain, image, "BACK\\BACK\\BACK\\BACK\\MISSING.TXT");
        EXPECT_EQ(deep.result, 0);
        EXPECT_EQ(deep.sector, 0u);
        EXPECT_EQ(Find(api.GetClusterChain, image, endless + "F10.BIN").sector, 0u) << "nesting is bounded";
        const Lookup found = Find(api.GetClusterChain, image, "BACK\\F12.BIN");
        EXPECT_NE(found.sector, 0u);
    }));
}

TEST_P(PluginTest, ChainLookupReturnsAStartFailureWithItsResultsUntouched) {
    std::string missing = dir.Join("no-such.img");
    const Lookup l = Find(api.GetClusterChain, missing, "A.TXT");
    EXPECT_NE(l.result, 0);
    EXPECT_EQ(l.sector, 12345u);
    EXPECT_EQ(l.offset, 777u);
    EXPECT_EQ(l.chain, "stale");
}

// ---- CheckCrossLinks and CheckFileInFAT. --------------------------------------------------------------

struct CrossLinkRow {
    const char* name;
    short flag;
    uint32_t size;
    int result;
    short status;
    uint32_t count; // 999: left as it was
};

void PrintTo(const CrossLinkRow& row, std::ostream* os) {
    *os << row.name;
}

class CrossLinkTable : public ::testing::TestWithParam<CrossLinkRow> {};

// On a volume of 4096-byte sectors started by the engine: the FAT type text, the status and the count; the
// check, like the lookup before it, leaves the engine's working sector size and geometry as the start set
// them.
TEST_P(CrossLinkTable, ResultStatusChainCount) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    static FatImageBuilder volume = [] {
        FatImageBuilder b(FatType::Fat32, 260, 1);
        b.SetBytesPerSector(4096);
        b.AddFile("/A.TXT", 10);
        return b;
    }();
    static const std::string image = volume.Build();
    const CrossLinkRow& row = GetParam();

    CFAT32FileSystem engine;
    ASSERT_EQ(engine.Initialize(const_cast<char*>(image.c_str()), nullptr), 0);
    ASSERT_EQ(Find(engine, image, "A.TXT").result, 0);
    ASSERT_EQ(engine.m_wBytesPerSector, 4096);
    short status = -1;
    CStringA chain("old");
    uint32_t count = 999;
    EXPECT_EQ(engine.CheckCrossLinks(MakeULarge(3), CStringA(), row.size, row.flag, status, chain, count),
              row.result);
    EXPECT_EQ(status, row.status);
    EXPECT_STREQ(chain.GetString(), "3 ");
    EXPECT_EQ(count, row.count);
    EXPECT_EQ(engine.m_wBytesPerSector, 4096);
    EXPECT_EQ(engine.m_Bpb.bytesPerSector, 4096);
    EXPECT_EQ(g_wBytesPerSector, 4096u);
    engine.DeInitialize();
}

INSTANTIATE_TEST_SUITE_P(Rows, CrossLinkTable,
                         ::testing::Values(CrossLinkRow{"FlagOne", 1, 0, 0, 101, 999},
                                           CrossLinkRow{"FlagOneWithSize", 1, 5000, 0, 101, 999},
                                           CrossLinkRow{"SizeZero", 0, 0, 0, 100, 0},
                                           CrossLinkRow{"SizeOne", 0, 1, 102, 101, 0},
                                           CrossLinkRow{"OtherFlagLargeSize", 2, 0xFFFFFFFF, 102, 101, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The three check exports through the bundle.
TEST_P(PluginTest, CheckExportsThroughTheBundle) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder volume = LookupVolume(Row().fatType, Row().smallVolumeMiB);
    std::string image = volume.Build();
    const GetClusterChainFn getChain = api.GetClusterChain;
    const CheckCrossLinksFn crossLinks = api.CheckCrossLinks;
    const CheckFileInFATFn inFat = api.CheckFileInFAT;
    ASSERT_TRUE(getChain && crossLinks && inFat);

    _ULARGE_INTEGER sector = MakeULarge(0);
    uint32_t offset = 0;
    CStringA chain;
    EXPECT_EQ(getChain(image.data(), CStringA("DCIM\\100PHOTO\\IMG_0002.JPG"), sector, offset, chain), 0);
    EXPECT_NE(sector.QuadPart, 0u);
    EXPECT_EQ(std::count(chain.GetString(), chain.GetString() + chain.GetLength(), '-'), 2);

    // Cluster 3 holds a file: a check that reads the FAT (on the volume last started) finds it in use, one
    // that does not answers "not determined".
    const std::string type = Row().fatType == FatType::Fat32   ? "3 "
                             : Row().fatType == FatType::Fat16 ? "2 "
                                                               : "1 ";
    short status = 0;
    uint32_t count = 5;
    CStringA links;
    if (Row().crossLinkCheckReadsTheFat) {
        ASSERT_EQ(api.InitialisePlugInD(image.data(), nullptr), 0);
        api.DeInitializePlugIn();
        EXPECT_EQ(crossLinks(MakeULarge(3), CStringA(), 1, 0, status, links, count), 0);
        EXPECT_EQ(status, 0);
    } else {
        EXPECT_EQ(crossLinks(MakeULarge(3), CStringA(), 1, 0, status, links, count), 102);
        EXPECT_EQ(status, 101);
    }
    EXPECT_STREQ(links.GetString(), type.c_str());
    EXPECT_EQ(count, 0u);

    CStringA untouched("as it was");
    EXPECT_EQ(inFat(MakeULarge(3), CStringA("x"), 100, untouched), 0);
    EXPECT_STREQ(untouched.GetString(), "as it was");
}

} // namespace
