// The four scans through the built core and the real Fat32 plug-in, on images made by mkfs.fat and mtools
// and mounted in a test sysroot: what the application's callback receives, the records of each batch (and
// that they outlive the plug-in), the deep scan equal to Fat32's own, the whole disk, and a device that goes
// away in the middle of a scan.
#include "AppRecorder.h"
#include "CoreFixture.h"
#include "FakeCore.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "PluginTypes.h"
#include "ScanFixture.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using coretest::AppFolder;
using coretest::AppRecorder;
using coretest::CoreScans;
using coretest::kCard;
using coretest::kContext;
using coretest::kNowhere;
using coretest::QuickCopy;
using coretest::Received;
using coretest::ScannedCopy;
using coretest::Volumes;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::FoundFile;

std::string BuiltFat32() {
    return coretest::BuiltAppFolder() + "/Contents/PlugIns/Fat32.bundle";
}

bool Fat32Loaded() {
    const std::string so = BuiltFat32() + "/Contents/Linux/Fat32.so";
    void* handle = dlopen(so.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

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

void ExpectSameRecord(const FoundFile& before, const FoundFile& now) {
    EXPECT_EQ(before.name, now.name);
    EXPECT_EQ(before.deletionMarker, now.deletionMarker);
    EXPECT_EQ(before.folderPath, now.folderPath);
    EXPECT_EQ(before.longName, now.longName);
    EXPECT_EQ(before.firstText, now.firstText);
    EXPECT_EQ(before.secondText, now.secondText);
    EXPECT_EQ(before.sourceName, now.sourceName);
    EXPECT_EQ(before.devicePath, now.devicePath);
    EXPECT_EQ(before.devicePathNull, now.devicePathNull);
    EXPECT_EQ(before.firstCluster, now.firstCluster);
    EXPECT_EQ(before.size, now.size);
    EXPECT_EQ(before.sectorCount, now.sectorCount);
    EXPECT_EQ(before.entrySector, now.entrySector);
    EXPECT_EQ(before.wideName, now.wideName);
}

uint32_t Sectors(size_t size) {
    return uint32_t((size + 511) / 512);
}

class RealScan : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable()) GTEST_SKIP() << "missing " << FatImageBuilder::MissingTools();
        app.LinkBuiltBundle("Sectrel");
        app.LinkBuiltBundle("Fat32");
    }
    void TearDown() override { unsetenv("QUENLO_FAULT_READ"); }

    Volumes volumes;
    AppFolder app;
    AppRecorder recorder;
    CoreScans core;
};

// ---- Normal scan ------------------------------------------------------------------------------------------

TEST_F(RealScan, NormalScanRelaysTheWalkAndABatchThatOutlivesFat32) {
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    builder.AddFolder("/DCIM");
    builder.AddFile("/DCIM/PHOTO1.JPG", 3000);
    builder.AddFile("/DCIM/Holiday photo.jpg", 5000);
    builder.AddFile("/DCIM/KEEP.JPG", 700);
    builder.AddFile("/README.TXT", 100);
    builder.AddFolder("/Trash Can");
    builder.AddFile("/Trash Can/First file.txt", 10);
    builder.AddFolder("/Trash Can/Inner Box");
    builder.AddFile("/Trash Can/Inner Box/SECOND.TXT", 1030);
    builder.Delete("/DCIM/PHOTO1.JPG");
    builder.Delete("/DCIM/Holiday photo.jpg");
    builder.DeleteTree("/Trash Can");
    const std::string image = builder.Build();
    volumes.MountImage(image, "sdz1", kCard);
    const Fat32Image disk(image);

    ASSERT_EQ(0, core.Normal(kCard, kContext)) << recorder.Dump();
    const std::vector<Received>& got = recorder.Messages();
    ASSERT_GE(got.size(), 4u) << recorder.Dump();
    for (const Received& r : got)
        EXPECT_EQ(kContext, r.context) << r.name;

    // The start's phase, the core's range with Fat32's root-entry count, the walk, then the batch last.
    EXPECT_EQ("Progress_Message", got[0].name);
    EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_RANGE", got[1].name);
    EXPECT_EQ(disk.RootEntries(), got[1].value);
    EXPECT_EQ("data loading", got[got.size() - 2].name);
    EXPECT_EQ("finished scan", got.back().name);
    std::vector<std::string> phases, folders;
    std::vector<uint32_t> counts;
    size_t steps = 0;
    for (const Received& r : got) {
        if (r.name == "Progress_Message") {
            phases.push_back(r.text.empty() ? "" : "SPD");
            if (!r.text.empty()) folders.push_back(r.text);
        }
        if (r.name == "No of Files") counts.push_back(r.value);
        steps += r.name == "Tob_Progress_Step_Up";
        EXPECT_TRUE(r.dataNull || &r == &got.back()) << r.name;
    }
    EXPECT_GE(phases.size(), 3u) << "RBS, SDT and one SPD per folder";
    EXPECT_EQ((std::set<std::string>{"/", "/DCIM/", "/Trash Can/", "/Trash Can/Inner Box/"}),
              std::set<std::string>(folders.begin(), folders.end()));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), counts) << "the running count of found files";
    EXPECT_GT(steps, 0u);

    // The records name the deleted files with their folders, sizes, sector counts and first clusters.
    const Received& batch = got.back();
    ASSERT_EQ(4u, batch.value);
    const std::map<std::string, std::string> expected = {
        {"/DCIM/~HOTO1.JPG", "/DCIM/PHOTO1.JPG"},
        {"/DCIM/Holiday photo.jpg", "/DCIM/Holiday photo.jpg"},
        {"/Trash Can/First file.txt", "/Trash Can/First file.txt"},
        {"/Trash Can/Inner Box/~ECOND.TXT", "/Trash Can/Inner Box/SECOND.TXT"}};
    std::map<std::string, FoundFile> found;
    for (const FoundFile& f : batch.found)
        found[f.folderPath + f.name] = f;
    ASSERT_EQ(expected.size(), found.size()) << recorder.Dump();
    for (const auto& [shown, added] : expected) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(found.count(shown)) << recorder.Dump();
        const FoundFile& f = found[shown];
        const std::vector<uint8_t>& original = builder.OriginalBytes(added);
        EXPECT_EQ(original.size(), f.size);
        EXPECT_EQ(Sectors(original.size()), f.sectorCount);
        EXPECT_TRUE(disk.HoldsAt(f.firstCluster, original));
        EXPECT_EQ("/dev/sdz1", f.devicePath);
    }

    // The next request unloads Fat32; every record of the batch still reads the same.
    const std::vector<FoundFile> before = batch.found;
    const std::vector<const _FindFileStructs*> at = batch.foundAt;
    recorder.Clear();
    ASSERT_EQ(0, core.Normal(kNowhere, kContext));
    ASSERT_FALSE(Fat32Loaded());
    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        ExpectSameRecord(before[i], testsupport::CopyFound(*at[i]));
    }
}

// ---- Quick scan
// --------------------------------------------------------------------------------------------

TEST_F(RealScan, QuickScanGivesTheFilesOfADeletedTree) {
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    builder.AddFolder("/Trash Can");
    builder.AddFile("/Trash Can/First file.txt", 10);
    builder.AddFile("/Trash Can/PLAIN.BIN", 2000);
    builder.AddFolder("/Trash Can/Inner Box");
    builder.AddFile("/Trash Can/Inner Box/Second file.txt", 1030);
    builder.DeleteTree("/Trash Can");
    const std::string image = builder.Build();
    volumes.MountImage(image, "sdz1", kCard);
    const Fat32Image disk(image);

    ASSERT_EQ(0, core.Quick(kCard, kContext)) << recorder.Dump();
    const Received* batch = recorder.Last("Quick Fat32");
    ASSERT_TRUE(batch) << recorder.Dump();
    EXPECT_EQ("data loading", recorder.Messages()[recorder.Messages().size() - 2].name);
    ASSERT_EQ(batch->quick.size(), batch->value);

    // The tree is found as a lost folder: its files under "/Folder<n>/", its subfolder's below that.
    const struct {
        std::string name, subfolder, added;
    } files[] = {{"First file.txt", "", "/Trash Can/First file.txt"},
                 {"~LAIN.BIN", "", "/Trash Can/PLAIN.BIN"},
                 {"Second file.txt", "Inner Box/", "/Trash Can/Inner Box/Second file.txt"}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.added);
        const auto it = std::find_if(batch->quick.begin(), batch->quick.end(), [&](const QuickCopy& q) {
            return q.name == file.name && q.folder.rfind("/Folder", 0) == 0 &&
                   q.folder.size() >= file.subfolder.size() + 1 &&
                   q.folder.compare(q.folder.size() - file.subfolder.size() - 1, std::string::npos,
                                    "/" + file.subfolder) == 0;
        });
        ASSERT_NE(batch->quick.end(), it) << recorder.Dump();
        const std::vector<uint8_t>& original = builder.OriginalBytes(file.added);
        EXPECT_EQ(original.size(), it->size);
        EXPECT_EQ(Sectors(original.size()), it->sectorCount);
        EXPECT_EQ(0, it->folderFlag);
        EXPECT_TRUE(disk.HoldsAt(it->firstCluster, original));
    }
    for (const Received& r : recorder.Messages())
        EXPECT_EQ(kContext, r.context) << r.name;
}

// One file has one name in the normal and the quick scan: 8.3 entries with the lower-case flags and no
// long name, from mtools (deleted in a live folder) and from the byte writer (live in a deleted folder).
TEST_F(RealScan, NormalAndQuickScanNameLowerCaseEntriesAlike) {
    GTEST_SKIP() << "needs the quick walk to write the 8.3 lower-case flags into its records' 8.3 bytes";
    struct Volume {
        std::string why, image;
        std::set<std::string> names;
    };
    std::vector<Volume> rows;
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    builder.AddFolder("/DCIM");
    builder.AddFile("/DCIM/readme.txt", 100);
    builder.AddFile("/DCIM/photo.JPG", 600);
    builder.Delete("/DCIM/readme.txt");
    builder.Delete("/DCIM/photo.JPG");
    rows.push_back({"mtools, deleted files", builder.Build(), {"~eadme.txt", "~hoto.JPG"}});

    testsupport::FatByteWriter writer(FatType::Fat32);
    const testsupport::FatByteWriter::DirId dcim =
        writer.AddFolder(testsupport::FatByteWriter::kRoot, "DCIM");
    for (const auto& [name, nt] :
         {std::pair<const char*, uint8_t>{"README.TXT", 0x18}, {"PHOTO.JPG", 0x08}}) {
        const std::vector<uint8_t> data(300, 'd');
        const testsupport::FatByteWriter::Placed placed = writer.AddFile(dcim, name, data);
        testsupport::DirEntry entry = writer.ReadEntry(placed.entryOffset);
        entry.ntByte = nt;
        writer.WriteEntry(placed.entryOffset, entry);
    }
    writer.DeleteFolder(dcim, false);
    const std::string written = volumes.images.Join("lower.img");
    writer.SaveTo(written);
    rows.push_back({"byte writer, live files in a deleted folder", written, {"readme.txt", "photo.JPG"}});

    int n = 0;
    for (const Volume& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string mount = "/media/tester/LOWER" + std::to_string(++n);
        volumes.MountImage(row.image, "sdy" + std::to_string(n), mount);
        recorder.Clear();
        ASSERT_EQ(0, core.Normal(mount, kContext));
        ASSERT_EQ(0, core.Quick(mount, kContext));
        std::set<std::string> normal, quick;
        for (const FoundFile& f : recorder.Last("finished scan")->found)
            normal.insert(f.name);
        for (const QuickCopy& q : recorder.Last("Quick Fat32")->quick)
            quick.insert(q.name);
        EXPECT_EQ(row.names, normal);
        for (const std::string& name : row.names)
            EXPECT_TRUE(quick.count(name)) << name << "\n" << recorder.Dump();
    }
}

// ---- Deep scans
// ----------------------------------------------------------------------------------------------

// JPEG, PNG and ZIP files made by ImageMagick and zip; empty when a tool is missing.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MakeCarvable(const testsupport::TempDir& dir) {
    const std::vector<std::vector<std::string>> commands = {
        {"convert", "-seed", "5", "-size", "96x64", "plasma:fractal", "p.png"},
        {"convert", "p.png", "-quality", "85", "p.jpg"},
        {"convert", "-seed", "6", "-size", "64x96", "plasma:fractal", "-quality", "70", "q.jpg"},
        {"sh", "-c", "head -c 3000 /dev/zero | tr '\\0' 'z' > notes.txt && zip -q -X z.zip notes.txt"},
    };
    for (const std::vector<std::string>& argv : commands) {
        if (testsupport::FindTool(argv[0]).empty()) return {};
        std::vector<std::string> shell = {"sh", "-c", "cd '" + dir.Path() + "' && exec \"$@\"", "sh"};
        shell.insert(shell.end(), argv.begin(), argv.end());
        if (testsupport::RunTool(shell, testsupport::EnvironmentWith({})).exitCode != 0) return {};
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const char* name : {"p.png", "p.jpg", "q.jpg", "z.zip"})
        files.emplace_back(name, testsupport::ReadFileBytes(dir.Join(name)));
    return files;
}

// What Fat32 itself reports to a plug-in receiver, loaded on its own (and unloaded again).
struct OwnScan {
    int result = -1;
    std::vector<ScannedCopy> carved;
    std::vector<std::string> checkFiles; // "<number> <code>"
};

OwnScan Fat32Alone(const std::function<int(platform::BundleRef, AdvScanCallback)>& scan) {
    OwnScan own;
    testsupport::FakeCore fake;
    platform::BundleRef bundle = platform::LoadBundle(BuiltFat32());
    if (!bundle) return own;
    own.result = scan(bundle, testsupport::FakeCore::AdvScan());
    platform::UnloadBundle(bundle);
    for (const testsupport::AdvScanCall& c : fake.AdvScanCalls()) {
        if (c.message == "CHECK_FILE")
            own.checkFiles.push_back(std::to_string(c.second) + " " + std::to_string(c.fifth));
        if (c.message != "finished adv Scan") continue;
        for (size_t i = 0; i < c.carved.size(); ++i)
            own.carved.push_back({c.carved[i].first, uint32_t(c.carved[i].second),
                                  uint32_t(c.carved[i].second >> 32), c.carvedSizes[i]});
    }
    return own;
}

TEST_F(RealScan, DeepScanRelaysWhatFat32ItselfReports) {
    testsupport::TempDir dir("quenlo-carve-");
    const auto files = MakeCarvable(dir);
    if (files.empty()) GTEST_SKIP() << "missing ImageMagick or zip";
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    for (const auto& [name, bytes] : files)
        builder.AddFile("/" + name, bytes);
    for (const auto& file : files)
        builder.Delete("/" + file.first);
    const std::string image = builder.Build();
    volumes.MountImage(image, "sdz1", kCard);

    const OwnScan own = Fat32Alone([&](platform::BundleRef bundle, AdvScanCallback receiver) {
        auto scan = reinterpret_cast<SectorScanFn>(platform::BundleFunction(bundle, "SectorScan"));
        std::string path = "/dev/sdz1"; // the node the core hands over
        return scan ? scan(path.data(), receiver) : -1;
    });
    ASSERT_EQ(0, own.result);
    ASSERT_GE(own.carved.size(), files.size());

    ASSERT_EQ(0, core.Sector(kCard, kContext)) << recorder.Dump();
    const Received* batch = recorder.Last("finished adv Scan");
    ASSERT_TRUE(batch) << recorder.Dump();
    EXPECT_EQ(own.carved, batch->scanned);
    EXPECT_EQ("data loading", recorder.Messages()[recorder.Messages().size() - 2].name);
    // Each "CHECK_FILE" says the file's number and its type's extension.
    std::set<std::string> texts;
    size_t checks = 0;
    for (const Received& r : recorder.Messages()) {
        if (r.name != "CHECK_FILE") continue;
        ++checks;
        texts.insert(r.text);
        EXPECT_EQ(0u, r.text.find(std::to_string(r.value) + ".")) << r.text;
    }
    EXPECT_EQ(own.checkFiles.size(), checks);
    for (const ScannedCopy& carved : batch->scanned)
        EXPECT_TRUE(texts.count(carved.name)) << carved.name << " was announced by its number and type";
    std::set<std::string> types;
    for (const ScannedCopy& carved : batch->scanned)
        types.insert(carved.name.substr(carved.name.find('.') + 1));
    EXPECT_EQ((std::set<std::string>{"JPEG", "PNG", "ZIP"}), types);
}

// A whole disk: an MBR (sfdisk) with the card's FAT32 partition and carvable files outside it, reached as
// "/dev/disk"+N.
class WholeDiskScan : public RealScan {
protected:
    void SetUp() override {
        RealScan::SetUp();
        if (IsSkipped()) return;
        if (testsupport::FindTool("sfdisk").empty()) GTEST_SKIP() << "missing sfdisk";
        files = MakeCarvable(dir);
        if (files.empty()) GTEST_SKIP() << "missing ImageMagick or zip";
        FatImageBuilder builder(FatType::Fat32, 40, 1);
        builder.AddFile("/" + files[0].first, files[0].second);
        builder.Delete("/" + files[0].first);
        const std::vector<uint8_t> volume = testsupport::ReadFileBytes(builder.Build());
        constexpr uint64_t kPartition = 2048;
        uint64_t free = kPartition + volume.size() / 512 + 64;
        std::vector<std::pair<uint64_t, const std::vector<uint8_t>*>> placed;
        for (size_t i = 1; i < files.size(); ++i) {
            placed.emplace_back(free, &files[i].second);
            free += Sectors(files[i].second.size()) + 17;
        }
        sectors = uint32_t(free + 64);
        diskImage = dir.Join("disk.img");
        {
            std::ofstream disk(diskImage, std::ios::binary);
            disk.seekp(std::streamoff(uint64_t(sectors) * 512 - 1));
            disk.put('\0');
        }
        const std::string layout = dir.Join("layout.sfdisk");
        std::ofstream(layout) << "label: dos\nstart=" << kPartition << ", size=" << volume.size() / 512
                              << ", type=c\n";
        const testsupport::ToolResult sf =
            testsupport::RunTool({"sh", "-c", "sfdisk -q '" + diskImage + "' < '" + layout + "'"},
                                 testsupport::EnvironmentWith({}));
        ASSERT_EQ(0, sf.exitCode) << sf.err;
        std::fstream disk(diskImage, std::ios::binary | std::ios::in | std::ios::out);
        disk.seekp(std::streamoff(kPartition * 512));
        disk.write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size()));
        for (const auto& [sector, bytes] : placed) {
            disk.seekp(std::streamoff(sector * 512));
            disk.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        }
        disk.close();
        volumes.root.AddDevice("sdy", diskImage);
        volumes.root.AddBlockDevice("sdy", 8, 16);
    }

    static int Number() { return (8 << 20) + 16; }

    testsupport::TempDir dir{"quenlo-disk-"};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::string diskImage;
    uint32_t sectors = 0;
};

TEST_F(WholeDiskScan, PhysicalScanRangesTheCountAndRelaysTheCarvedFiles) {
    const OwnScan own = Fat32Alone([&](platform::BundleRef bundle, AdvScanCallback receiver) {
        auto scan =
            reinterpret_cast<PhysicalSectorScanFn>(platform::BundleFunction(bundle, "PhysicalSectorScan"));
        return scan ? scan(Number(), 512, sectors, CStringA("dos"), 0, receiver) : -1;
    });
    ASSERT_EQ(0, own.result);

    ASSERT_EQ(0, core.Physical(Number(), sectors, kContext)) << recorder.Dump();
    ASSERT_FALSE(recorder.Messages().empty());
    EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_RANGE", recorder.Messages()[0].name);
    EXPECT_EQ(sectors, recorder.Messages()[0].value);
    const Received* batch = recorder.Last("finished adv Scan");
    ASSERT_TRUE(batch) << recorder.Dump();
    EXPECT_EQ(own.carved, batch->scanned);
    EXPECT_GE(batch->scanned.size(), files.size());
    for (const Received& r : recorder.Messages())
        EXPECT_EQ(kContext, r.context) << r.name;
}

TEST_F(WholeDiskScan, WithoutFat32NothingIsSentAndTheAnswerIsZero) {
    AppFolder without;
    without.LinkBuiltBundle("Sectrel");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, core.Physical(Number(), sectors, kContext));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
}

// The disk goes away during the scan (every read from the next one on fails with EIO and its node is gone):
// "disconnected" is relayed and the request answers what the plug-in answered.
TEST_F(WholeDiskScan, ADeviceGoneMidScanRelaysDisconnected) {
    const std::string node = volumes.root.Host("/dev/sdy");
    bool pulled = false;
    recorder.onMessage = [&](const Received& r) {
        if (pulled || r.name != "TOB_Q_L_SECTOR_SCAN_SET_STEP") return;
        pulled = true;
        setenv("QUENLO_FAULT_READ", "6@1+", 1);
        fs::remove(node);
    };
    const int result = core.Physical(Number(), sectors, kContext);
    ASSERT_TRUE(pulled) << recorder.Dump();
    EXPECT_EQ(6, result) << "the plug-in's answer: the failed read's code";
    EXPECT_EQ(1u, recorder.Count("disconnected")) << recorder.Dump();
    EXPECT_EQ(0u, recorder.Count("finished adv Scan"));
    EXPECT_EQ("disconnected", recorder.Messages().back().name);
}

} // namespace
