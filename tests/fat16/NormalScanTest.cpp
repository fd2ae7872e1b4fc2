// The FAT16 normal scan on mkfs.fat and mtools images patched where a case needs it: what is recorded,
// under which folder path, name and marker; the walk rules of FAT16 (FstClusLO alone, no folder passed over
// for its name); the fixed root's bound; every deleted file saved byte-exact from its record.
#include "Fat16Bundle.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "Sha256.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using fat16test::EntryOffset;
using fat16test::Fat16BundleTest;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::FoundFile;

namespace {

// The volume of the case table: deleted, live and patched files, a live folder patched to deleted, a
// deleted tree, and the folders FAT32 passes over by name.
struct CaseVolume {
    CaseVolume() : builder(FatType::Fat16, 16, 1) {
        builder.AddFile("/KEEP.TXT", 100);
        builder.AddFile("/GONE.TXT", 1500);
        builder.AddFile("/ZEROED.TXT", 1500);
        builder.AddFile("/F81.BIN", 81);
        builder.AddFile("/F82.BIN", 82);
        builder.AddFile("/F83.BIN", 83);
        builder.AddFile("/Holiday Photo.jpg", 5000);
        builder.AddFolder("/OLD");
        builder.AddFile("/OLD/README", 300);
        builder.AddFile("/OLD/DATA.TXT", 400);
        builder.AddFolder("/DIR");
        builder.AddFolder("/DIR/SUB");
        builder.AddFile("/DIR/SUB/DEEP.BIN", 2000);
        builder.AddFolder("/Recycled");
        builder.AddFile("/Recycled/Inside.txt", 600);
        builder.AddFolder("/XY");
        builder.AddFile("/XY/ODD.BIN", 700);
        builder.AddFile("/HIGH.BIN", 900);
        builder.AddFolder("/Tree");
        builder.AddFile("/Tree/Leaf.txt", 250);
        for (const char* path : {"/GONE.TXT", "/F81.BIN", "/F82.BIN", "/F83.BIN", "/Holiday Photo.jpg",
                                 "/DIR/SUB/DEEP.BIN", "/Recycled/Inside.txt", "/XY/ODD.BIN", "/HIGH.BIN"})
            builder.Delete(path);
        builder.DeleteTree("/Tree");
        image = builder.Build();

        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
        // A live file whose first FAT entry is free.
        const uint64_t zeroed = EntryOffset(bytes, "ZEROED  TXT");
        const uint64_t fat = uint64_t(fat::Le16(&bytes[14])) * 512;
        fat16test::Put16(bytes, fat + uint64_t(fat::Le16(&bytes[zeroed + 26])) * 2, 0);
        // A live folder marked deleted: its live files are recoverable.
        bytes[EntryOffset(bytes, "OLD        ")] = 0xE5;
        // A folder whose second character is a control byte.
        bytes[EntryOffset(bytes, "XY         ") + 1] = 0x01;
        // Other data in the high cluster word.
        fat16test::Put16(bytes, EntryOffset(bytes, "\xE5IGH    BIN") + 20, 0xBEEF);
        testsupport::WriteFileBytes(image, bytes);
    }

    FatImageBuilder builder;
    std::string image;
};

struct Expected {
    const char* source; // the file added; "" when the record has no original to compare
    const char* marker;
};

} // namespace

TEST_F(Fat16BundleTest, CaseTableOfTheNormalScan) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    CaseVolume volume;
    ASSERT_EQ(StartAndScan(volume.image), 0) << core.Dump();

    const std::map<std::string, Expected> expected = {
        {"/~ONE.TXT", {"/GONE.TXT", "1"}},
        {"/ZEROED.TXT", {"/ZEROED.TXT", "1"}},
        {"/~81.BIN", {"/F81.BIN", "1"}},
        {"/~83.BIN", {"/F83.BIN", "1"}},
        {"/Holiday Photo.jpg", {"/Holiday Photo.jpg", "1"}},
        {"/~LD/README.", {"/OLD/README", "10"}},
        {"/~LD/DATA.TXT", {"/OLD/DATA.TXT", "10"}},
        {"/DIR/SUB/~EEP.BIN", {"/DIR/SUB/DEEP.BIN", "111"}},
        {"/Recycled/Inside.txt", {"/Recycled/Inside.txt", "11"}},
        {"/X\x01/~DD.BIN", {"/XY/ODD.BIN", "11"}},
        {"/~IGH.BIN", {"/HIGH.BIN", "1"}},
        {"/Tree/Leaf.txt", {"/Tree/Leaf.txt", "10"}},
    };
    std::vector<std::string> names;
    for (const auto& [path, e] : expected)
        names.push_back(path);
    EXPECT_EQ(testsupport::FoundPaths(core), names) << core.Dump();

    int saved = 0;
    for (const FoundFile& f : core.FinishedScan()) {
        const std::string path = f.folderPath + f.name;
        SCOPED_TRACE(path);
        const auto it = expected.find(path);
        if (it == expected.end()) continue;
        EXPECT_EQ(f.deletionMarker, it->second.marker);
        EXPECT_LT(f.firstCluster, 0x10000u) << "FstClusLO alone";
        const std::string out = dir.Join("saved" + std::to_string(saved++));
        ASSERT_EQ(SaveFound(f.firstCluster, out, volume.image, f.size), 0);
        EXPECT_EQ(testsupport::Sha256HexOfFile(out),
                  testsupport::Sha256Hex(volume.builder.OriginalBytes(it->second.source)));
    }
    EXPECT_EQ(saved, int(expected.size()));
}

// A fixed root of 512 entries, every one a deleted file, followed by a data area whose first cluster looks
// like more deleted entries: the walk ends with the root's last sector.
TEST_F(Fat16BundleTest, FullRootDoesNotSpillIntoTheDataArea) {
    FatByteWriter w(FatType::Fat16);
    for (int i = 0; i < 512; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.BIN", i);
        w.Delete(w.AddFile(FatByteWriter::kRoot, name, testsupport::Bytes(10, uint8_t(i))));
    }
    // Cluster 2 holds deleted-entry-like bytes (a file's data that reads as entries).
    std::vector<uint8_t> fake(512, 0);
    for (int i = 0; i < 16; ++i) {
        std::memcpy(&fake[i * 32], "\xE5PILL   BIN", 11);
        fake[i * 32 + 11] = 0x20;
        fake[i * 32 + 26] = 3;
        fake[i * 32 + 28] = 10;
    }
    w.WriteCluster(2, fake);
    const std::string image = dir.Join("full.img");
    w.SaveTo(image);
    ASSERT_EQ(StartAndScan(image), 0) << core.Dump();
    const std::vector<FoundFile> found = core.FinishedScan();
    EXPECT_EQ(found.size(), 512u);
    for (const FoundFile& f : found)
        EXPECT_NE(f.name, "~PILL.BIN");
}
