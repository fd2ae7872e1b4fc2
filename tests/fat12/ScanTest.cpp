// The FAT12 bundle's scans where they differ from the other FAT plug-ins: the normal scan reports deleted
// entries only (not the live files of a deleted folder), sends "SDT" for each folder it walks and records
// after any start; the quick scan hands its records over as an array of found files in slot 18 of
// "Quick Fat12". Names as the found-file array shows them: "README.", "PHOTO.JPG", "~EAD.TXT".
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "PluginHarness.h"
#include "Sha256.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using testsupport::Bytes;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::FileFoundCall;
using testsupport::FoundFile;

namespace {

class Fat12Scan : public ::testing::Test, public testsupport::PluginHarness {
protected:
    void SetUp() override { ASSERT_TRUE(LoadPlugin("FAT12", "Quick Fat12")); }
    void TearDown() override { unsetenv("QUENLO_FAULT_READ"); }

    // The records of the last "Quick Fat12", as folder path + name, sorted.
    std::vector<std::string> QuickArrayPaths() const {
        std::vector<std::string> paths;
        for (const FoundFile& f : LastQuick().records)
            paths.push_back(f.folderPath + f.name);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    FileFoundCall LastQuick() const {
        FileFoundCall last;
        for (const FileFoundCall& c : core.FileFoundCalls())
            if (c.message == "Quick Fat12") last = c;
        return last;
    }
};

FatImageBuilder Floppy() {
    FatImageBuilder b(FatType::Fat12, 2, 1);
    b.SetSizeKiB(1440);
    return b;
}

// Offset of the root entry whose 11 name bytes are `name11` in a 512-byte-sector FAT12 image.
uint64_t RootEntryOffset(const std::vector<uint8_t>& image, const char* name11) {
    const uint64_t root = (fat::Le16(&image[14]) + uint64_t(image[16]) * fat::Le16(&image[22])) * 512;
    for (uint64_t at = root; at < root + uint64_t(fat::Le16(&image[17])) * 32; at += 32)
        if (std::memcmp(&image[at], name11, 11) == 0) return at;
    return 0;
}

// Live and deleted files of the cases that tell FAT12's normal scan apart: sizes 81 to 83, names with and
// without extension and long name, a live file in a folder whose entry is then marked deleted by hand,
// and a deleted file one folder down.
struct NormalVolume {
    NormalVolume() {
        b.AddFile("/KEEP.TXT", 100);
        b.AddFile("/GONE.TXT", 200);
        b.AddFile("/READ.TXT", 300);
        b.AddFile("/README", 400);
        b.AddFile("/S81.BIN", 81);
        b.AddFile("/S82.BIN", 82);
        b.AddFile("/S83.BIN", 83);
        b.AddFile("/Holiday photo.jpg", 1500);
        b.AddFolder("/DIR");
        b.AddFile("/DIR/INSIDE.TXT", 600);
        b.AddFolder("/SUB");
        b.AddFile("/SUB/OLD.TXT", 700);
        b.AddFolder("/DIR2");
        b.AddFolder("/DIR2/INNER");
        b.AddFile("/DIR2/INNER/OLD2.TXT", 800);
        for (const char* path : {"/GONE.TXT", "/READ.TXT", "/README", "/S81.BIN", "/S82.BIN", "/S83.BIN",
                                 "/Holiday photo.jpg", "/SUB/OLD.TXT", "/DIR2/INNER/OLD2.TXT"})
            b.Delete(path);
        image = b.Build();
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
        for (const char* folder : {"DIR        ", "DIR2       "})
            if (const uint64_t at = RootEntryOffset(bytes, folder)) bytes[at] = 0xE5;
        testsupport::WriteFileBytes(image, bytes);
    }

    FatImageBuilder b = Floppy();
    std::string image;
};

const std::vector<std::string> kNormalPaths = {
    "/Holiday photo.jpg", "/SUB/~LD.TXT",         "/~81.BIN", "/~83.BIN", "/~EAD.TXT",
    "/~EADME.",           "/~IR2/INNER/~LD2.TXT", "/~ONE.TXT"};

} // namespace

TEST_F(Fat12Scan, NormalScanReportsDeletedEntriesOnly) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    NormalVolume volume;
    ASSERT_EQ(StartAndScan(volume.image), 0) << core.Dump();
    EXPECT_EQ(testsupport::FoundPaths(core), kNormalPaths) << core.Dump();
    for (const FoundFile& f : core.FinishedScan()) {
        SCOPED_TRACE(f.folderPath + f.name);
        // A folder's marker digit is "0" for its own deletion only: the live INNER below the deleted DIR2
        // gets "1".
        EXPECT_EQ(f.deletionMarker, f.folderPath == "/" ? "1" : f.folderPath == "/SUB/" ? "11" : "101");
        EXPECT_EQ(f.attributeClass, 2u);
        EXPECT_EQ(f.firstCluster >> 16, 0u);
    }
}

// Each deleted file found comes back byte for byte from its first cluster, under its name.
TEST_F(Fat12Scan, EveryDeletedFileFoundIsSavedWhole) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    NormalVolume volume;
    ASSERT_EQ(StartAndScan(volume.image), 0);
    const std::map<std::string, std::string> originals = {{"/Holiday photo.jpg", "/Holiday photo.jpg"},
                                                          {"/SUB/~LD.TXT", "/SUB/OLD.TXT"},
                                                          {"/~81.BIN", "/S81.BIN"},
                                                          {"/~83.BIN", "/S83.BIN"},
                                                          {"/~EAD.TXT", "/READ.TXT"},
                                                          {"/~EADME.", "/README"},
                                                          {"/~ONE.TXT", "/GONE.TXT"},
                                                          {"/~IR2/INNER/~LD2.TXT", "/DIR2/INNER/OLD2.TXT"}};
    ASSERT_EQ(core.FinishedScan().size(), originals.size());
    for (const FoundFile& f : core.FinishedScan()) {
        const std::string shown = f.folderPath + f.name;
        SCOPED_TRACE(shown);
        const std::string output = dir.Join(f.name);
        ASSERT_EQ(SaveFound(f.firstCluster, output, volume.image, f.size), 0);
        EXPECT_EQ(testsupport::Sha256HexOfFile(output),
                  testsupport::Sha256Hex(volume.b.OriginalBytes(originals.at(shown))));
    }
}

// "SDT" once from the scan and once for every folder walked (root, DIR, SUB, DIR2, INNER: the deleted ones
// too), never with a path; the steps come from the root alone.
TEST_F(Fat12Scan, SdtForEveryFolderAndStepsOnlyInTheRoot) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    NormalVolume volume;
    ASSERT_EQ(StartAndScan(volume.image), 0);
    EXPECT_EQ(core.ProgressPhases(),
              (std::vector<std::string>{"RBS", "SDT", "SDT", "SDT", "SDT", "SDT", "SDT"}));
    for (const FileFoundCall& c : core.FileFoundCalls())
        if (c.message == "Progress_Message") {
            EXPECT_EQ(c.folderPath, "") << c.secondText;
        }
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(volume.image);
    size_t rootEntries = 0;
    while (bytes[19 * 512 + rootEntries * 32] != 0)
        ++rootEntries;
    std::vector<uint32_t> steps(rootEntries, 1);
    steps.push_back(0);
    EXPECT_EQ(core.Steps(), steps);
    EXPECT_EQ(core.Count("No of Files"), kNormalPaths.size());
    EXPECT_EQ(testsupport::Values(core, "finished scan"),
              std::vector<uint32_t>{uint32_t(kNormalPaths.size())});
}

// The image start records as the device start does; the folder paths then begin with the image's name.
TEST_F(Fat12Scan, ImageStartRecordsToo) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    NormalVolume volume;
    ASSERT_EQ(api.InitialisePlugInI(CStringA(volume.image.c_str()), core.FileFound()), 0);
    ASSERT_EQ(api.ScanDrive(), 0);
    api.DeInitializePlugIn();
    std::vector<std::string> paths;
    for (const FoundFile& f : core.FinishedScan()) {
        ASSERT_EQ(f.folderPath.rfind(volume.image + "/", 0), 0u) << f.folderPath;
        paths.push_back(f.folderPath.substr(volume.image.size()) + f.name);
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, kNormalPaths);
}

TEST_F(Fat12Scan, EmptyScanStillHandsOverAnArray) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = Floppy();
    b.AddFile("/KEEP.TXT", 100);
    ASSERT_EQ(StartAndScan(b.Build()), 0);
    ASSERT_EQ(core.Count("finished scan"), 1u);
    const FileFoundCall last = core.FileFoundCalls().back();
    EXPECT_EQ(last.message, "finished scan");
    EXPECT_EQ(last.value, 0u);
    EXPECT_FALSE(last.arrayNull);
}

// ---- Quick scan. ---------------------------------------------------------------------------------------

// Lost folders at clusters 10 and 12 (nothing names them), with live and deleted files.
TEST_F(Fat12Scan, QuickScanHandsOverAnArrayOfTheLostFolders) {
    FatByteWriter w(FatType::Fat12);
    w.WriteData(w.Allocate(8), Bytes(8 * 512)); // clusters 2 to 9: data of no folder
    const FatByteWriter::DirId first = w.AddLostFolder(0);
    ASSERT_EQ(w.FirstClusterOf(first), 10u);
    w.WriteData(w.Allocate(1), Bytes(512)); // cluster 11
    const FatByteWriter::DirId second = w.AddLostFolder(0);
    ASSERT_EQ(w.FirstClusterOf(second), 12u);
    w.AddFile(first, "README", Bytes(100));
    w.AddFile(first, "PHOTO.JPG", Bytes(2000));
    w.Delete(w.AddFile(first, "READ.TXT", Bytes(300)), false);
    w.AddFile(second, "NOTES.TXT", Bytes(50), "Trip notes.txt");
    const std::string image = dir.Join("lost.img");
    w.SaveTo(image);

    EXPECT_EQ(Quick(image), 0) << core.Dump();
    const FileFoundCall last = LastQuick();
    EXPECT_TRUE(last.vectorNull) << "slot 17";
    EXPECT_FALSE(last.arrayNull) << "slot 18";
    EXPECT_EQ(last.firstCluster, 512u) << "slot 4: bytes per sector";
    EXPECT_EQ(last.sector, 512u) << "slot 7: bytes per sector";
    EXPECT_EQ(last.value, 4u);
    EXPECT_EQ(QuickArrayPaths(), (std::vector<std::string>{"/Folder0/PHOTO.JPG", "/Folder0/README.",
                                                           "/Folder0/~EAD.TXT", "/Folder1/Trip notes.txt"}));
    for (const FoundFile& f : last.records) {
        EXPECT_EQ(f.sectorCount, (f.size + 511) / 512) << f.name;
        EXPECT_EQ(f.devicePath, image);
    }
}

// A lost folder whose cluster is full of entries, followed by a file's cluster of bytes that read as
// entries too: only the folder's own entries are recorded.
TEST_F(Fat12Scan, LostFolderFollowedByFileDataYieldsItsOwnEntriesOnly) {
    FatByteWriter w(FatType::Fat12);
    const FatByteWriter::DirId lost = w.AddLostFolder(0);
    std::vector<std::string> expected;
    for (int i = 0; i < 14; ++i) { // with "." and "..", the cluster's 16 entries
        const std::string name = "F" + std::to_string(i) + ".TXT";
        w.AddFile(lost, name, Bytes(10));
        expected.push_back("/Folder0/" + name);
    }
    std::vector<uint8_t> junk;
    for (int i = 0; i < 16; ++i) {
        const char entry[33] = "JUNK    TXT                     ";
        junk.insert(junk.end(), entry, entry + 32);
        junk[junk.size() - 21] = 0x20; // attribute: a file
    }
    w.AddFile(FatByteWriter::kRoot, "DATA.BIN", junk);
    ASSERT_EQ(w.ClustersOf(lost).back() + 1, 3u) << "the file data follows the folder's cluster";
    const std::string image = dir.Join("lost.img");
    w.SaveTo(image);

    EXPECT_EQ(Quick(image), 0) << core.Dump();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(QuickArrayPaths(), expected);
}
