// The volume list through the built core on a test sysroot: which mount entries become records and with
// which fields, disk images left out on request, the list built once and rebuilt by a refresh, a refresh
// turned away while another one is held in its mount-table read, no Sectrel, and the stored state of a
// scan that a list build leaves alone.
#include "AppRecorder.h"
#include "CoreFixture.h"
#include "FatImageBuilder.h"
#include "HfsImageBuilder.h"
#include "ListTake.h"
#include "LittleEndian.h"
#include "RequestFixture.h"
#include "ScanFixture.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using coretest::AppFolder;
using coretest::CallLog;
using coretest::CoreRequests;
using coretest::CoreScans;
using testsupport::FatImageBuilder;
using testsupport::FatType;

// A record as read through its pointer, texts copied.
struct Volume {
    std::string mountPath, fileSystem, devicePath;
    uint32_t media = 0, bootSignature = 0, sectorsPerCluster = 0, bytesPerSector = 0, removable = 0;
    uint32_t freeBlocks = 0;
    uint64_t freeBytes = 0, totalBytes = 0;
    const _driveInfo* at = nullptr;
};

using Listed = coretest::Listed<Volume>;

Listed Take(ListResult* block) {
    return coretest::TakeList<_driveInfo>(block, [](const _driveInfo& r) {
        return Volume{r.m_pszMountPath,      r.m_pszFileSystem,   r.m_pszDevicePath,
                      r.m_byMediaDescriptor, r.m_dwBootSignature, r.m_dwSectorsPerCluster,
                      r.m_dwBytesPerSector,  r.m_dwRemovable,     r.m_dwFreeBlocks,
                      r.m_ullFreeBytes,      r.m_ullTotalBytes,   &r};
    });
}

std::vector<std::string> MountPaths(const Listed& listed) {
    std::vector<std::string> paths;
    for (const Volume& v : listed.rows)
        paths.push_back(v.mountPath);
    return paths;
}

class VolumeList : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
        app.LinkBuiltBundle("Sectrel");
    }

    // A FAT image of the tools as /dev/<node>, a partition of disk `disk` (made removable or not), mounted.
    std::string MountFat(FatType type, uint64_t sizeKiB, const std::string& disk, const std::string& node,
                         const std::string& mountPoint, bool removable) {
        FatImageBuilder builder(type, 1);
        builder.SetSizeKiB(sizeKiB);
        builder.SetLabel("CARD");
        images.push_back(std::move(builder));
        const std::string image = images.back().Build();
        AddPartition(disk, node, removable);
        volumes.MountImage(image, node, mountPoint);
        return image;
    }

    void AddPartition(const std::string& disk, const std::string& node, bool removable) {
        if (!fs::exists(volumes.root.Host("/sys/block/" + disk))) {
            volumes.root.AddBlockDevice(disk, 8, nextMinor_);
            volumes.root.AddBlockAttribute(disk, "removable", removable ? "1\n" : "0\n");
            nextMinor_ += 16;
        }
        volumes.root.AddBlockDevice(node, 8, nextMinor_++, disk);
    }

    // What statvfs says of the mount point's folder.
    uint64_t TotalBytes(const std::string& mountPoint) const {
        struct statvfs st;
        EXPECT_EQ(0, ::statvfs(volumes.root.Host(mountPoint).c_str(), &st));
        return uint64_t(st.f_blocks) * st.f_frsize;
    }

    coretest::Volumes volumes;
    AppFolder app;
    CallLog log;
    CoreScans core;
    CoreRequests requests{core.lib};
    std::vector<FatImageBuilder> images;
    unsigned nextMinor_ = 16;
};

// FAT12, FAT16, FAT32 and the two HFS kinds give one record each, with the boot sector's or the header's
// fields; network, optical, ext4, bind and unreadable entries give none; two cards of one label stay apart
// by their mount points, which come out unescaped.
TEST_F(VolumeList, TheMountedFatAndHfsVolumesGiveOneRecordEach) {
    struct Expected {
        std::string mount, fs, device;
        std::string image;      // whose boot sector gives the FAT fields
        uint32_t blockSize = 0; // HFS
        bool removable = false;
    };
    std::vector<Expected> expected;
    expected.push_back({"/media/tester/FLOPPY", "FAT12", "/dev/sdb1",
                        MountFat(FatType::Fat12, 1440, "sdb", "sdb1", "/media/tester/FLOPPY", true), 0,
                        true});
    expected.push_back({"/media/tester/SMALL", "FAT16", "/dev/sdb2",
                        MountFat(FatType::Fat16, 20 * 1024, "sdb", "sdb2", "/media/tester/SMALL", true), 0,
                        true});
    expected.push_back({"/media/tester/CARD", "FAT32", "/dev/sdc1",
                        MountFat(FatType::Fat32, 40 * 1024, "sdc", "sdc1", "/media/tester/CARD", false), 0,
                        false});
    // A second card labelled CARD, at a mount point with a blank and one in UTF-8.
    expected.push_back({"/media/tester/CARD 1", "FAT32", "/dev/sdc2",
                        MountFat(FatType::Fat32, 40 * 1024, "sdc", "sdc2", "/media/tester/CARD 1", false), 0,
                        false});
    expected.push_back(
        {"/media/tester/Fotos M\xC3\xBCller", "FAT16", "/dev/sdc3",
         MountFat(FatType::Fat16, 20 * 1024, "sdc", "sdc3", "/media/tester/Fotos M\xC3\xBCller", false), 0,
         false});

    const std::string plus = volumes.images.Join("plus.img");
    testsupport::HfsImageBuilder(8 << 20).PlusVolume({0x482B, 4096, 2048}).Build(plus);
    AddPartition("sdd", "sdd1", true);
    volumes.MountImage(plus, "sdd1", "/media/tester/MAC", "hfsplus");
    expected.push_back({"/media/tester/MAC", "HFS", "/dev/sdd1", "", 4096, true});
    const std::string classic = volumes.images.Join("classic.img");
    const testsupport::ToolResult hformat = testsupport::HfsImageBuilder::FormatHfs(classic, 4 << 20, "OLD");
    if (hformat.exitCode == 0) {
        AddPartition("sdd", "sdd2", true);
        volumes.MountImage(classic, "sdd2", "/media/tester/OLD", "hfs");
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(classic);
        const uint32_t blockSize = uint32_t(bytes[1024 + 20]) << 24 | uint32_t(bytes[1024 + 21]) << 16 |
                                   uint32_t(bytes[1024 + 22]) << 8 | bytes[1024 + 23];
        expected.push_back({"/media/tester/OLD", "HFS", "/dev/sdd2", "", blockSize, true});
    }

    // None of these.
    volumes.root.Mount("server:/export", "/mnt/net", "nfs4");
    volumes.root.AddBlockDevice("sr1", 11, 1);
    volumes.MountOther("sr1", "/media/tester/DVD", "iso9660");
    volumes.root.AddBlockDevice("sr0", 11, 0);
    volumes.MountImage(expected[0].image, "sr0", "/media/tester/DISC"); // a FAT image: the optical rule
    AddPartition("sde", "sde1", false);
    volumes.MountOther("sde1", "/media/tester/LINUX", "ext4");
    volumes.root.Mount("/dev/sdc1", "/mnt/photos", "vfat", "/DCIM"); // a bind mount of the card
    volumes.root.Mount("/dev/sdq1", "/media/tester/GONE", "vfat");   // no node: cannot be read

    testing::internal::CaptureStderr();
    const Listed listed = Take(requests.readVolume(1));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, errors.find("/media/tester/GONE left out: cannot read /dev/sdq1")) << errors;
    ASSERT_EQ(int32_t(expected.size()), listed.count) << errors;
    ASSERT_EQ(expected.size(), listed.rows.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        const Volume& v = listed.rows[i];
        SCOPED_TRACE(e.mount);
        EXPECT_EQ(e.mount, v.mountPath);
        EXPECT_EQ(e.fs, v.fileSystem);
        EXPECT_EQ(e.device, v.devicePath);
        EXPECT_EQ(e.removable ? 1u : 0u, v.removable);
        EXPECT_EQ(TotalBytes(e.mount), v.totalBytes);
        EXPECT_LE(v.freeBytes, v.totalBytes);
        EXPECT_GT(v.freeBlocks, 0u);
        if (e.fs == "HFS") {
            EXPECT_EQ(e.blockSize, v.bytesPerSector);
            EXPECT_EQ(e.blockSize / 512, v.sectorsPerCluster);
            EXPECT_EQ(0u, v.media);
            EXPECT_EQ(0u, v.bootSignature);
            continue;
        }
        const std::vector<uint8_t> boot = testsupport::ReadFileBytes(e.image);
        EXPECT_EQ(fat::Le16(&boot[11]), v.bytesPerSector);
        EXPECT_EQ(boot[13], v.sectorsPerCluster);
        EXPECT_EQ(boot[21], v.media);
        EXPECT_EQ(boot[66], v.bootSignature);
    }
    EXPECT_EQ(5, requests.fatDriveCount()) << "the FAT records of the list";
}

// A loop device with a backing file is a removable disk image: listed with 0, left out with 1.
TEST_F(VolumeList, DiskImagesAreListedUnlessLeftOut) {
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    const std::string image = builder.Build();
    volumes.root.AddBlockDevice("loop0", 7, 0);
    volumes.root.AddBlockAttribute("loop0", "loop/backing_file", "/home/tester/card.img\n");
    volumes.MountImage(image, "loop0", "/media/tester/IMAGE");
    const Listed with = Take(requests.readVolume(0));
    ASSERT_EQ(1, with.count);
    EXPECT_EQ("/dev/loop0", with.rows[0].devicePath);
    EXPECT_EQ(1u, with.rows[0].removable);
    EXPECT_EQ(0, Take(requests.refreshVolume(1)).count);
    EXPECT_EQ(0, requests.fatDriveCount()) << "the list (empty) is built again with 1";
}

// The list is built once: a second read gives the same records after the table changed. A refresh sees the
// change, and the FAT count counts only the new list.
TEST_F(VolumeList, TheListIsBuiltOnceAndRebuiltOnRefresh) {
    MountFat(FatType::Fat32, 40 * 1024, "sdb", "sdb1", "/media/tester/CARD", true);
    const Listed first = Take(requests.readVolume(1));
    ASSERT_EQ(1, first.count);
    MountFat(FatType::Fat16, 20 * 1024, "sdb", "sdb2", "/media/tester/SMALL", true);
    MountFat(FatType::Fat12, 1440, "sdb", "sdb3", "/media/tester/FLOPPY", true);
    const Listed again = Take(requests.readVolume(1));
    ASSERT_EQ(1, again.count);
    EXPECT_EQ(first.rows[0].at, again.rows[0].at) << "the same record";
    EXPECT_EQ(1, requests.fatDriveCount());

    const Listed refreshed = Take(requests.refreshVolume(1));
    EXPECT_EQ((std::vector<std::string>{"/media/tester/CARD", "/media/tester/SMALL", "/media/tester/FLOPPY"}),
              MountPaths(refreshed));
    EXPECT_EQ(3, requests.fatDriveCount());
    const Listed read = Take(requests.readVolume(1));
    EXPECT_EQ(MountPaths(refreshed), MountPaths(read));
    EXPECT_EQ(refreshed.rows[2].at, read.rows[2].at);
}

// A refresh while another one is held in its mount-table read (a FIFO as the mount table) gets -1 and no
// array; the held one then ends with the list.
TEST_F(VolumeList, ARefreshWhileAnotherIsHeldGetsMinusOne) {
    MountFat(FatType::Fat32, 40 * 1024, "sdb", "sdb1", "/media/tester/CARD", true);
    const std::string table = volumes.root.Host("/proc/self/mountinfo");
    std::string text;
    {
        std::ifstream in(table);
        std::getline(in, text, '\0');
    }
    fs::remove(table);
    ASSERT_EQ(0, ::mkfifo(table.c_str(), 0600));
    std::future<Listed> held =
        std::async(std::launch::async, [&] { return Take(requests.refreshVolume(1)); });
    {
        std::ofstream feed(table); // opens once the held refresh reads
        const Listed turnedAway = Take(requests.refreshVolume(1));
        EXPECT_EQ(-1, turnedAway.count);
        EXPECT_FALSE(turnedAway.array);
        feed << text;
    }
    const Listed done = held.get();
    EXPECT_EQ((std::vector<std::string>{"/media/tester/CARD"}), MountPaths(done));
}

TEST_F(VolumeList, WithoutSectrelNothingIsListed) {
    MountFat(FatType::Fat32, 40 * 1024, "sdb", "sdb1", "/media/tester/CARD", true);
    AppFolder without;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, requests.fatDriveCount());
    const Listed listed = Take(requests.readVolume(1));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, listed.count);
    EXPECT_TRUE(listed.array) << "an empty array is still the caller's to free";
}

// After a scan's detection of a FAT32 card, a refresh that lists a FAT16 volume last leaves the stored code:
// a save with nothing held still loads Fat32, not FAT16.
TEST_F(VolumeList, AListBuildLeavesTheCodeASaveReliesOn) {
    app.PlaceFake("FakePlugin", "Fat32");
    MountFat(FatType::Fat32, 40 * 1024, "sdb", "sdb1", "/media/tester/CARD", true);
    MountFat(FatType::Fat16, 20 * 1024, "sdb", "sdb2", "/media/tester/SMALL", true);
    std::string card = "/media/tester/CARD";
    _ULARGE_INTEGER cluster{};
    uint32_t size = 0;
    CStringA chain;
    const CallLog sleeps("QUENLO_SLEEP_LOG");
    ASSERT_EQ(0, requests.getClusterChain(card.data(), CStringA("/A"), cluster, size, chain))
        << "nothing held after";
    EXPECT_EQ(2, Take(requests.refreshVolume(1)).count);
    log.Clear();
    EXPECT_EQ(0, requests.RecoverFound(5, volumes.images.Join("saved"), 1, card, 10));
    EXPECT_EQ((std::vector<std::string>{"load", "RecoverForPreview"}), log.Names());
}

} // namespace
