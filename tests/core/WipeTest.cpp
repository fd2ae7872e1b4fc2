// The wipe through the built core, on image files in a test sysroot only: what it zeroes (counted and
// checked by digest, the rest of each image unchanged), its messages, the recorded unmount before the first
// write, what it has nothing to write on, and every refusal that leaves the image as it was.
//
// The fixture calls QL_WipeDrive only while QUENLO_SYSROOT names its own sysroot and every device node the
// target's mount entries name is a regular file inside it (or a block-device node there whose number
// reaches no device of this machine): no wipe test can reach a disk.
#include "AppRecorder.h"
#include "CoreFixture.h"
#include "FatBootSector.h"
#include "FatImageBuilder.h"
#include "HfsImageBuilder.h"
#include "LittleEndian.h"
#include "RequestFixture.h"
#include "ScanFixture.h"
#include "Sha256.h"
#include "Skips.h"
#include "ThreadData.h"

#include "DeviceOpen.h"
#include "MountTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using coretest::AppFolder;
using coretest::AppRecorder;
using coretest::CoreRequests;
using coretest::CoreScans;
using coretest::PluginScript;
using coretest::Received;
using testsupport::FatImageBuilder;
using testsupport::FatType;

const char kRange[] = "TOB_Q_L_SECTOR_SCAN_SET_RANGE";
const char kStep[] = "TOB_Q_L_SECTOR_SCAN_SET_STEP";

// ---- Image bytes -----------------------------------------------------------------------------------------

// A file of `size` bytes of a pattern with no zero byte.
void WritePattern(const std::string& path, uint64_t size) {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(0x80 | (i * 37 + 11) % 127);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (uint64_t left = size; left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, block.size()));
        out.write(block.data(), std::streamsize(n));
        left -= n;
    }
}

void WriteAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The digest of `length` bytes from `offset` of a file (fewer when the file ends first), or of that many
// zeros when the path is empty.
std::string Digest(const std::string& path, uint64_t offset, uint64_t length) {
    testsupport::Sha256 hash;
    std::vector<uint8_t> block(1 << 20, 0);
    std::ifstream in;
    if (!path.empty()) {
        in.open(path, std::ios::binary);
        in.seekg(std::streamoff(offset));
    }
    while (length > 0) {
        const size_t want = size_t(std::min<uint64_t>(length, block.size()));
        size_t got = want;
        if (!path.empty()) {
            in.read(reinterpret_cast<char*>(block.data()), std::streamsize(want));
            got = size_t(in.gcount());
        }
        if (got == 0) break;
        hash.Update({block.data(), got});
        length -= got;
    }
    const std::array<uint8_t, 32> digest = hash.Finish();
    return testsupport::ToHex(digest);
}

uint64_t SizeOf(const std::string& path) {
    return fs::file_size(path);
}

// The boot sector of the design's FAT16 case: 512 bytes per sector, 4 per cluster, 1 reserved, 2 FATs of
// 200, 512 root entries, 204,800 sectors: 51,091 clusters of 2,048 bytes.
testsupport::BootSector PartsFat16() {
    testsupport::BootSector b;
    b.bytesPerSector = 512;
    b.sectorsPerCluster = 4;
    b.reservedSectors = 1;
    b.fatCount = 2;
    b.rootEntries = 512;
    b.totalSectors16 = 0;
    b.totalSectors32 = 204800;
    b.sectorsPerFat16 = 200;
    b.fat32Extension = false;
    b.fsTypeText = {'F', 'A', 'T', '1', '6', ' ', ' ', ' '};
    return b;
}

std::vector<uint8_t> Bytes(const std::array<uint8_t, 512>& sector) {
    return std::vector<uint8_t>(sector.begin(), sector.end());
}

// ---- Fixture ---------------------------------------------------------------------------------------------

class Wipe : public ::testing::Test {
protected:
    void SetUp() override { Prepare(true); }

    // "/" on the inner disk sda (or on an overlay, which names no disk); the cards are partitions of the
    // removable disk sdb.
    void Prepare(bool rootOnDisk) {
        app.LinkBuiltBundle("Sectrel");
        volumes.root.AddBlockDevice("sda", 8, 0);
        volumes.root.AddBlockAttribute("sda", "removable", "0\n");
        volumes.root.AddBlockDevice("sda2", 8, 2, "sda");
        if (rootOnDisk)
            volumes.MountOther("sda2", "/", "ext4");
        else
            volumes.root.Mount("overlay", "/", "overlay");
        volumes.root.AddBlockDevice("sdb", 8, 16);
        volumes.root.AddBlockAttribute("sdb", "removable", "1\n");
        recorder.onMessage = [this](const Received& r) {
            if (r.name == kRange) unmountsAtRange = UnmountLog();
        };
    }

    // An image of `size` pattern bytes with `boot` at its start.
    std::string PatternImage(const std::string& name, uint64_t size,
                             const std::vector<uint8_t>& boot = {}) const {
        const std::string image = volumes.images.Join(name);
        WritePattern(image, size);
        if (!boot.empty()) WriteAt(image, 0, boot);
        return image;
    }

    // A pattern image of `size` bytes with the design's FAT16 boot sector, as a card at `mountPoint`.
    std::string Fat16Card(const std::string& name, uint64_t size, const std::string& mountPoint) {
        const std::string image = PatternImage(name, size, Bytes(PartsFat16().Encode()));
        Card(image, mountPoint);
        return image;
    }

    // A pattern image of 2 MiB and 64 KiB with an HFS+ volume header, as a card at `mountPoint`.
    std::string HfsPlusCard(const std::string& name, uint32_t blockSize, uint32_t blocks,
                            const std::string& mountPoint) {
        const std::string header = volumes.images.Join("header-" + name);
        testsupport::HfsImageBuilder(4096).PlusVolume({0x482B, blockSize, blocks}).Build(header);
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(header);
        const std::string image = PatternImage(name, (2 << 20) + 65536);
        WriteAt(image, 1024, std::vector<uint8_t>(bytes.begin() + 1024, bytes.begin() + 1536));
        Card(image, mountPoint, "hfsplus");
        return image;
    }

    // An image as a new partition of sdb, mounted at `mountPoint`.
    std::string Card(const std::string& image, const std::string& mountPoint,
                     const std::string& type = "vfat") {
        const std::string node = "sdb" + std::to_string(++partitions_);
        volumes.root.AddBlockDevice(node, 8, 16 + partitions_, "sdb");
        volumes.MountImage(image, node, mountPoint, type);
        return "/dev/" + node;
    }

    std::string UnmountLog() const {
        std::ifstream in(volumes.root.Host("/unmount.log"));
        std::string text;
        std::getline(in, text, '\0');
        return text;
    }
    void ClearUnmountLog() const { fs::remove(volumes.root.Host("/unmount.log")); }

    // Whether a device node may be handed to the wipe: inside the sysroot after every link, and an image
    // file or a block-device node whose number reaches no device of this machine.
    bool SafeNode(const std::string& node) const {
        const std::string host = volumes.root.Host(node);
        struct stat st;
        if (::lstat(host.c_str(), &st) != 0) return true; // nothing there to write
        char real[PATH_MAX], root[PATH_MAX];
        if (!::realpath(host.c_str(), real) || !::realpath(volumes.root.Path().c_str(), root)) return false;
        const std::string inside = std::string(root) + "/";
        if (std::string(real).compare(0, inside.size(), inside) != 0) return false;
        if (::stat(real, &st) != 0) return false;
        if (S_ISREG(st.st_mode)) return true;
        return S_ISBLK(st.st_mode) && !fs::exists("/sys/dev/block/" + std::to_string(major(st.st_rdev)) +
                                                  ":" + std::to_string(minor(st.st_rdev)));
    }

    // QL_WipeDrive on a mount point of this fixture's sysroot, or -1 without calling it.
    int WipeVolume(const std::string& target) {
        const char* root = std::getenv("QUENLO_SYSROOT");
        if (!root || volumes.root.Path() != root) {
            ADD_FAILURE() << "no wipe outside the test sysroot";
            return -1;
        }
        const platform::MountTable table = platform::MountTable::Read();
        for (const platform::MountEntry& e : table.Entries()) {
            if (e.mountPoint == "/" || target.compare(0, e.mountPoint.size(), e.mountPoint) != 0) continue;
            if (!SafeNode(platform::DeviceNodeOf(e))) {
                ADD_FAILURE() << "no wipe of " << e.source << ": not an image file of the test sysroot";
                return -1;
            }
        }
        recorder.Clear();
        unmountsAtRange = "(no range message)";
        return requests.Wipe(target, kWipeContext, AppRecorder::Callback());
    }

    // The steps received, in order.
    std::vector<uint32_t> Steps() const {
        std::vector<uint32_t> steps;
        for (const Received& r : recorder.Messages())
            if (r.name == kStep) steps.push_back(r.value);
        return steps;
    }

    static inline void* const kWipeContext = reinterpret_cast<void*>(0x3131);

    coretest::Volumes volumes;
    AppFolder app;
    AppRecorder recorder;
    CoreScans core;
    CoreRequests requests{core.lib};
    std::string unmountsAtRange;
    int partitions_ = 0;
};

// ---- Wipes that write ------------------------------------------------------------------------------------

// Each row on its own image: the range and its steps, the first writes x chunk bytes zero and the rest of
// the image as it was, the volume's unmount recorded before the range message, the answer.
TEST_F(Wipe, ZeroesTheVolumeChunkByChunkFromByteZero) {
    struct Row {
        const char* why;
        std::function<std::string(const std::string& mount)> make; // the image, mounted
        uint64_t range, chunk;
        uint64_t written;  // chunks written (and zero) before the end
        const char* fault; // QUENLO_FAULT_WRITE, or null
        int result;
        bool disconnected;
    };
    const Row rows[] = {
        {"the design's FAT16 case",
         [&](const std::string& mount) {
             const std::string image =
                 PatternImage("fat16.img", 204800ull * 512, Bytes(PartsFat16().Encode()));
             Card(image, mount);
             return image;
         },
         51091, 2048, 51091, nullptr, 1, false},
        {"a boot sector claiming more than the image stops at its end",
         [&](const std::string& mount) { return Fat16Card("short.img", 8 << 20, mount); }, 4096, 2048, 4096,
         nullptr, 1, false},
        {"HFS+ with 4096-byte blocks",
         [&](const std::string& mount) { return HfsPlusCard("plus.img", 4096, 512, mount); }, 512, 4096, 512,
         nullptr, 1, false},
        {"HFS+ with 128 KiB blocks",
         [&](const std::string& mount) { return HfsPlusCard("big.img", 131072, 16, mount); }, 16, 131072, 16,
         nullptr, 1, false},
        {"a gone device at write 100: disconnected",
         [&](const std::string& mount) { return Fat16Card("gone.img", 8 << 20, mount); }, 4096, 2048, 99,
         "6@100", 1, true},
        {"an I/O error at write 100: an erase that did not finish",
         [&](const std::string& mount) { return Fat16Card("eio.img", 8 << 20, mount); }, 4096, 2048, 99,
         "5@100", 0, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string mount = "/media/tester/CARD" + std::to_string(++n);
        const std::string image = row.make(mount);
        const uint64_t size = SizeOf(image);
        const uint64_t zeroed = row.written * row.chunk;
        const std::string rest = Digest(image, zeroed, size - zeroed);
        ClearUnmountLog();
        if (row.fault) setenv("QUENLO_FAULT_WRITE", row.fault, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(row.result, WipeVolume(mount));
        testing::internal::GetCapturedStderr();
        unsetenv("QUENLO_FAULT_WRITE");

        ASSERT_FALSE(recorder.Messages().empty());
        EXPECT_EQ(kRange, recorder.Messages()[0].name);
        EXPECT_EQ(row.range, recorder.Messages()[0].value);
        for (const Received& r : recorder.Messages())
            EXPECT_EQ(kWipeContext, r.context);
        const std::vector<uint32_t> steps = Steps();
        const uint64_t attempted = row.fault ? row.written + 1 : row.written;
        ASSERT_EQ(attempted, steps.size());
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i] != i) ADD_FAILURE() << "step " << i << " came as " << steps[i];
        EXPECT_EQ(row.disconnected ? 1u : 0u, recorder.Count("disconnected"));
        if (row.disconnected) {
            EXPECT_EQ("disconnected", recorder.Messages().back().name) << "after the last step";
        }
        EXPECT_EQ("umount " + mount + "\n", unmountsAtRange) << "unmounted before the range message";

        EXPECT_EQ(size, SizeOf(image)) << "nothing written past the image";
        EXPECT_EQ(Digest("", 0, zeroed), Digest(image, 0, zeroed)) << "zero";
        EXPECT_EQ(rest, Digest(image, zeroed, size - zeroed)) << "unchanged";
    }
}

// A mkfs.fat FAT32 volume: its data clusters' worth of bytes, one cluster per write.
TEST_F(Wipe, ZeroesAToolMadeFat32Volume) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    builder.AddFile("/PHOTO.JPG", 5000);
    const std::string image = builder.Build();
    const std::vector<uint8_t> boot = testsupport::ReadFileBytes(image);
    const uint64_t bps = fat::Le16(&boot[11]), spc = boot[13];
    const uint64_t overhead = fat::Le16(&boot[14]) + uint64_t(boot[16]) * fat::Le32(&boot[36]);
    const uint64_t clusters = (fat::Le32(&boot[32]) - overhead) / spc;
    const uint64_t zeroed = clusters * bps * spc, size = SizeOf(image);
    const std::string rest = Digest(image, zeroed, size - zeroed);
    Card(image, "/media/tester/CARD");
    EXPECT_EQ(1, WipeVolume("/media/tester/CARD"));
    ASSERT_FALSE(recorder.Messages().empty());
    EXPECT_EQ(clusters, recorder.Messages()[0].value);
    EXPECT_EQ(clusters, Steps().size());
    EXPECT_EQ(Digest("", 0, zeroed), Digest(image, 0, zeroed));
    EXPECT_EQ(rest, Digest(image, zeroed, size - zeroed));
    EXPECT_EQ("umount /media/tester/CARD\n", unmountsAtRange);
}

// ---- Nothing to write ------------------------------------------------------------------------------------

TEST_F(Wipe, AVolumeItCannotSizeGetsRangeZeroAndNothingElse) {
    testsupport::BootSector unsound = PartsFat16();
    unsound.sectorsPerCluster = 3;
    const struct {
        const char* why;
        std::string image;
        const char* type;
    } rows[] = {
        {"an ext4 entry", PatternImage("ext4.img", 1 << 20), "ext4"},
        {"an unsound boot sector", PatternImage("unsound.img", 1 << 20, Bytes(unsound.Encode())), "vfat"},
        {"an HFS entry without a header", PatternImage("nohfs.img", 1 << 20), "hfsplus"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string mount = "/media/tester/ODD" + std::to_string(++n);
        Card(row.image, mount, row.type);
        const std::string before = testsupport::Sha256HexOfFile(row.image);
        ClearUnmountLog();
        EXPECT_EQ(1, WipeVolume(mount));
        ASSERT_EQ(1u, recorder.Messages().size());
        EXPECT_EQ(kRange, recorder.Messages()[0].name);
        EXPECT_EQ(0u, recorder.Messages()[0].value);
        EXPECT_EQ(before, testsupport::Sha256HexOfFile(row.image));
        EXPECT_EQ("", UnmountLog()) << "nothing to write: nothing unmounted";
    }
}

// ---- Refusals --------------------------------------------------------------------------------------------

// Each refused with 0, a line on standard error, no message, no unmount and not a byte changed.
TEST_F(Wipe, RefusesWhatItMustNotDestroy) {
    const std::vector<uint8_t> boot = Bytes(PartsFat16().Encode());
    bool blockNodes = false;
    const struct Row {
        const char* why;
        std::function<std::string()> make; // the wipe's target
        const char* cause;                 // part of the refusal line
    } rows[] = {
        {"a card on the same disk as /",
         [&] {
             volumes.root.AddBlockDevice("sda1", 8, 1, "sda");
             volumes.MountImage(PatternImage("inner.img", 4 << 20, boot), "sda1", "/media/tester/INNER");
             return std::string("/media/tester/INNER");
         },
         "lies on the system disk sda"},
        {"a vfat /boot/efi",
         [&] {
             volumes.root.AddBlockDevice("sdc", 8, 32);
             volumes.root.AddBlockAttribute("sdc", "removable", "1\n");
             volumes.root.AddBlockDevice("sdc1", 8, 33, "sdc");
             volumes.MountImage(PatternImage("efi.img", 4 << 20, boot), "sdc1", "/boot/efi");
             return std::string("/boot/efi");
         },
         "lies on the system disk sdc"},
        {"a node that is a block device",
         [&] {
             // A number of the experimental range that no driver serves (a loop number would make the loop
             // driver create that device when it is opened).
             blockNodes =
                 ::mknod(volumes.root.Host("/dev/blk").c_str(), S_IFBLK | 0600, makedev(62, 99)) == 0;
             volumes.root.Mount("/dev/blk", "/media/tester/BLK", "vfat");
             return std::string("/media/tester/BLK");
         },
         "/dev/blk is not an image file"},
        {"a node that links to a block device",
         [&] {
             volumes.root.AddDeviceLink("/dev/blklink", "blk");
             volumes.root.Mount("/dev/blklink", "/media/tester/BLKLINK", "vfat");
             return std::string("/media/tester/BLKLINK");
         },
         "/dev/blk is not an image file"},
        {"a folder below a mount point",
         [&] {
             Card(PatternImage("folder.img", 4 << 20, boot), "/media/tester/FOLDERED");
             volumes.root.MakeFolder("/media/tester/FOLDERED/DCIM");
             return std::string("/media/tester/FOLDERED/DCIM");
         },
         "no volume is mounted exactly there"},
        {"a device mounted at a second mount point",
         [&] {
             const std::string node = Card(PatternImage("twice.img", 4 << 20, boot), "/media/tester/TWICE");
             volumes.root.Mount(node, "/media/tester/AGAIN", "vfat");
             return std::string("/media/tester/TWICE");
         },
         "is also mounted at /media/tester/AGAIN"},
        {"an unmount that fails",
         [&] {
             Card(PatternImage("busy.img", 4 << 20, boot), "/media/tester/BUSY");
             fs::create_directory(volumes.root.Host("/unmount.log"));
             return std::string("/media/tester/BUSY");
         },
         "cannot be unmounted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ClearUnmountLog();
        const std::string target = row.make();
        if (std::string(row.why).find("block device") != std::string::npos && !blockNodes) {
            std::printf("mknod refused: the block-device rows are not tried\n");
            continue;
        }
        std::vector<std::pair<std::string, std::string>> images;
        for (const fs::directory_entry& e : fs::directory_iterator(volumes.images.Path()))
            images.emplace_back(e.path().string(), testsupport::Sha256HexOfFile(e.path().string()));
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, WipeVolume(target));
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, errors.find("Wipe of " + target + " refused: ")) << errors;
        EXPECT_NE(std::string::npos, errors.find(row.cause)) << errors;
        EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
        if (fs::is_regular_file(volumes.root.Host("/unmount.log"))) {
            EXPECT_EQ("", UnmountLog());
        }
        for (const auto& [path, digest] : images)
            EXPECT_EQ(digest, testsupport::Sha256HexOfFile(path)) << path;
        fs::remove_all(volumes.root.Host("/unmount.log"));
    }
}

// A card swapped during the detection (the fake Sectrel moves another image over the node when it opens
// it): the wipe refuses, and neither image changes.
TEST_F(Wipe, RefusesACardSwappedDuringTheDetection) {
    AppFolder swapping;
    swapping.PlaceFake("FakeSectrel", "Sectrel");
    const std::vector<uint8_t> boot = Bytes(PartsFat16().Encode());
    const std::string first = PatternImage("first.img", 4 << 20, boot);
    const std::string other = PatternImage("other.img", 4 << 20, boot);
    const std::string node = Card(first, "/media/tester/SWAP");
    const std::string firstDigest = testsupport::Sha256HexOfFile(first);
    const std::string otherDigest = testsupport::Sha256HexOfFile(other);
    PluginScript script;
    script.Write({"OpenDriveRaw swap " + other});
    ClearUnmountLog();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, WipeVolume("/media/tester/SWAP"));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, errors.find(node + " changed during the detection")) << errors;
    EXPECT_FALSE(fs::exists(other)) << "the fake did swap it in";
    EXPECT_EQ(firstDigest, testsupport::Sha256HexOfFile(first));
    EXPECT_EQ(otherDigest, testsupport::Sha256HexOfFile(volumes.root.Host(node)));
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_EQ("", UnmountLog());
}

// When the disk of "/" cannot be found, only a removable disk is wiped.
class WipeWithoutTheRootDisk : public Wipe {
protected:
    void SetUp() override { Prepare(false); }
};

TEST_F(WipeWithoutTheRootDisk, OnlyARemovableDiskIsWiped) {
    const std::vector<uint8_t> boot = Bytes(PartsFat16().Encode());
    volumes.root.AddBlockDevice("sda1", 8, 1, "sda");
    const std::string inner = PatternImage("inner.img", 4 << 20, boot);
    volumes.MountImage(inner, "sda1", "/media/tester/INNER");
    const std::string before = testsupport::Sha256HexOfFile(inner);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, WipeVolume("/media/tester/INNER"));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, errors.find("the disk of / cannot be found, and sda is not removable"))
        << errors;
    EXPECT_EQ(before, testsupport::Sha256HexOfFile(inner));
    EXPECT_TRUE(recorder.Messages().empty());

    const std::string card = PatternImage("card.img", 4 << 20, boot);
    Card(card, "/media/tester/CARD");
    EXPECT_EQ(1, WipeVolume("/media/tester/CARD"));
    EXPECT_EQ(Digest("", 0, 2048 * 2048), Digest(card, 0, 2048 * 2048));
}

// ---- The thread entry ------------------------------------------------------------------------------------

// ThreadProcWipe runs the signature scan of its record's volume and then its wipe, both with a null
// context, and deletes the record.
TEST_F(Wipe, TheThreadEntryScansThenWipesWithANullContext) {
    app.PlaceFake("FakePlugin", "FAT16");
    const coretest::CallLog log;
    const std::string image = PatternImage("entry.img", 8 << 20, Bytes(PartsFat16().Encode()));
    Card(image, "/media/tester/ENTRY");
    std::string volume = "/media/tester/ENTRY";
    auto* record = new _ThreadData;
    record->m_pszVolumePath = volume.data();
    record->m_pCallback = AppRecorder::Callback();
    recorder.Clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, requests.threadWipe(record));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, printed.find("\n" + volume + " :: 0x")) << printed;
    EXPECT_EQ((std::vector<std::string>{"load", "SectorScan"}), log.Names());
    ASSERT_FALSE(recorder.Messages().empty());
    EXPECT_EQ(kRange, recorder.Messages()[0].name);
    EXPECT_EQ(4096u, recorder.Messages()[0].value);
    for (const Received& r : recorder.Messages())
        EXPECT_EQ(nullptr, r.context);
    EXPECT_EQ(Digest("", 0, 8 << 20), Digest(image, 0, 8 << 20));
    EXPECT_EQ(0, requests.threadWipe(nullptr));
}

} // namespace
