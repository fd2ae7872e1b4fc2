// The savers: the 64-bit plan of a copy; on each plug-in of the bundle suite RecoverForPreview and
// RecoverFromKnownCluster on crafted volumes (byte-exact output, refusals, output-file rules, device loss),
// PhysicalDriveRecover on a partitioned disk image reached as "/dev/disk"+N under a sysroot, and
// RecoverFilePhysical; and the copy half of RecoverFilePhysical on the FAT32 engine.
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "PluginSuite.h"
#include "SaveRun.h"
#include "SaveWholeDisk.h"
#include "ScopedEnv.h"
#include "Sha256.h"
#include "Skips.h"
#include "ToolRunner.h"

#include "FAT32FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace plugintest;
using testsupport::FatByteWriter;
using testsupport::FatType;
using testsupport::ScopedEnv;

namespace fs = std::filesystem;

namespace {

// lstat looks at the name itself, so a symbolic link counts as present even when its target is
// gone.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t length) {
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length);
}

// A volume with one deleted file of each size, each in a contiguous run of clusters, on the row's layout.
struct SaveVolume {
    SaveVolume(const PluginRow& row, const testsupport::TempDir& dir) : writer(Layout(row)) {
        // The sizes sit on the savers' edges: one byte, one full sector, 2048 sectors (1048576
        // bytes) and one byte more, then 500 sectors (256000 bytes) and 586 sectors for 300000
        // bytes. Tests pick a file by its size, so no size may be listed twice.
        for (uint32_t size : {1u, 512u, 1048576u, 1048577u, 256000u, 300000u}) {
            std::vector<uint8_t> data = FatImageBytes(size);
            FatByteWriter::Placed placed =
                writer.AddFile(FatByteWriter::kRoot, "F" + std::to_string(size), data);
            writer.Delete(placed);
            // The data is moved only here, after AddFile has used it; `files` then holds the
            // reference copy that the saved output is compared with.
            files.push_back({size, placed.clusters.front(), std::move(data)});
        }
        image = dir.Join("save.img");
        writer.SaveTo(image);
    }

    // The row's cluster count and cluster size replace the defaults of the FAT type. Together they
    // must leave room for all six files, about 2.65 MB.
    static testsupport::FatLayout Layout(const PluginRow& row) {
        testsupport::FatLayout layout = testsupport::FatLayout::For(row.fatType);
        layout.clusterCount = row.layoutClusters;
        layout.sectorsPerCluster = row.bigFileSectorsPerCluster;
        return layout;
    }

    static std::vector<uint8_t> FatImageBytes(uint32_t size) {
        return testsupport::FatImageBuilder::PseudoRandomBytes(size, size);
    }

    struct File {
        uint32_t size;
        uint32_t firstCluster;
        std::vector<uint8_t> bytes;
    };
    // The reference points into `files` and lives as long as the volume. A size that the
    // constructor did not create throws, which ends the test at the wrong lookup instead of
    // comparing with other bytes.
    const File& Of(uint32_t size) const {
        for (const File& f : files)
            if (f.size == size) return f;
        throw std::out_of_range("no such file");
    }

    FatByteWriter writer;
    std::vector<File> files;
    std::string image;
};

} // namespace

TEST(SavePlan, PiecesTailsAndExcessesIn64Bits) {
    // `piece`, `sectors` and `tail` count sectors, `size` and `excess` count bytes. The excess is
    // the part of the last sector that lies past the file's end: 9000 bytes take 3 sectors of
    // 4096, 12288 bytes, so 3288 are left over.
    struct Row {
        uint64_t size;
        uint32_t bytesPerSector, piece;
        uint64_t sectors, fullPieces, tail, excess;
    };
    const Row rows[] = {
        {1, 512, 2048, 1, 0, 1, 511},
        {512, 512, 2048, 1, 0, 1, 0},
        {1048576, 512, 2048, 2048, 1, 0, 0}, // one piece, written whole
        {1048577, 512, 2048, 2049, 1, 1, 511},
        {256000, 512, 500, 500, 1, 0, 0},
        {300000, 512, 500, 586, 1, 86, 32},
        {9000, 4096, 2048, 3, 0, 3, 3288},
        {0xFFFFFE01, 512, 2048, 8388608, 4096, 0, 511}, // rounding up wraps in 32 bits
        {0xFFFFFFFF, 512, 2048, 8388608, 4096, 0, 1},
        {0xFFFFFFFF, 512, 500, 8388608, 16777, 108, 1},
        {0xFFFFFFFF, 4096, 2048, 1048576, 512, 0, 1},
    };
    // The largest sizes show why the rounding needs 64 bits: 0xFFFFFE01 + 511 is exactly 2^32,
    // which is 0 in 32 bits and would plan no sectors at all instead of 8388608.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.size) + " bytes, " + std::to_string(r.bytesPerSector) +
                     "-byte sectors");
        const saving::SavePlan plan = saving::PlanSave(r.size, r.bytesPerSector, r.piece);
        EXPECT_EQ(plan.sectorCount, r.sectors);
        EXPECT_EQ(plan.fullPieces, r.fullPieces);
        EXPECT_EQ(plan.tail, r.tail);
        EXPECT_EQ(plan.excess, r.excess);
        // The parts must add up to the size again, whatever the table says: 586 sectors of 512
        // bytes are 300032, less the excess of 32 gives 300000.
        EXPECT_EQ(plan.sectorCount * r.bytesPerSector - plan.excess, r.size);
    }
}

TEST_P(PluginTest, RecoverForPreviewSavesExactlyTheFilesBytes) {
    const SaveVolume volume(Row(), dir);
    for (uint32_t size : {1u, 512u, 1048576u, 1048577u}) {
        SCOPED_TRACE(size);
        const SaveVolume::File& f = volume.Of(size);
        const std::string out = dir.Join("preview-" + std::to_string(size));
        ASSERT_EQ(SaveFound(f.firstCluster, out, volume.image, size), 0);
        // Comparing hashes keeps a mismatch in a file of 1 MiB down to two short strings in the
        // test output.
        EXPECT_EQ(testsupport::Sha256HexOfFile(out), testsupport::Sha256Hex(f.bytes));
        struct stat st;
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        // The mask 07777 takes in the setuid, setgid and sticky bits too, so the saved file must
        // carry the three read bits and nothing else.
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }

    // An existing longer file is replaced, not appended to or left with a stale tail.
    const std::string longer = dir.Join("longer");
    // Saving 512 bytes over these 5000 without cutting the file first would leave 4488 'z' bytes
    // behind the new content.
    testsupport::WriteFileBytes(longer, std::vector<uint8_t>(5000, 'z'));
    ASSERT_EQ(SaveFound(volume.Of(512).firstCluster, longer, volume.image, 512), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(longer), volume.Of(512).bytes);
}

TEST_P(PluginTest, RecoverForPreviewRefusalsAndFailures) {
    const SaveVolume volume(Row(), dir);
    // A volume of a type this plug-in does not accept; the row that uses it expects 101, while a
    // device path that does not exist gives 2.
    FatByteWriter other(Row().refusedType);
    const std::string otherImage = dir.Join("other.img");
    other.SaveTo(otherImage);
    const std::string victim = dir.Join("victim");
    testsupport::WriteFileBytes(victim, std::vector<uint8_t>(100, 'v'));
    const std::string link = dir.Join("link");
    fs::create_symlink(victim, link);

    const uint32_t good = volume.Of(512).firstCluster;
    const uint64_t lastCluster = volume.writer.LastCluster();
    // From here on this local type hides the fixture's Row(), so whatever the test needs from the
    // plug-in's row has to be read above.
    struct Row {
        const char* name;
        // The cluster is 64 bits wide for the row with 2^32 added to a good cluster: cut to 32
        // bits it would name the good cluster and the save would succeed instead of answering 3.
        uint64_t cluster;
        std::string output, device;
        uint32_t size;
        // The number before the @ is the error the read fails with, the one after it the read that
        // fails; null means no injected fault. Errors 6 and 2 come back unchanged as the result,
        // while 5 becomes 3.
        const char* fault;
        int result;
        // Tells whether the output path exists afterwards, not who made it: the link and /dev/full
        // are there before the call. A failure after the output was opened leaves the file in
        // place, even when nothing was copied.
        bool fileCreated;
    };
    const Row rows[] = {
        {"size 0 creates nothing", good, dir.Join("r-size0"), volume.image, 0, nullptr, 101, false},
        {"cluster 0", 0, dir.Join("r-c0"), volume.image, 512, nullptr, 3, false},
        {"cluster 1", 1, dir.Join("r-c1"), volume.image, 512, nullptr, 3, false},
        {"cluster past the last", lastCluster + 1, dir.Join("r-cend"), volume.image, 512, nullptr, 3, false},
        {"a high half in the cluster", (1ull << 32) + good, dir.Join("r-chigh"), volume.image, 512, nullptr,
         3, false},
        {"missing device: the open's ENOENT", good, dir.Join("r-missing"), dir.Join("none.img"), 512, nullptr,
         2, false},
        {"not a volume of this FAT type", good, dir.Join("r-other"), otherImage, 512, nullptr, 101, false},
        {"output folder missing", good, dir.Join("no/such/folder/out"), volume.image, 512, nullptr, 101,
         false},
        {"output is a symbolic link", good, link, volume.image, 512, nullptr, 101, true},
        {"a write fails", good, "/dev/full", volume.image, 512, nullptr, 7, true},
        // Read 1 is the boot sector, read 2 the FAT sector of the file's clusters, read 3 its data.
        {"device gone during the copy (6)", good, dir.Join("r-gone6"), volume.image, 512, "6@3+", 6, true},
        {"device gone during the copy (2)", good, dir.Join("r-gone2"), volume.image, 512, "2@3", 2, true},
        {"bad sector on a present device", good, dir.Join("r-eio"), volume.image, 512, "5@3+", 3, true},
        {"the FAT sector cannot be read", good, dir.Join("r-fat"), volume.image, 512, "5@2", 3, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared inside the loop so that one row's fault is gone before the next row runs; rows
        // without a fault leave the optional empty.
        std::optional<ScopedEnv> fault;
        if (r.fault) fault.emplace("QUENLO_FAULT_READ", r.fault);
        EXPECT_EQ(SaveFound(r.cluster, r.output, r.device, r.size), r.result);
        EXPECT_EQ(Exists(r.output), r.fileCreated);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(victim), std::vector<uint8_t>(100, 'v')) << "written through a link";
}

TEST_P(PluginTest, RecoverFromKnownClusterCopiesFromTheStartSectorOnTheOpenSource) {
    const SaveVolume volume(Row(), dir);
    // One start serves both saves and the refusal below, since this export takes no device path
    // and reads from the source that is already open.
    ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(volume.image.c_str()), nullptr), 0);
    for (uint32_t size : {256000u, 300000u}) { // one piece whole; one piece and a tail of 86 sectors
        SCOPED_TRACE(size);
        const SaveVolume::File& f = volume.Of(size);
        // The export wants a sector of the volume, not a cluster number, so the cluster's byte
        // offset is divided by the sector size.
        const uint64_t startSector = volume.writer.ClusterOffset(f.firstCluster) / 512;
        const std::string out = dir.Join("known-" + std::to_string(size));
        ASSERT_EQ(api.RecoverFromKnownCluster(CStringA(out.c_str()), MakeULarge(0), 0,
                                              MakeULarge(startSector), 0, size),
                  0);
        EXPECT_EQ(testsupport::Sha256HexOfFile(out), testsupport::Sha256Hex(f.bytes));
    }
    // Size 0 is refused before the output is created. PhysicalDriveRecover differs here: it
    // answers 0 for an empty file.
    const std::string none = dir.Join("known-0");
    EXPECT_EQ(api.RecoverFromKnownCluster(CStringA(none.c_str()), MakeULarge(0), 0, MakeULarge(100), 0, 0),
              101);
    EXPECT_FALSE(Exists(none));
    api.DeInitializePlugIn();
}

// A disk image partitioned with sfdisk, laid out under a sysroot as whole disk sdz (8:16), for the bundles
// that export the whole-disk start and save.
class WholeDisk : public PluginTest {
protected:
    // The number is the major number shifted left by 20 bits plus the minor number: 8 * 1048576 +
    // 16 = 8388624, so the path becomes "/dev/disk8388624".
    static constexpr uint64_t kDiskNumber = (8ull << 20) + 16;

    void SetUp() override {
        PluginTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked before the fixture goes on.
        if (HasFatalFailure()) return;
        const std::string sfdisk = testsupport::FindTool("sfdisk");
        if (sfdisk.empty()) QUENLO_SKIP_FOR_MISSING() << "missing sfdisk (Debian package fdisk)";
        root = dir.Join("sysroot");
        fs::create_directories(root + "/dev");
        fs::create_directories(root + "/sys/block/sdz");
        fs::create_directories(root + "/sys/dev/block");
        std::ofstream(root + "/sys/block/sdz/uevent") << "MAJOR=8\nMINOR=16\nDEVNAME=sdz\nDEVTYPE=disk\n";
        // The size is in sectors of 512 bytes and has to agree with the length the image gets
        // below: 16384 * 512 is 8 MiB.
        std::ofstream(root + "/sys/block/sdz/size") << "16384\n";
        // The link is relative so that it resolves inside the sysroot: from sys/dev/block two
        // levels up is sys, then block/sdz. An absolute target would lead to the machine's real
        // /sys.
        fs::create_symlink("../../block/sdz", root + "/sys/dev/block/8:16");

        disk = root + "/dev/sdz";
        // truncate works only on a file that exists, so an empty one is made first; the extension
        // to 8 MiB then reads as zeros.
        std::ofstream(disk, std::ios::binary).close();
        ASSERT_EQ(::truncate(disk.c_str(), 8 << 20), 0);
        const std::string command =
            sfdisk + " --quiet --no-reread --no-tell-kernel '" + disk + "' >/dev/null 2>&1";
        FILE* pipe = ::popen(command.c_str(), "w");
        ASSERT_TRUE(pipe);
        std::fputs("label: dos\nstart=2048, type=c\n", pipe);
        // pclose waits for sfdisk to end, so the partition table is on the image before the
        // content is written and the disk is read back.
        ASSERT_EQ(::pclose(pipe), 0) << "sfdisk failed";
        // The file's bytes from sector 65 on, across the partition's start.
        content = testsupport::FatImageBuilder::PseudoRandomBytes(1048577 + 2048 * 512, 7);
        // Opening for both input and output keeps the existing content; an output-only stream
        // would cut the file to nothing and lose the partition table.
        std::fstream io(disk, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(65 * 512);
        io.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        // Closing flushes the stream's buffer, without which the read below could miss the end of
        // the content.
        io.close();
        bytes = testsupport::ReadFileBytes(disk);
        ASSERT_EQ(bytes[510], 0x55);
        ASSERT_EQ(bytes[511], 0xAA) << "an MBR partition table";
        // The first partition entry starts at 0x1BE and its fifth byte is the type; 0x0C is the
        // `type=c` of the script above.
        ASSERT_EQ(bytes[0x1BE + 4], 0x0C);
    }

    std::string DiskPath(uint64_t number = kDiskNumber) const { return "/dev/disk" + std::to_string(number); }

    // `offset` is in bytes and `base` in sectors of 512 bytes; the copy starts at sector base +
    // offset / 512.
    int Recover(const std::string& path, const std::string& out, uint64_t offset, uint64_t base,
                uint32_t size) {
        return api.PhysicalDriveRecover(const_cast<char*>(path.c_str()), 1, 0, 512, CStringA(out.c_str()),
                                        MakeULarge(offset), 0, MakeULarge(base), 0, size);
    }

    std::string root, disk;
    // `content` is what was written from sector 65 on, `bytes` the whole disk read back
    // afterwards, partition table included. Expected output is cut from `bytes`.
    std::vector<uint8_t> content, bytes;
};

INSTANTIATE_TEST_SUITE_P(Plugins, WholeDisk, ::testing::ValuesIn(FullInterfaceRows()), RowName);

TEST_P(WholeDisk, PhysicalDriveRecoverSavesTheRunAtItsOffsetByteExactly) {
    // The sysroot has to be set before the start, because the disk's path is looked up beneath it,
    // and stays set until the test ends.
    ScopedEnv sysroot("QUENLO_SYSROOT", root);
    const std::string path = DiskPath();
    ASSERT_EQ(api.InitialisePlugInPhy(const_cast<char*>(path.c_str()), 1, 0, nullptr), 0);
    struct Row {
        uint64_t offset, base;
        uint32_t size;
    };
    for (const Row& r : {Row{1000, 64, 1048577}, // sector 65: a piece and a tail of one sector
                         Row{1000, 64, 1048576}, // one piece, no tail
                         Row{1000, 64, 1},       // the 488 bytes past the sector boundary are ignored
                         Row{512 * 3 + 7, 2048, 300000}, Row{1000, 64, 0}}) { // an empty file
        SCOPED_TRACE(std::to_string(r.base) + "+" + std::to_string(r.offset) + " " + std::to_string(r.size));
        const std::string out = dir.Join("disk-" + std::to_string(r.base) + "-" + std::to_string(r.size));
        ASSERT_EQ(Recover(path, out, r.offset, r.base, r.size), 0);
        // The division drops what lies past a sector boundary. Base 64 and offset 1000 give sector
        // 65, byte 33280; base 2048 and offset 1543 give sector 2051, with 7 bytes ignored.
        const uint64_t start = (r.base + r.offset / 512) * 512;
        EXPECT_EQ(testsupport::Sha256HexOfFile(out), testsupport::Sha256Hex(Slice(bytes, start, r.size)));
    }
    // Ties the read-back to the source: the rows above compare only with `bytes`, so this shows
    // that sector 65 really holds the start of the content.
    EXPECT_EQ(Slice(bytes, 65 * 512, 16), Slice(content, 0, 16));
    api.DeInitializePlugIn();
}

// A size from a carved header may claim more than the disk holds: the copy ends at the disk's end and
// answers 3, so the file never counts as saved. A start that lies past the last 64-bit sector answers 3
// before any output is created.
TEST_P(WholeDisk, PhysicalDriveRecoverEndsAtTheDiskEnd) {
    ScopedEnv sysroot("QUENLO_SYSROOT", root);
    const std::string path = DiskPath();
    ASSERT_EQ(api.InitialisePlugInPhy(const_cast<char*>(path.c_str()), 1, 0, nullptr), 0);
    const uint64_t diskSectors = bytes.size() / 512;
    struct Row {
        uint64_t base;
        uint32_t size;
        // With 16384 sectors on the disk, a base 8 sectors before the end keeps 8 * 512 = 4096
        // bytes; a base at or past the end keeps none, yet an empty output is still created.
        uint64_t kept; // bytes of the disk from the base on
    };
    for (const Row& r :
         {Row{diskSectors - 8, 64u << 20, 4096}, // the last 4 KiB, asked for 64 MiB
          Row{diskSectors - 1, 1000, 512}, Row{diskSectors, 1000, 0}, Row{diskSectors + 9, 1000, 0}}) {
        SCOPED_TRACE(std::to_string(r.base) + " " + std::to_string(r.size));
        const std::string out = dir.Join("end-" + std::to_string(r.base));
        ASSERT_EQ(Recover(path, out, 0, r.base, r.size), 3);
        EXPECT_EQ(testsupport::ReadFileBytes(out), Slice(bytes, r.base * 512, r.kept));
    }
    const std::string wrapped = dir.Join("wrapped");
    // Offset 4096 adds 8 sectors to 2^64 - 3, which wraps to sector 5. That sector exists on the
    // disk, so a copy without the overflow check would save the wrong bytes.
    EXPECT_EQ(Recover(path, wrapped, 4096, UINT64_MAX - 2, 1000), 3);
    EXPECT_FALSE(Exists(wrapped));
    api.DeInitializePlugIn();
}

TEST_P(WholeDisk, ReadFailuresAndAMissingDisk) {
    ScopedEnv sysroot("QUENLO_SYSROOT", root);
    const std::string path = DiskPath();
    // The number one higher stands for 8:17, which has no entry under sys/dev/block of this
    // sysroot.
    EXPECT_EQ(api.InitialisePlugInPhy(const_cast<char*>(DiskPath(kDiskNumber + 1).c_str()), 1, 0, nullptr), 2)
        << "no whole disk has that number";
    ASSERT_EQ(api.InitialisePlugInPhy(const_cast<char*>(path.c_str()), 1, 0, nullptr), 0);
    struct Row {
        const char* fault; // read 1 is the first piece, read 2 the tail
        int result;
        size_t kept;
    };
    // The 1048577 bytes are read as one piece of 2048 sectors and a tail of one sector, so a fault
    // at read 2 leaves exactly 1048576 bytes. Errors 6 and 55 come back as they are, 5 becomes 3.
    for (const Row& r :
         {Row{"6@1+", 6, 0}, Row{"55@1+", 55, 0}, Row{"5@1+", 3, 0}, Row{"6@2+", 6, 1048576}}) {
        SCOPED_TRACE(r.fault);
        const std::string out = dir.Join(std::string("fail-") + r.fault);
        {
            // Set only after the start, so the count of reads begins with the copy itself; the
            // inner block ends the fault before the output is read back.
            ScopedEnv fault("QUENLO_FAULT_READ", r.fault);
            EXPECT_EQ(Recover(path, out, 0, 64, 1048577), r.result);
        }
        // The pieces copied before the failure stay.
        EXPECT_EQ(testsupport::ReadFileBytes(out).size(), r.kept);
    }
    api.DeInitializePlugIn();
}

TEST_P(PluginTest, RecoverFilePhysicalCannotStartOnADriveNumber) {
    const std::string out = dir.Join("physical");
    // The existing file shows whether the refusal comes before the output is opened: opening it
    // for a fresh save would lose these 10 bytes.
    testsupport::WriteFileBytes(out, std::vector<uint8_t>(10, 'k'));
    _tagFindAdvScanFileStruct record;
    record.m_byDriveNumber = 1;
    record.m_File.m_ullFirstCluster = 3;
    record.m_File.m_dwSize = 1000;
    record.m_File.m_dwSectorCount = 5;
    EXPECT_EQ(api.RecoverFilePhysical(CStringA(out.c_str()), &record), 101);
    EXPECT_EQ(testsupport::ReadFileBytes(out), std::vector<uint8_t>(10, 'k')) << "the output is not touched";
}

// The copy half of RecoverFilePhysical, on an engine started on an image (a drive number never opens
// here): one sector at a time, cut to the size, then the 10-second wait through the sleep hook.
TEST(RecoverFilePhysicalCopy, CopiesTheRecordsSectorsAndWaitsThroughTheSleepHook) {
    testsupport::TempDir dir("quenlo-physical-");
    // The first plug-in row has to describe a volume the FAT32 engine accepts, or the start in the
    // loop below fails.
    const SaveVolume volume(PluginRows().front(), dir);
    const SaveVolume::File& f = volume.Of(1048576);
    const std::string log = dir.Join("sleeps");
    ScopedEnv sleeps("QUENLO_SLEEP_LOG", log);

    struct Row {
        uint64_t cluster;
        uint32_t size, sectorCount;
        int result;
        int64_t written; // -1: no file
    };
    const Row rows[] = {
        {f.firstCluster, 1000, 5, 0, 1000}, // 512 + 488 bytes, stops after the second sector
        {f.firstCluster, 2000, 2, 0, 1024}, // the sector count ends the copy first
        {f.firstCluster, 512, 5, 0, 512},
        {f.firstCluster, 0, 5, 0, 0},
        {0, 1000, 5, 3, -1}, // a cluster outside the volume
    };
    // One engine serves all rows and is started anew for each, because the copy closes the source
    // when it ends.
    CFAT32FileSystem engine;
    int waits = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.size) + " bytes in " + std::to_string(r.sectorCount) + " sectors");
        ASSERT_EQ(engine.Initialize(CStringA(volume.image.c_str()), nullptr), 0);
        _tagFindAdvScanFileStruct record;
        record.m_File.m_ullFirstCluster = r.cluster;
        record.m_File.m_dwSize = r.size;
        record.m_File.m_dwSectorCount = r.sectorCount;
        // The cluster belongs in the name: the first and the last row both ask for 1000 bytes, and
        // with the size alone the last would find the first row's file where none may exist.
        const std::string out = dir.Join("copy-" + std::to_string(r.size) + "-" + std::to_string(r.cluster));
        EXPECT_EQ(fat::CopyRecordSectors(engine, CStringA(out.c_str()), record), r.result);
        // Checked before the branch below, so it also covers the refused row.
        EXPECT_FALSE(engine.m_Sector.m_Dio.IsOpen()) << "the source is closed";
        if (r.written < 0) {
            EXPECT_FALSE(Exists(out));
            // A refused record must not wait either, so it is left out of the count that the sleep
            // log is compared with.
            continue;
        }
        EXPECT_EQ(testsupport::ReadFileBytes(out), Slice(f.bytes, 0, uint64_t(r.written)));
        ++waits;
    }
    std::string expected;
    // Four of the five rows reach the copy, the empty file among them, so the log must hold
    // exactly four lines; an extra wait fails the comparison just as a missing one does.
    for (int i = 0; i < waits; ++i)
        expected += "sleep 10\n";
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);

    _tagFindAdvScanFileStruct record;
    record.m_File.m_ullFirstCluster = f.firstCluster;
    record.m_File.m_dwSize = 1000;
    record.m_File.m_dwSectorCount = 5;
    // The same record values as in the first row, which the copy alone accepted, are refused by
    // the full method with 101 and no output, since it starts from the record's drive number.
    EXPECT_EQ(engine.RecoverFilePhysical(CStringA(dir.Join("by-drive").c_str()), &record), 101);
    EXPECT_FALSE(Exists(dir.Join("by-drive")));
}
