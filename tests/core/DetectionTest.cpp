// File-system detection under a sysroot: mount table to type, device node and FAT type from sector 0,
// read through the real Sectrel or the logged fake; every failure path with its code and last error.
#include "Bpb.h"
#include "CoreDllApp.h"
#include "CoreFixture.h"
#include "FakeSystemRoot.h"
#include "FatImageBuilder.h"
#include "Skips.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using coretest::AppFolder;
using coretest::CallLog;
using testsupport::FakeSystemRoot;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using Names = std::vector<std::string>;

// Counts the entries of the folder, which include "." and ".." and the descriptor opendir itself
// holds. The number is therefore too high by a fixed amount, and only the difference between two
// calls means anything. It is 0 when the folder cannot be opened.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

class Detection : public ::testing::Test {
protected:
    // Each test of this fixture builds at least one volume through MountFat, so the check for the
    // tools stands here once for all of them.
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    }

    // A FAT image of that type, mounted at mountPoint from /dev/<node>.
    std::string MountFat(FatType type, const std::string& node, const std::string& mountPoint,
                         const std::string& fsType = "vfat") {
        // The FAT type follows from the cluster count, so the size has to suit it. At 512 bytes a
        // sector, 1 MiB is 2048 sectors and stays below the 4085 clusters where FAT16 begins; 16
        // MiB is 32768 and cannot reach the 65525 of FAT32; 40 MiB is 81920, which passes that
        // limit only with one sector per cluster.
        const uint64_t mib = type == FatType::Fat32 ? 40 : type == FatType::Fat16 ? 16 : 1;
        // The builders stay in images_ until the fixture ends, so a test can have several volumes
        // mounted at once.
        images_.emplace_back(std::make_unique<FatImageBuilder>(type, mib));
        // FAT32 keeps its root folder in ordinary clusters, so its fixed root has 0 entries. The
        // 512 of the other types comes back later as the scan range.
        images_.back()->SetRootEntries(type == FatType::Fat32 ? 0 : 512);
        images_.back()->AddFolder("/DCIM");
        images_.back()->AddFile("/DCIM/PHOTO.JPG", 2000);
        const std::string image = images_.back()->Build();
        root_.Mount(root_.AddDevice(node, image), mountPoint, fsType);
        return image;
    }

    // core_ is declared after root_ and app_, so it is built once both are in place and destroyed
    // while they still exist.
    FakeSystemRoot root_;
    AppFolder app_;
    CCoreDllApp core_;
    std::vector<std::unique_ptr<FatImageBuilder>> images_;
};

TEST_F(Detection, FatImagesOnVfatAndFusefatGiveTheirTypeAndFields) {
    app_.LinkBuiltBundle("Sectrel");
    const struct {
        FatType type;
        const char* fsType;
        int code;
    } rows[] = {{FatType::Fat12, "vfat", 1},         {FatType::Fat16, "vfat", 2},
                {FatType::Fat32, "vfat", 3},         {FatType::Fat12, "fuse.fusefat", 1},
                {FatType::Fat16, "fuse.fusefat", 2}, {FatType::Fat32, "fuse.fusefat", 3}};
    int n = 0;
    for (const auto& row : rows) {
        // Every row gets a node and mount point of its own, sdz1 on /media/card1 up to sdz6 on
        // /media/card6, because the mounts of earlier rows stay in the table.
        const std::string node = "sdz" + std::to_string(++n);
        const std::string mount = "/media/card" + std::to_string(n);
        SCOPED_TRACE(testsupport::FatTypeName(row.type) + " on " + row.fsType);
        const std::string image = MountFat(row.type, node, mount, row.fsType);
        const FileSystemDetection d = core_.DetectFileSystem(mount.c_str());
        EXPECT_EQ(row.code, d.code);
        EXPECT_EQ(0u, d.lastError);
        EXPECT_EQ("/dev/" + node, d.devicePath);
        ASSERT_TRUE(d.bootSector);
        // The image's own fields, through the engines' boot-sector ladder.
        std::vector<uint8_t> sector(512);
        // Reads the image directly, past the core and Sectrel, so the expected values do not
        // depend on the code under test. A short read would leave zeros in the buffer and fail the
        // Accepted check.
        std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(sector.data()), 512);
        const fat::BpbCheck check = fat::CheckBootSector(sector);
        ASSERT_TRUE(check.Accepted());
        EXPECT_EQ(check.bpb.clusterCount, d.bootSector->clusterCount);
        EXPECT_EQ(check.bpb.totalSectors, d.bootSector->totalSectors);
        EXPECT_EQ(check.bpb.bytesPerSector, d.bootSector->bytesPerSector);
        EXPECT_EQ(check.bpb.sectorsPerCluster, d.bootSector->sectorsPerCluster);
        EXPECT_EQ(check.bpb.rootEntries, d.bootSector->rootEntries);
        EXPECT_TRUE(d.bootSector->sound);
        // The first 90 bytes are kept for FAT12 and FAT16 too, not just for FAT32, whose fields
        // reach that far.
        EXPECT_EQ(0, std::memcmp(sector.data(), d.bootSector->bpb.data(), 90));
    }
    EXPECT_FALSE(core_.LastBootSector()) << "a detection alone keeps nothing in the object";
}

TEST_F(Detection, ScanDetectionKeepsTheErrorAndTheBootSector) {
    app_.LinkBuiltBundle("Sectrel");
    MountFat(FatType::Fat16, "sdz1", "/media/card");
    // A stale error set on purpose: the 0 expected after the scan detection shows that success
    // overwrites it.
    core_.SetOPLastError(77);
    // Unlike DetectFileSystem, which hands everything back in its result, this form stores the
    // error and boot sector in the core, where the next lines read them.
    EXPECT_EQ(2, core_.GetFileSystem("/media/card", CStringA()));
    EXPECT_EQ(0u, core_.GetOPLastError());
    ASSERT_TRUE(core_.LastBootSector());
    EXPECT_EQ(2, core_.LastBootSector()->code);
    EXPECT_EQ(512u, core_.ScanRange()) << "the root entries";
}

TEST_F(Detection, TheNodeIsOpenedReadAndClosedWithinTheCall) {
    app_.PlaceFake("FakeSectrel", "Sectrel");
    MountFat(FatType::Fat32, "sdz1", "/media/card");
    // Must exist before the detection: the fake is loaded within the call, and its "load" line is
    // the first one expected.
    CallLog log;
    const int before = OpenDescriptors();
    EXPECT_EQ(3, core_.DetectFileSystem("/media/card").code);
    EXPECT_EQ(before, OpenDescriptors());
    const std::vector<std::string> lines = log.Lines();
    // Stops the test on another count, since the lines below are read by index.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("load", lines[0]);
    EXPECT_EQ("OpenDriveRaw /dev/sdz1 0 #1", lines[1]);
    // rfind with position 0 can match only at the start of the line, so a result of 0 means the
    // line has this prefix. The text after it is left open apart from the sector number.
    EXPECT_EQ(0u, lines[2].rfind("ReadSector ", 0));
    EXPECT_NE(std::string::npos, lines[2].find(" 0 #2")) << "sector 0";
    EXPECT_EQ(0u, lines[3].rfind("CloseDriveRaw ", 0));
    EXPECT_EQ("unload", lines[4]) << "Sectrel is unloaded by the detection";
}

// Code 6 stands for a FAT type name whose exact type was not read, 5 for HFS, 4 for NTFS and -1
// for a type or path that is not recognised. Only the FAT rows open a device; the others are
// answered from the mount table, so their nodes need not exist.
TEST_F(Detection, FailurePathsGiveTheirCodeAndLastError) {
    app_.PlaceFake("FakeSectrel", "Sectrel");
    MountFat(FatType::Fat16, "sdz1", "/media/card");
    // A folder inside the card's mount still gets the FAT type name, hence 6, but no device
    // belongs to that exact path and the open fails with 2. The last row shows that a trailing
    // slash on the mount point itself does no harm.
    root_.MakeFolder("/media/card/DCIM");
    // No AddDevice for sdq1: the mount table names a node that is not there.
    root_.Mount("/dev/sdq1", "/media/gone", "vfat");
    root_.Mount("/dev/sdz2", "/media/mac", "hfsplus");
    root_.Mount("/dev/sdz3", "/media/linux", "ext4");
    root_.Mount("/dev/sdz4", "/media/windows", "ntfs3");
    root_.Mount("/dev/sdz5", "/media/old windows", "ntfs");
    root_.Mount("server:/export", "/media/net", "nfs4");
    const struct {
        const char* path;
        int code;
        uint32_t lastError;
        Names calls; // between "load" and "unload"
    } rows[] = {
        {"/media/card/DCIM", 6, 2, {"OpenDriveRaw"}}, // no device is mounted exactly there
        {"/media/gone", 6, 2, {"OpenDriveRaw"}},      // the node is missing
        {"/media/mac", 5, 0, {}},
        {"/media/linux", -1, 0, {}},
        {"/media/windows", 4, 0, {}},
        {"/media/old windows", 4, 0, {}},
        {"/media/net", -1, 0, {}},
        {"/media/nowhere", -1, 0, {}},
        {"/media/card/", 2, 0, {"OpenDriveRaw", "ReadSector", "CloseDriveRaw"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        CallLog log;
        const FileSystemDetection d = core_.DetectFileSystem(row.path);
        EXPECT_EQ(row.code, d.code);
        EXPECT_EQ(row.lastError, d.lastError);
        // Sectrel is loaded and unloaded in every row, even where the type name alone gives the
        // answer.
        Names expected{"load"};
        expected.insert(expected.end(), row.calls.begin(), row.calls.end());
        expected.push_back("unload");
        EXPECT_EQ(expected, log.Names());
    }
}

// Two ways to lack Sectrel, both with error 1 but with different codes. With no bundle folder the
// detection ends before the type is looked at, so even HFS gives 0. With a folder but no shared
// object the type name still counts, and FAT gives 6.
TEST_F(Detection, WithoutSectrelNothingIsDetectedHfsIncluded) {
    MountFat(FatType::Fat32, "sdz1", "/media/card");
    root_.Mount("/dev/sdz2", "/media/mac", "hfs");
    for (const char* path : {"/media/card", "/media/mac"}) {
        const FileSystemDetection d = core_.DetectFileSystem(path);
        EXPECT_EQ(0, d.code) << path;
        EXPECT_EQ(1u, d.lastError) << path;
    }
    app_.AddBundleWithoutExecutable("Sectrel");
    const FileSystemDetection d = core_.DetectFileSystem("/media/card");
    EXPECT_EQ(6, d.code) << "a Sectrel that does not load finds no function: the type name's code";
    EXPECT_EQ(1u, d.lastError);
}

// The missing function is noticed before the device is opened, so no handle is left to close. HFS
// needs no sector and keeps its code 5, yet it reports error 1 here, where the complete fake gives
// 0.
TEST_F(Detection, SectrelWithoutReadSectorGivesTheTypeCodeAndError1) {
    app_.PlaceFake("FakeSectrelNoReadSector", "Sectrel");
    MountFat(FatType::Fat12, "sdz1", "/media/card");
    root_.Mount("/dev/sdz2", "/media/mac", "hfsplus");
    CallLog log;
    const FileSystemDetection fat = core_.DetectFileSystem("/media/card");
    EXPECT_EQ(6, fat.code);
    EXPECT_EQ(1u, fat.lastError);
    const FileSystemDetection mac = core_.DetectFileSystem("/media/mac");
    EXPECT_EQ(5, mac.code);
    EXPECT_EQ(1u, mac.lastError);
    EXPECT_EQ((Names{"load", "unload", "load", "unload"}), log.Names()) << "nothing opened";
}

TEST_F(Detection, EscapedMountPointsAndDeviceLinksAreFound) {
    app_.LinkBuiltBundle("Sectrel");
    // The kernel's mount table writes a blank in a path as an octal escape, so the path asked for
    // matches only after the entry is decoded.
    MountFat(FatType::Fat16, "sdz1", "/media/My Card");
    // The target is relative to /dev/disk/by-label, so two steps up lead to /dev and the link ends
    // at /dev/sdz1, within the sysroot.
    root_.AddDeviceLink("/dev/disk/by-label/CARD", "../../sdz1");
    root_.Mount("/dev/disk/by-label/CARD", "/media/linked", "vfat");
    const FileSystemDetection blank = core_.DetectFileSystem("/media/My Card");
    EXPECT_EQ(2, blank.code);
    EXPECT_EQ("/dev/sdz1", blank.devicePath);
    const FileSystemDetection linked = core_.DetectFileSystem("/media/linked");
    EXPECT_EQ(2, linked.code);
    EXPECT_EQ("/dev/sdz1", linked.devicePath) << "the link names its kernel node";
}

TEST_F(Detection, DeviceByMountTableIndex) {
    // The entries are added in the order proc, card, network share and answer to the indexes 1, 2
    // and 3; 4 lies past the end. Every index without a usable device gives an empty string.
    root_.AddMountInfoLine("20 1 0:5 / /proc rw - proc proc rw");
    MountFat(FatType::Fat12, "sdz1", "/media/card");
    root_.Mount("server:/export", "/media/net", "nfs");
    EXPECT_EQ("", core_.RetrieveCurrentFileSystem(1)) << "a source that is no node";
    EXPECT_EQ("/dev/sdz1", core_.RetrieveCurrentFileSystem(2));
    EXPECT_EQ("", core_.RetrieveCurrentFileSystem(3)) << "network";
    EXPECT_EQ("", core_.RetrieveCurrentFileSystem(4)) << "no such entry";
    EXPECT_EQ("/dev/sdz1", core_.RetrieveCurrentFileSystem("/media/card"));
}

TEST_F(Detection, HostPathsAreLookedUpAsTheSystemSeesThem) {
    app_.LinkBuiltBundle("Sectrel");
    MountFat(FatType::Fat32, "sdz1", "/media/card");
    // FileSystemType looks only at the type name and stops at the general FAT code 6;
    // DetectFileSystem goes on to sector 0 and narrows it to 3.
    EXPECT_EQ(6, core_.FileSystemType(root_.Host("/media/card").c_str()));
    EXPECT_EQ(3, core_.DetectFileSystem(root_.Host("/media/card").c_str()).code);
    testsupport::TempDir outside;
    EXPECT_EQ(-1, core_.FileSystemType(outside.Path().c_str())) << "a host path outside the sysroot";
}

TEST_F(Detection, ABusyDeviceIsOpenedAgainAfter50Seconds) {
    app_.PlaceFake("FakeSectrel", "Sectrel");
    MountFat(FatType::Fat32, "sdz1", "/media/card");
    testsupport::TempDir dir;
    const std::string script = dir.Join("script");
    coretest::ScopedEnv scriptEnv("QUENLO_FAKE_PLUGIN_SCRIPT", script);
    // Two busy answers cost two waits, and the next open succeeds with code 3. With four, the
    // detection gives up after three waits and returns the FAT name's code 6 with the busy error
    // 32.
    const struct {
        int busy;
        int sleeps;
        int code;
        uint32_t lastError;
    } rows[] = {{2, 2, 3, 0}, {4, 3, 6, 32}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.busy) + " busy answers");
        // The temporary stream truncates the script and closes it at the end of the statement, so
        // the fake finds the whole new line and nothing of the previous row.
        std::ofstream(script) << "OpenDriveRaw 32 " << row.busy << "\n";
        CallLog sleeps("QUENLO_SLEEP_LOG");
        const FileSystemDetection d = core_.DetectFileSystem("/media/card");
        EXPECT_EQ(row.code, d.code);
        EXPECT_EQ(row.lastError, d.lastError);
        EXPECT_EQ(Names(row.sleeps, "sleep 50"), sleeps.Lines());
    }
}

// Both threads use the same core, and each detection loads and unloads Sectrel, so one may finish
// while the other is still reading. With codes 2 and 3 expected, a result that crossed over
// between the threads shows up as wrong.
TEST_F(Detection, OverlappingDetectionsShareSectrelAndGetTheirOwnCodes) {
    app_.LinkBuiltBundle("Sectrel");
    MountFat(FatType::Fat16, "sdz1", "/media/sixteen");
    MountFat(FatType::Fat32, "sdz2", "/media/thirtytwo");
    std::atomic<int> wrong{0};
    auto detect = [&](const char* path, int code) {
        // Failures are only counted here and checked once after the joins, so a fault that repeats
        // 500 times gives one message.
        for (int i = 0; i < 500; ++i)
            if (core_.DetectFileSystem(path).code != code) wrong.fetch_add(1);
    };
    std::thread sixteen(detect, "/media/sixteen", 2);
    std::thread thirtyTwo(detect, "/media/thirtytwo", 3);
    // Both joins come before the counter is read and before it goes out of scope, since the
    // threads hold it by reference.
    sixteen.join();
    thirtyTwo.join();
    EXPECT_EQ(0, wrong.load());
}

} // namespace
