// The whole-disk list through the built core on a test sysroot: which sys/block entries become records,
// with which names, schemes, blocks and models; disk images left out on request; records that outlive a
// refresh; a refresh turned away while another is held in its sysfs read; and the disk-image test, which
// never runs a command whatever the name holds.
#include "CoreFixture.h"
#include "FakeSystemRoot.h"
#include "FatImageBuilder.h"
#include "ListTake.h"
#include "Skips.h"
#include "TempDir.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::FatImageBuilder;
using testsupport::FatType;

constexpr char kGuid[] = " GUID_partition_scheme";
constexpr char kFdisk[] = "FDisk_partition_scheme";
constexpr char kApple[] = "Apple_partition_scheme";

std::string DiskName(unsigned major, unsigned minor) {
    return "disk" + std::to_string((uint64_t(major) << 20) + minor);
}

// A record as read through its pointer, texts copied.
struct Disk {
    std::string name, scheme;
    uint32_t blocks = 0;
    std::optional<std::string> model;
    const PysicalDrive* at = nullptr;

    bool operator==(const Disk& o) const {
        return name == o.name && scheme == o.scheme && blocks == o.blocks && model == o.model;
    }
};

void PrintTo(const Disk& d, std::ostream* os) {
    *os << "{" << d.name << ", \"" << d.scheme << "\", " << d.blocks << ", " << (d.model ? *d.model : "null")
        << "}";
}

using Listed = coretest::Listed<Disk>;

Listed Take(ListResult* block) {
    return coretest::TakeList<PysicalDrive>(block, [](const PysicalDrive& r) {
        Disk d{r.m_pszName, r.m_pszScheme, r.m_dwBlocks, std::nullopt, &r};
        if (r.m_pszModel) d.model = r.m_pszModel;
        return d;
    });
}

class DiskList : public ::testing::Test {
protected:
    void SetUp() override {
        list = core.Bind<coreapi::QL_PysicalVolumeListFn>("QL_PysicalVolumeList");
        refresh = core.Bind<coreapi::QL_PysicalRefreshVolumeFn>("QL_PysicalRefreshVolume");
        isImage = core.Bind<coreapi::QL_IsDriveDiskImageFn>("QL_IsDriveDiskImage");
        ASSERT_TRUE(list && refresh && isImage);
    }

    // An image of `sizeMiB` partitioned by `tool` ("sfdisk", or "fdisk -b 4096") reading `script`.
    std::string Partitioned(const std::string& name, unsigned sizeMiB, const std::string& tool,
                            const std::string& script) {
        const std::string program = testsupport::FindTool(tool.substr(0, tool.find(' ')));
        if (program.empty()) return {};
        const std::string image = images.Join(name + ".img");
        std::ofstream(image, std::ios::binary).close();
        fs::resize_file(image, uint64_t(sizeMiB) << 20);
        const std::string input = images.Join(name + ".script");
        std::ofstream(input) << script;
        const std::string options = tool.find(' ') == std::string::npos ? "" : tool.substr(tool.find(' '));
        const testsupport::ToolResult made = testsupport::RunTool(
            {"sh", "-c", "'" + program + "'" + options + " '" + image + "' < '" + input + "' > /dev/null"},
            testsupport::EnvironmentWith({}));
        EXPECT_EQ(0, made.exitCode) << tool << ": " << made.err;
        return image;
    }

    std::string Mbr() { return Partitioned("mbr", 4, "sfdisk", "label: dos\nstart=2048, type=c\n"); }
    std::string Gpt() { return Partitioned("gpt", 4, "sfdisk", "label: gpt\nstart=2048, size=2048\n"); }
    // GPT on 4096-byte sectors: its header at byte 4096.
    std::string Gpt4096() { return Partitioned("gpt4096", 8, "fdisk -b 4096", "g\nn\n\n\n+1M\nw\n"); }
    // A driver descriptor and one map entry, as an Apple partition map begins.
    std::string AppleMap() {
        std::vector<uint8_t> bytes(8192, 0);
        bytes[0] = 'E', bytes[1] = 'R', bytes[2] = 0x02; // block size 512
        bytes[512] = 'P', bytes[513] = 'M';
        return images.WriteFile("apple.img", bytes);
    }

    // A whole disk in sysfs with the image as its node; `device` gives it a device/ folder.
    void AddDisk(const std::string& name, unsigned major, unsigned minor, const std::string& image,
                 const std::string& size, bool device = true) {
        root.AddBlockDevice(name, major, minor);
        root.AddBlockAttribute(name, "size", size + "\n");
        if (device) root.AddBlockAttribute(name, "device/vendor", "ATA     \n");
        if (!image.empty()) root.AddDevice(name, image);
    }

    testsupport::FakeSystemRoot root;
    testsupport::TempDir images{"quenlo-disks-"};
    coretest::Lintavel core;
    coreapi::QL_PysicalVolumeListFn list = nullptr;
    coreapi::QL_PysicalRefreshVolumeFn refresh = nullptr;
    coreapi::QL_IsDriveDiskImageFn isImage = nullptr;
};

#define REQUIRE_IMAGE(path)                                                                                  \
    if ((path).empty()) QUENLO_SKIP_FOR_MISSING() << "missing sfdisk or fdisk (Debian package fdisk)"

// Every kind of entry of sys/block: the disks with a known scheme are listed in full, in order of their
// numbers; memory, stacked and unpartitioned devices, partitions, disks without a size or a device, and a
// number the application's int cannot hold are not.
TEST_F(DiskList, TheDisksWithAKnownSchemeAreListedWithTheirSysfsFacts) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    const std::string mbr = Mbr(), gpt = Gpt(), gpt4096 = Gpt4096(), apple = AppleMap();
    REQUIRE_IMAGE(mbr);
    REQUIRE_IMAGE(gpt);
    REQUIRE_IMAGE(gpt4096);
    FatImageBuilder fatBuilder(FatType::Fat32, 40);
    const std::string fat = fatBuilder.Build();

    AddDisk("sdb", 8, 16, mbr, "8192");
    root.AddBlockAttribute("sdb", "device/model", "  Card Reader     \n");
    AddDisk("sdc", 8, 32, gpt, "8192");         // no model
    AddDisk("sdd", 8, 48, apple, "6442450944"); // 3 TiB
    root.AddBlockAttribute("sdd", "device/model", "Apple Disk\n");
    AddDisk("nvme0n1", 259, 0, gpt4096, "16384");
    root.AddBlockAttribute("nvme0n1", "device/model", "NVMe Disk\n");
    AddDisk("loop0", 7, 0, mbr, "8192", false);
    root.AddBlockAttribute("loop0", "loop/backing_file", "/home/tester/card.img\n");

    // None of these, each with a partition map its own rule does not look at.
    for (const auto& [name, number] : std::vector<std::pair<std::string, unsigned>>{
             {"ram0", 1}, {"zram0", 251}, {"dm-0", 254}, {"md0", 9}})
        AddDisk(name, number, 0, gpt, "8192");
    root.AddBlockDevice("sdb1", 8, 17, "sdb"); // a partition, in its disk's folder
    root.AddBlockAttribute("sdb1", "size", "4096\n");
    root.AddDevice("sdb1", gpt);
    AddDisk("sdx1", 8, 113, gpt, "8192"); // a partition at the top of sys/block
    root.AddBlockAttribute("sdx1", "partition", "1\n");
    AddDisk("sde", 8, 64, mbr, "0");
    AddDisk("sdf", 8, 80, mbr, "8192", false);  // no device
    AddDisk("sdg", 8, 96, fat, "81920");        // an unpartitioned FAT volume
    AddDisk("sdh", 4095, 7, gpt, "8192");       // N above INT_MAX
    AddDisk("loop1", 7, 1, mbr, "8192", false); // a loop without a backing file

    const Disk card{DiskName(8, 16), kFdisk, 8192, "Card Reader"};
    const Disk plain{DiskName(8, 32), kGuid, 8192, std::nullopt};
    const Disk large{DiskName(8, 48), kApple, 0xFFFFFFFF, "Apple Disk"};
    const Disk nvme{DiskName(259, 0), kGuid, 16384, "NVMe Disk"};
    const Disk image{DiskName(7, 0), kFdisk, 8192, std::nullopt};
    EXPECT_EQ("disk8388624", card.name) << "sd names are above 99,999 and kept whole";

    const Listed withoutImages = Take(list(1));
    EXPECT_EQ((std::vector<Disk>{card, plain, large, nvme}), withoutImages.rows);
    EXPECT_EQ(4, withoutImages.count);
    const Listed withImages = Take(refresh(0));
    EXPECT_EQ((std::vector<Disk>{image, card, plain, large, nvme}), withImages.rows);
    EXPECT_EQ(5, withImages.count);
}

TEST_F(DiskList, WithoutAnyDiskTheListIsEmptyAndStillAnArray) {
    AddDisk("sdb", 8, 16, AppleMap(), "0");
    const Listed listed = Take(list(0));
    EXPECT_EQ(0, listed.count);
    EXPECT_TRUE(listed.array) << "an empty array is still the caller's to free";
}

// The list is built once; a refresh builds it anew, and the records of before stay readable (the leak and
// address checks watch them).
TEST_F(DiskList, RecordsFromBeforeARefreshStayReadable) {
    const std::string apple = AppleMap();
    AddDisk("sdb", 8, 16, apple, "8192");
    const Listed first = Take(list(0));
    ASSERT_EQ(1, first.count);
    AddDisk("sdc", 8, 32, apple, "4096");
    EXPECT_EQ(first.rows, Take(list(0)).rows) << "the list is kept until a refresh";

    const Listed refreshed = Take(refresh(0));
    ASSERT_EQ(2, refreshed.count);
    EXPECT_NE(first.rows[0].at, refreshed.rows[0].at);
    const PysicalDrive* old = first.rows[0].at;
    EXPECT_STREQ(DiskName(8, 16).c_str(), old->m_pszName);
    EXPECT_STREQ(kApple, old->m_pszScheme);
    EXPECT_EQ(8192u, old->m_dwBlocks);
    Take(refresh(0));
    EXPECT_STREQ(kApple, old->m_pszScheme);
}

TEST_F(DiskList, ARefreshWhileAnotherIsHeldGetsMinusOneAndNoArray) {
    AddDisk("sdb", 8, 16, AppleMap(), "8192");
    const std::string size = root.Host("/sys/block/sdb/size");
    fs::remove(size);
    ASSERT_EQ(0, ::mkfifo(size.c_str(), 0600));
    std::future<Listed> held = std::async(std::launch::async, [&] { return Take(refresh(0)); });
    {
        std::ofstream feed(size); // opens once the held refresh reads the size
        const Listed turnedAway = Take(refresh(0));
        EXPECT_EQ(-1, turnedAway.count);
        EXPECT_FALSE(turnedAway.array);
        feed << "8192\n";
    }
    const Listed done = held.get();
    ASSERT_EQ(1, done.count);
    EXPECT_EQ(DiskName(8, 16), done.rows[0].name);
    fs::remove(size);
    root.AddBlockAttribute("sdb", "size", "8192\n");
    EXPECT_EQ(1, Take(refresh(0)).count) << "the held refresh cleared its flag";
}

// "diskN", an exact mount point and a kernel name each stand for a disk; anything not found counts as an
// image (the list leaves it out).
TEST_F(DiskList, TheDiskImageTestTellsALoopWithABackingFileFromADisk) {
    const std::string apple = AppleMap();
    AddDisk("loop0", 7, 0, apple, "8192", false);
    root.AddBlockAttribute("loop0", "loop/backing_file", "/home/tester/card.img\n");
    AddDisk("sdz", 8, 16, apple, "8192");
    root.AddBlockDevice("sdz1", 8, 17, "sdz");
    root.Mount("/dev/loop0", "/media/tester/IMAGE", "vfat");
    root.Mount("/dev/sdz1", "/media/tester/CARD", "vfat");

    const struct {
        const char* name;
        bool image;
    } rows[] = {
        {"disk7340032", true},
        {"disk8388624", false},
        {"/media/tester/IMAGE", true},
        {"/media/tester/CARD", false},
        {"/media/tester/CARD/", false},
        {"loop0", true},
        {"sdz", false},
        {"sdz1", false},
        {"sdq", true},
        {"disk8388625", true},
        {"disk99999999999", true},
        {"/media/tester/CARD/DCIM", true},
        {"/media/tester/NOWHERE", true},
        {"", true},
        {"../sdz", true},
    };
    for (const auto& row : rows) {
        std::string name = row.name;
        EXPECT_EQ(row.image, isImage(name.data())) << '"' << row.name << '"';
    }
    EXPECT_TRUE(isImage(nullptr));
}

TEST_F(DiskList, ANameWithShellCharactersRunsNothingAndWritesNothing) {
    AddDisk("sdz", 8, 16, AppleMap(), "8192");
    testsupport::TempDir work("quenlo-cwd-");
    const fs::path before = fs::current_path();
    fs::current_path(work.Path());
    const std::string marker = work.Join("ran");
    for (std::string name :
         {"sdz\"; touch " + marker + "; echo \"", "$(touch " + marker + ")", "sdz' ; touch " + marker + " #",
          "`touch " + marker + "`", "/media/$(touch " + marker + ")"}) {
        EXPECT_TRUE(isImage(name.data())) << name;
    }
    Take(refresh(1));
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(work.Path())) << "no \"temp\" and no marker in the working folder";
}

} // namespace
