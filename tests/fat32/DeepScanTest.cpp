// The deep scans through the Fat32 bundle: SectorScan on mkfs.fat volumes holding deleted files of the
// common types and PhysicalSectorScan on an MBR disk reached as "/dev/disk"+N through the sysroot seam,
// each carved file saved back and compared with its original; the message sequences, the examined range
// and its chunk edges, pause / continue / stop from another thread, bad sectors, gone devices, and itoa.
#include "DeepScanSamples.h"
#include "Fat32Bundle.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "Sha256.h"
#include "Skips.h"
#include "carving/ScanLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace deepsamples;
using namespace fat32test;
using testsupport::AdvScanCall;
using testsupport::FakeCore;

// One entry of the carved list, joined from the two parallel lists of a message. `start` is a
// sector number, counted from the start of the volume or disk that was scanned, and `size` is in
// bytes.
struct Carved {
    std::string name;
    uint64_t start;
    uint32_t size;
};

// A J6I header: always accepted with a fixed size, so it marks an examined sector.
const std::vector<uint8_t> kJ6I = {0x80, '>', 'D', 'S', 'C', 'I', 'M'};

// A sysroot in which whole disk 8:16 ("sdz") is the file dev/sdz.
class DiskSysroot {
public:
    // Creates the folders and the sysfs entries but not dev/sdz itself. A test that needs the disk
    // writes DiskFile() before scanning; one that does not gets a disk that cannot be opened.
    explicit DiskSysroot(const testsupport::TempDir& dir) : root_(dir.Join("sysroot")) {
        fs::create_directories(root_ + "/dev");
        fs::create_directories(root_ + "/sys/block/sdz");
        fs::create_directories(root_ + "/sys/dev/block");
        std::ofstream(root_ + "/sys/block/sdz/uevent") << "MAJOR=8\nMINOR=16\nDEVNAME=sdz\nDEVTYPE=disk\n";
        // The link target is relative, so from sys/dev/block it leads to sys/block/sdz inside this
        // sysroot and not on the real system.
        fs::create_symlink("../../block/sdz", root_ + "/sys/dev/block/8:16");
        // The variable holds for the whole process, so the object must live as long as the scans
        // and saves that use the disk, and two of them must not overlap. The destructor removes
        // the variable again.
        setenv("QUENLO_SYSROOT", root_.c_str(), 1);
    }
    ~DiskSysroot() { unsetenv("QUENLO_SYSROOT"); }

    std::string DiskFile() const { return root_ + "/dev/sdz"; }
    std::string DevFolder() const { return root_ + "/dev"; }
    // Major 8 shifted left by 20 bits plus minor 16 gives 8388624, so Path() is
    // "/dev/disk8388624".
    static int Number() { return (8 << 20) + 16; }
    static std::string Path() { return "/dev/disk" + std::to_string(Number()); }

private:
    std::string root_;
};

// Scans run through Scan or ScanDisk, `core` records each message they send, and the helpers below
// read lists and counts out of that record. The counts cover everything since the last
// core.Clear(), so a test that scans twice clears in between.
class DeepScan : public Fat32BundleTest {
protected:
    void SetUp() override {
        Fat32BundleTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone. Without this check
        // the code below would go on to use an interface that was never loaded.
        if (HasFatalFailure()) return;
        const char* missing =
            FirstUnboundFunction(api, {"SectorScan", "PhysicalSectorScan", "RecoverFromKnownCluster",
                                       "InitialisePlugInPhy", "PhysicalDriveRecover"});
        ASSERT_EQ(missing, nullptr) << "the bundle lacks " << missing;
    }
    void TearDown() override {
        // Several tests set this variable from inside a scan callback. TearDown also runs after a
        // failed assertion, so the fault cannot leak into the next test of the process.
        unsetenv("QUENLO_FAULT_READ");
        Fat32BundleTest::TearDown();
    }

    // Runs on the calling thread and returns when the scan is over; the callbacks arrive during
    // the call. The pause test therefore calls it from a thread of its own. The cast is there
    // because the interface takes a plain char pointer.
    int Scan(const std::string& image) {
        return api.SectorScan(const_cast<char*>(image.c_str()), core.AdvScan());
    }
    // The count comes before the start: ScanDisk(9900, 100) asks for 9900 sectors from sector 100.
    int ScanDisk(uint32_t count, uint32_t start = 0) {
        return api.PhysicalSectorScan(DiskSysroot::Number(), 512, count, CStringA("label"), start,
                                      core.AdvScan());
    }

    // The list of the last "finished adv Scan".
    std::vector<Carved> CarvedFiles() const {
        std::vector<Carved> out;
        for (const AdvScanCall& c : core.AdvScanCalls()) {
            if (c.message != "finished adv Scan") continue;
            // Clearing at each finished message leaves just the last list. A scan that sends no
            // finished message yields an empty result.
            out.clear();
            // `carved` and `carvedSizes` run in parallel, so index i means the same file in both.
            for (size_t i = 0; i < c.carved.size(); ++i)
                out.push_back({c.carved[i].first, c.carved[i].second, c.carvedSizes[i]});
        }
        return out;
    }
    std::vector<uint64_t> CarvedStarts() const {
        std::vector<uint64_t> starts;
        for (const Carved& c : CarvedFiles())
            starts.push_back(c.start);
        return starts;
    }
    size_t Count(const std::string& message) const {
        size_t n = 0;
        for (const AdvScanCall& c : core.AdvScanCalls())
            n += c.message == message;
        return n;
    }
    // Step messages with ones, and whether the last message before the end was the zero step.
    size_t Steps() const {
        size_t n = 0;
        for (const AdvScanCall& c : core.AdvScanCalls())
            n += c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && c.second == 1;
        return n;
    }
    // Tells the ways of ending apart: a scan that reaches its end or stops with nothing pending
    // sends one zero step. A failed device, or a stop with a candidate pending, sends none.
    size_t ZeroSteps() const {
        size_t n = 0;
        for (const AdvScanCall& c : core.AdvScanCalls())
            n += c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && c.second == 0;
        return n;
    }
    std::vector<std::string> MessagesOtherThanSteps() const {
        std::vector<std::string> names;
        // Leaves out the frequent progress messages, so that a test can compare the remaining
        // sequence as a whole.
        for (const AdvScanCall& c : core.AdvScanCalls())
            if (c.message != "TOB_Q_L_SECTOR_SCAN_SET_STEP" && c.message != "CHECK_FILE" &&
                c.message != "No of Files")
                names.push_back(c.message);
        return names;
    }

    // Where each sample lies, volume-relative sectors plus `base`.
    static std::vector<std::pair<const Sample*, uint64_t>>
    Locate(const std::vector<Sample>& samples, const std::vector<uint8_t>& image, uint64_t base) {
        // The result points into `samples`, so the caller's vector must outlive it and must not be
        // changed meanwhile.
        std::vector<std::pair<const Sample*, uint64_t>> at;
        for (const Sample& s : samples) {
            const std::vector<uint64_t> sectors = SectorsHolding(image, s.bytes);
            EXPECT_EQ(1u, sectors.size()) << s.name << " lies once in the image";
            // A sample found nowhere or more than once has no definite start sector. It fails the
            // check above and is left out, while the other samples are still compared.
            if (sectors.size() == 1) at.emplace_back(&s, base + sectors[0]);
        }
        return at;
    }

    // Checks every sample against the carved list and saves each with `save`.
    void ExpectCarvedAndSaved(const std::vector<std::pair<const Sample*, uint64_t>>& located,
                              const std::function<int(const std::string&, uint64_t, uint32_t)>& save) {
        // Indexed by start sector, because the carved list may also hold files that are no
        // samples. Such extra files are not treated as errors here.
        std::map<uint64_t, Carved> byStart;
        for (const Carved& c : CarvedFiles())
            byStart.emplace(c.start, c);
        for (const auto& [sample, start] : located) {
            const Sample& s = *sample;
            SCOPED_TRACE(s.name + " at sector " + std::to_string(start));
            auto it = byStart.find(start);
            // A fatal failure leaves just this helper: the remaining samples go unchecked, but the
            // calling test carries on.
            ASSERT_NE(byStart.end(), it) << s.typeText << " not carved";
            const Carved& c = it->second;
            const std::string suffix = "." + s.typeText;
            // The name must have something before the suffix, such as the number in "2.BMP";
            // ".BMP" alone would fail.
            EXPECT_TRUE(c.name.size() > suffix.size() && c.name.ends_with(suffix)) << c.name;
            if (s.fidelity == Fidelity::kApproximate) {
                std::printf("approximate: %-14s %-6s original %zu bytes, carved %u bytes\n", s.name.c_str(),
                            s.typeText.c_str(), s.bytes.size(), c.size);
                // For an approximate type the start sector and the type must be right, but the
                // carved length may differ from the original. The sizes are printed and nothing is
                // saved or hashed.
                continue;
            }
            // The start sector keeps the file names apart when the helper runs twice in one
            // folder, as the whole-disk test does with two sample sets.
            const std::string out = dir.Join("saved-" + std::to_string(start) + "-" + s.name);
            ASSERT_EQ(0, save(out, start, c.size));
            const std::vector<uint8_t> saved = testsupport::ReadFileBytes(out);
            // Three separate facts are checked: the save wrote as many bytes as the scan
            // announced, the scan announced the original length, and the content is identical.
            EXPECT_EQ(c.size, saved.size());
            EXPECT_EQ(s.bytes.size(), c.size);
            EXPECT_EQ(testsupport::Sha256Hex(s.bytes), testsupport::Sha256Hex(saved));
        }
    }
};

// A crafted FAT32 volume whose data area starts at sector 5000 (65,600 one-sector clusters).
struct Crafted {
    explicit Crafted(const testsupport::TempDir& dir) : writer(Layout()), path(dir.Join("crafted.img")) {}
    static testsupport::FatLayout Layout() {
        testsupport::FatLayout l = testsupport::FatLayout::For(testsupport::FatType::Fat32);
        // Two FATs of 513 sectors follow the reserved area, so 3974 + 1026 = 5000. A FAT needs 513
        // sectors because 65,602 entries of 4 bytes take 262,408 bytes, slightly more than 512
        // sectors hold.
        l.reservedSectors = 5000 - 2 * 513;
        return l;
    }
    // Takes a sector counted from the start of the volume, not a cluster number, so a test can
    // also write outside the data area, as with sector 4999.
    void Put(uint64_t sector, const std::vector<uint8_t>& bytes) { writer.WriteBytes(sector * 512, bytes); }
    // Writes the volume as it stands now; a Put after this does not reach the saved file until
    // Save is called again.
    const std::string& Save() {
        writer.SaveTo(path);
        return path;
    }
    uint64_t First() const { return writer.FirstDataSector(); }
    // One past the last sector, so End() - 1 is the last sector that can hold a header and End() -
    // First() is the length of the data area.
    uint64_t End() const { return writer.TotalSectors(); }

    testsupport::FatByteWriter writer;
    std::string path;
};

std::vector<uint8_t> Le32Bytes(std::vector<uint8_t> prefix, uint32_t v, size_t at) {
    // Grows the prefix with zeros until the four bytes fit. For {'B', 'M'}, 400 and offset 2 the
    // result is 42 4D 90 01 00 00, since 400 is 0x190 and the low byte goes first.
    if (prefix.size() < at + 4) prefix.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i)
        prefix[at + i] = uint8_t(v >> (8 * i));
    return prefix;
}

// ---- End to end -----------------------------------------------------------------------------------------

TEST_F(DeepScan, VolumeScanCarvesDeletedFilesAndSavesEachBack) {
    if (!testsupport::FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << testsupport::FatImageBuilder::MissingTools();
    SampleSet set = MakeSamples(dir);
    for (const std::string& tool : set.missing)
        std::printf("sample tool missing, its types are left out: %s\n", tool.c_str());
    // Missing sample tools merely shrink the set, but with fewer than five samples the test would
    // prove too little, so it fails.
    ASSERT_GE(set.samples.size(), 5u);

    testsupport::FatImageBuilder builder(testsupport::FatType::Fat32, 40, 1);
    int n = 0;
    for (const Sample& s : set.samples)
        builder.AddFile("/F" + std::to_string(n++) + "." + s.name.substr(s.name.rfind('.') + 1), s.bytes);
    // The numbering must restart so that the rebuilt names match those added. Deleting in a second
    // loop, after all files are in, keeps a later sample from taking clusters that an earlier one
    // gave up.
    n = 0;
    for (const Sample& s : set.samples)
        builder.Delete("/F" + std::to_string(n++) + "." + s.name.substr(s.name.rfind('.') + 1));
    const std::string image = builder.Build();

    ASSERT_EQ(0, Scan(image)) << core.Dump();
    ASSERT_EQ(1u, Count("finished adv Scan"));
    EXPECT_EQ(1u, ZeroSteps());
    // The checkers announce what they examine: the JPEG checker with code 9 and the number the file gets.
    bool jpegChecked = false;
    for (const AdvScanCall& c : core.AdvScanCalls())
        jpegChecked |=
            c.message == "CHECK_FILE" && c.fourth == 9 && c.first == 1 && c.third == 1 && c.fifth == 1;
    EXPECT_TRUE(jpegChecked);
    for (const Carved& c : CarvedFiles())
        std::printf("carved %-10s at %6llu, %u bytes\n", c.name.c_str(), (unsigned long long)c.start, c.size);

    // Saving needs the plug-in initialised on the same image, and DeInitializePlugIn ends that
    // session after the last save.
    ASSERT_EQ(0, api.InitialisePlugInD(const_cast<char*>(image.c_str()), nullptr));
    // The base is 0 because the image is the volume itself, so a position in the file already
    // equals the sector number that the scan reports.
    ExpectCarvedAndSaved(Locate(set.samples, testsupport::ReadFileBytes(image), 0),
                         [&](const std::string& out, uint64_t start, uint32_t size) {
                             return api.RecoverFromKnownCluster(CStringA(out.c_str()), MakeULarge(0), 0,
                                                                MakeULarge(start), 0, size);
                         });
    api.DeInitializePlugIn();
}

TEST_F(DeepScan, WholeDiskScanCarvesPartitionAndUnpartitionedSpace) {
    if (!testsupport::FatImageBuilder::ToolsAvailable() || testsupport::FindTool("sfdisk").empty())
        QUENLO_SKIP_FOR_MISSING() << "missing mkfs.fat, mtools or sfdisk";
    SampleSet inside = MakeSamples(dir, 7);
    testsupport::TempDir otherDir("quenlo-deep-");
    SampleSet outside = MakeSamples(otherDir, 11);
    ASSERT_GE(inside.samples.size(), 5u);

    testsupport::FatImageBuilder builder(testsupport::FatType::Fat32, 40, 1);
    int n = 0;
    for (const Sample& s : inside.samples)
        builder.AddFile("/F" + std::to_string(n++) + "." + s.name.substr(s.name.rfind('.') + 1), s.bytes);
    // Deletes the files with even numbers. All samples are expected below, whether live or
    // deleted, because carving goes by content and not by directory entries.
    for (int i = 0; i < n; i += 2) // half of them deleted; the scan cannot tell
        builder.Delete("/F" + std::to_string(i) + "." +
                       inside.samples[i].name.substr(inside.samples[i].name.rfind('.') + 1));
    const std::vector<uint8_t> volume = testsupport::ReadFileBytes(builder.Build());

    // The disk: MBR, the FAT32 partition at 2048, then unpartitioned space with files at sector edges.
    constexpr uint64_t kPartition = 2048;
    const uint64_t partitionSectors = volume.size() / 512;
    uint64_t free = kPartition + partitionSectors + 64;
    std::vector<std::pair<uint64_t, const Sample*>> placed;
    for (const Sample& s : outside.samples) {
        // Left out here because these files are placed by hand to be compared byte for byte. The
        // approximate types are still covered inside the partition.
        if (s.fidelity == Fidelity::kApproximate) continue;
        placed.emplace_back(free, &s);
        // The length is rounded up to whole sectors and a gap of 37 is added: a 1000-byte sample
        // takes 2 sectors, so the next one starts 39 further on.
        free += (s.bytes.size() + 511) / 512 + 37;
    }
    const uint64_t diskSectors = free + 100;

    DiskSysroot sysroot(dir);
    {
        std::ofstream disk(sysroot.DiskFile(), std::ios::binary);
        // Writing one byte at the very end gives the file its full size without writing the zeros
        // before it.
        disk.seekp(std::streamoff(diskSectors * 512 - 1));
        disk.put('\0');
    }
    const std::string layout = dir.Join("layout.sfdisk");
    std::ofstream(layout) << "label: dos\nstart=" << kPartition << ", size=" << partitionSectors
                          << ", type=c\n";
    testsupport::ToolResult sf =
        testsupport::RunTool({"sh", "-c", "sfdisk -q '" + sysroot.DiskFile() + "' < '" + layout + "'"},
                             testsupport::EnvironmentWith({}));
    ASSERT_EQ(0, sf.exitCode) << sf.err;
    {
        // Opened for reading and writing, because an output stream alone would truncate the file
        // and lose the partition table that sfdisk has just written.
        std::fstream disk(sysroot.DiskFile(), std::ios::binary | std::ios::in | std::ios::out);
        disk.seekp(std::streamoff(kPartition * 512));
        disk.write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size()));
        for (const auto& [sector, sample] : placed) {
            disk.seekp(std::streamoff(sector * 512));
            disk.write(reinterpret_cast<const char*>(sample->bytes.data()),
                       std::streamsize(sample->bytes.size()));
        }
    }

    ASSERT_EQ(0, ScanDisk(uint32_t(diskSectors))) << core.Dump();
    ASSERT_EQ(1u, Count("finished adv Scan"));
    // One step for each sector of the disk, with the MBR, the gaps and the live files included.
    EXPECT_EQ(diskSectors, Steps());

    const std::string path = DiskSysroot::Path();
    // The same path and disk number are used for the scan, for this call and for each save. The
    // sysroot object must still exist here, since the path leads to the disk file through it.
    ASSERT_EQ(0, api.InitialisePlugInPhy(const_cast<char*>(path.c_str()), 1, DiskSysroot::Number(), nullptr));
    auto save = [&](const std::string& out, uint64_t start, uint32_t size) {
        return api.PhysicalDriveRecover(const_cast<char*>(path.c_str()), 0, DiskSysroot::Number(), 512,
                                        CStringA(out.c_str()), MakeULarge(0), 0, MakeULarge(start), 0, size);
    };
    // Adding the partition start turns volume sectors into disk sectors: sector 5000 of the volume
    // is reported as 7048.
    ExpectCarvedAndSaved(Locate(inside.samples, volume, kPartition), save);
    // These positions are known from the placement, so no search is needed; the pairs are merely
    // turned round to fit the helper.
    std::vector<std::pair<const Sample*, uint64_t>> outsideAt;
    for (const auto& [sector, sample] : placed)
        outsideAt.emplace_back(sample, sector);
    ExpectCarvedAndSaved(outsideAt, save);
    api.DeInitializePlugIn();
}

// ---- Messages, range and chunk edges ------------------------------------------------------------------

TEST_F(DeepScan, VolumeScanExaminesTheDataAreaOnceInChunks) {
    Crafted v(dir);
    // The sector numbers below rely on this layout, so a change in the writer's geometry stops the
    // test here and not in a confusing list comparison.
    ASSERT_EQ(5000u, v.First());
    const uint64_t end = v.End();
    // Headers just outside the data area, at its first and last sectors and around the chunk edge
    // (reads at 5000 and 7048).
    for (uint64_t s : {uint64_t(4999), uint64_t(5000), uint64_t(7047), uint64_t(7048), end - 1})
        v.Put(s, kJ6I);
    // Consecutive headers: the first candidate's distance is one sector.
    std::vector<uint8_t> bmp400 = Le32Bytes({'B', 'M'}, 400, 2), bmp600 = Le32Bytes({'B', 'M'}, 600, 2);
    // The size field ends at byte 5, so both headers are lengthened to make room for byte 14, the
    // first byte of the second BMP header, whose own length is 40.
    bmp400.resize(15), bmp600.resize(15);
    bmp400[14] = bmp600[14] = 0x28; // BITMAPINFOHEADER
    // The next header starts one sector on, so at most 512 bytes belong to this file. It claims
    // 400, which fits, and is carved with that size.
    v.Put(6000, bmp400);
    v.Put(6001, kJ6I);
    // Claims 600 bytes although the next header follows after 512, so it is dropped. It uses up no
    // number either: the J6I file at 6101 becomes number 4.
    v.Put(6100, bmp600);
    v.Put(6101, kJ6I);
    const std::string image = v.Save();

    ASSERT_EQ(0, Scan(image)) << core.Dump();
    const std::vector<AdvScanCall> calls = core.AdvScanCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_RANGE", calls.front().message);
    // The opening message carries the number of sectors to examine in three of its fields, and the
    // steps must add up to the same number.
    const uint32_t range = uint32_t(end - 5000);
    EXPECT_EQ(range, calls.front().second);
    EXPECT_EQ(range, calls.front().first);
    EXPECT_EQ(range, calls.front().fifth);
    EXPECT_EQ(range, Steps()) << "one step per examined sector";
    EXPECT_EQ(1u, ZeroSteps());
    EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_STEP", calls[calls.size() - 2].message);
    EXPECT_EQ(0u, calls[calls.size() - 2].second);
    EXPECT_EQ("finished adv Scan", calls.back().message);
    EXPECT_FALSE(calls.back().listNull);

    const std::vector<Carved> carved = CarvedFiles();
    std::vector<std::pair<uint64_t, std::string>> got;
    for (const Carved& c : carved)
        got.emplace_back(c.start, c.name);
    const std::vector<std::pair<uint64_t, std::string>> want = {
        {5000, "1.J6I"}, {6000, "2.BMP"}, {6001, "3.J6I"},   {6101, "4.J6I"},
        {7047, "5.J6I"}, {7048, "6.J6I"}, {end - 1, "7.J6I"}};
    EXPECT_EQ(want, got);
    // Must be fatal, because the next line reads the second element.
    ASSERT_EQ(7u, carved.size());
    EXPECT_EQ(400u, carved[1].size);
    // "No of Files" counts up with every accepted file.
    std::vector<uint32_t> counts;
    for (const AdvScanCall& c : calls)
        if (c.message == "No of Files") counts.push_back(c.second);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}), counts);
}

// A stop given before the scan function runs ends that scan at its first check; the word is cleared when
// the scan returns, so the next scan runs to its end. The same for the whole-disk scan.
TEST_F(DeepScan, AStopGivenBeforeTheScanEndsItAtItsFirstCheck) {
    Crafted v(dir);
    v.Put(5100, kJ6I);
    const std::string image = v.Save();
    // The command is given while no scan is running, so it has to be remembered until the next
    // scan looks at it.
    api.CallPauseScan(2);
    ASSERT_EQ(0, Scan(image));
    // Even a scan that examined nothing closes with a finished message, with an empty list.
    EXPECT_EQ(1u, Count("finished adv Scan"));
    EXPECT_TRUE(CarvedStarts().empty());
    EXPECT_EQ(0u, Steps()) << "no sector examined";

    // Without clearing, the messages of the stopped scan would be counted along with those of the
    // second one.
    core.Clear();
    ASSERT_EQ(0, Scan(image));
    EXPECT_EQ(std::vector<uint64_t>{5100}, CarvedStarts());
    EXPECT_EQ(v.End() - 5000, Steps());

    DiskSysroot sysroot(dir);
    {
        std::ofstream disk(sysroot.DiskFile(), std::ios::binary | std::ios::trunc);
        disk.seekp(100 * 512);
        disk.write(reinterpret_cast<const char*>(kJ6I.data()), std::streamsize(kJ6I.size()));
        // The final byte gives the disk its 6000 sectors; the header at sector 100 is already in
        // place.
        disk.seekp(6000 * 512 - 1);
        disk.put('\0');
    }
    core.Clear();
    api.CallPauseScan(2);
    ASSERT_EQ(0, ScanDisk(6000));
    EXPECT_EQ(0u, Steps());
    core.Clear();
    ASSERT_EQ(0, ScanDisk(6000));
    EXPECT_EQ(std::vector<uint64_t>{100}, CarvedStarts());
}

TEST_F(DeepScan, ScanOfAPathThatCannotBeOpenedSendsNothing) {
    const std::string missing = dir.Join("no-such-volume");
    EXPECT_NE(0, Scan(missing));
    EXPECT_TRUE(core.AdvScanCalls().empty());
    DiskSysroot sysroot(dir); // no dev/sdz
    // Both scans fail before their first message, so the receiver is not told of a range that will
    // never be examined. The whole-disk scan reports error 3 for the missing disk file.
    EXPECT_EQ(3, ScanDisk(1000));
    EXPECT_TRUE(core.AdvScanCalls().empty());
}

TEST_F(DeepScan, UnreadableChunkIsReadAgainSectorBySector) {
    Crafted v(dir);
    for (uint64_t s : {5010, 5011, 5012, 7047, 7048})
        v.Put(s, kJ6I);
    const std::string image = v.Save();
    // Read 1 is the boot sector, read 2 the first chunk. In the sector-by-sector pass, the read of 5011
    // (the one after its step message) fails too.
    setenv("QUENLO_FAULT_READ", "5@2", 1);
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        // Step 1 belongs to sector 5000, so step 12 belongs to 5011. That sector's step is sent
        // before it is read, so a fault set now hits exactly its read.
        if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && c.second == 1 && ++steps == 12)
            setenv("QUENLO_FAULT_READ", "5@1", 1);
    };
    ASSERT_EQ(0, Scan(image)) << core.Dump();
    // Just the header at 5011 is lost; 5010, 5012 and 7047 from the same failed chunk are still
    // found. The unreadable sector is counted as a step, and no sector is counted twice.
    EXPECT_EQ((std::vector<uint64_t>{5010, 5012, 7047, 7048}), CarvedStarts());
    EXPECT_EQ(v.End() - 5000, Steps()) << "the steps still add up to the range";
}

TEST_F(DeepScan, GoneDeviceGivesDisconnectedAndNoFinishedMessage) {
    Crafted v(dir);
    v.Put(5001, kJ6I);
    const std::string image = v.Save();
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        // Step 3000 falls in the second chunk, which is already in memory, so the fault first
        // shows when the third chunk is read. The trailing plus makes all later reads fail too, as
        // with a device that has gone.
        if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && ++steps == 3000)
            setenv("QUENLO_FAULT_READ", "6@1+", 1);
    };
    EXPECT_EQ(6, Scan(image));
    EXPECT_EQ(1u, Count("disconnected"));
    EXPECT_EQ(0u, Count("finished adv Scan"));
    EXPECT_EQ(0u, ZeroSteps());
    // 2 x 2048 = 4096. The header at 5001 had been read by then, yet no finished message delivers
    // it.
    EXPECT_EQ(4096u, Steps()) << "two chunks examined, the third read failed";
}

// ---- Pause, continue and stop from another thread -------------------------------------------------------

TEST_F(DeepScan, PauseHoldsTheScanAtAChunkEdgeUntilContinued) {
    Crafted v(dir);
    // Sector 9000 lies in the second chunk, 7048 to 9095, so it can be found only after the scan
    // has been continued.
    v.Put(9000, kJ6I);
    const std::string image = v.Save();
    // Atomic because the callback counts on the scan's thread while the test reads the value from
    // its own.
    std::atomic<size_t> steps{0};
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message != "TOB_Q_L_SECTOR_SCAN_SET_STEP" || c.second != 1) return;
        // The command comes from another thread, and the join makes sure it has been given before
        // the scan goes on. The scan still finishes its chunk, so the count moves on from 100 to
        // 2048.
        if (++steps == 100) std::thread([&] { api.CallPauseScan(1); }).join();
    };
    std::atomic<int> result{-1};
    std::thread scan([&] { result = Scan(image); });
    // Wait until the count stops moving: the scan sleeps at the end of its first chunk.
    size_t seen = 0;
    // Waits at most 60 seconds. Two equal readings 100 ms apart count as standing still, but not
    // before step 100, since the count may still be 0 while the scan starts.
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const size_t now = steps;
        if (now == seen && now >= 100) break;
        seen = now;
    }
    // The extra wait tells a held scan from a slow one: the count must still be 2048 afterwards
    // and the scan must not have returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // These checks must stay non-fatal. Leaving the test here would destroy a thread that has not
    // been joined, which ends the whole process.
    EXPECT_EQ(2048u, steps.load()) << "held at the first chunk edge";
    EXPECT_EQ(-1, result.load());
    // Must come before the join, which would otherwise wait for a scan that is still held.
    api.CallPauseScan(0);
    scan.join();
    EXPECT_EQ(0, result.load());
    EXPECT_EQ(v.End() - 5000, steps.load());
    EXPECT_EQ(std::vector<uint64_t>{9000}, CarvedStarts());
}

TEST_F(DeepScan, StopWithACandidatePendingGives102AndDropsIt) {
    Crafted v(dir);
    v.Put(5100, kJ6I);
    v.Put(5200, kJ6I); // pending when the stop arrives
    v.Put(9000, kJ6I);
    const std::string image = v.Save();
    core.onAdvScan = [&](const AdvScanCall& c) {
        // The file at 5100 is accepted once the next header, at 5200, is met, so the first count
        // arrives while 5200 is the new candidate.
        if (c.message == "No of Files" && c.second == 1) std::thread([&] { api.CallPauseScan(2); }).join();
    };
    EXPECT_EQ(102, Scan(image));
    // The accepted file is still delivered; the candidate at 5200 is dropped, and the header at
    // 9000 is not reached.
    EXPECT_EQ(std::vector<uint64_t>{5100}, CarvedStarts());
    EXPECT_EQ(1u, Count("finished adv Scan"));
    EXPECT_EQ(0u, ZeroSteps());
}

TEST_F(DeepScan, StopWithNothingPendingEndsAtTheChunkEdgeWithTheKeptResult) {
    Crafted v(dir);
    v.Put(9000, kJ6I);
    const std::string image = v.Save();
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && ++steps == 10)
            std::thread([&] { api.CallPauseScan(2); }).join();
    };
    EXPECT_EQ(0, Scan(image));
    // The stop given at step 10 takes effect after the whole first chunk. With no candidate
    // pending the result is 0 and not 102, and the zero step is still sent.
    EXPECT_EQ(2048u, Steps());
    EXPECT_EQ(1u, ZeroSteps());
    EXPECT_TRUE(CarvedStarts().empty());
    EXPECT_EQ(1u, Count("finished adv Scan"));
}

// ---- The whole disk ---------------------------------------------------------------------------------------

// A raw disk of `sectors` sectors under the sysroot with J6I headers at `headers`.
void MakeDisk(const DiskSysroot& sysroot, uint64_t sectors, std::initializer_list<uint64_t> headers) {
    // Starts from an empty file, so headers from an earlier disk cannot remain.
    std::ofstream disk(sysroot.DiskFile(), std::ios::binary | std::ios::trunc);
    for (uint64_t s : headers) {
        disk.seekp(std::streamoff(s * 512));
        disk.write(reinterpret_cast<const char*>(kJ6I.data()), std::streamsize(kJ6I.size()));
    }
    // Fixes the size of the disk. The byte lands at the end of the last sector, so a 7-byte header
    // at the start of that sector, such as 9999, stays whole.
    disk.seekp(std::streamoff(sectors * 512 - 1));
    disk.put('\0');
}

TEST_F(DeepScan, WholeDiskScanCoversItsRangeIncludingSectorZero) {
    DiskSysroot sysroot(dir);
    // Headers sit on both sides of the chunk edges at 4000 and 8000, on the first and last
    // sectors, and just before sector 100, where the second case starts.
    MakeDisk(sysroot, 10000, {0, 1, 98, 99, 3999, 4000, 7999, 8000, 9999});
    struct Case {
        uint32_t count, start;
        size_t steps;
        std::vector<uint64_t> carved;
    };
    // Start 100 with a count of 9900 examines 99 to 9999, which is 9901 sectors, so the header at
    // 99 is found and the one at 98 is not. A count of 500 ends at sector 499, and 50000 is cut to
    // the disk's 10000.
    const Case cases[] = {
        {10000, 0, 10000, {0, 1, 98, 99, 3999, 4000, 7999, 8000, 9999}},
        {9900, 100, 9901, {99, 3999, 4000, 7999, 8000, 9999}}, // the first chunk starts at 99
        {500, 0, 500, {0, 1, 98, 99}},
        {50000, 0, 10000, {0, 1, 98, 99, 3999, 4000, 7999, 8000, 9999}}, // never past the disk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        core.Clear();
        ASSERT_EQ(0, ScanDisk(c.count, c.start)) << core.Dump();
        const std::vector<AdvScanCall> calls = core.AdvScanCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_RANGE", calls.front().message);
        // The range message repeats the count that was asked for, even where fewer or more sectors
        // are examined: 50000 against 10000 steps, and 9900 against 9901.
        EXPECT_EQ(c.count, calls.front().second);
        EXPECT_EQ(c.count, calls.front().third);
        EXPECT_EQ(c.steps, Steps());
        EXPECT_EQ(1u, ZeroSteps());
        EXPECT_EQ(c.carved, CarvedStarts());
        EXPECT_EQ("finished adv Scan", calls.back().message);
    }
}

TEST_F(DeepScan, WholeDiskDeviceFailureWithTheDiskPresentStillFinishes) {
    DiskSysroot sysroot(dir);
    MakeDisk(sysroot, 10000, {10, 5000});
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && ++steps == 100)
            setenv("QUENLO_FAULT_READ", "55@1+", 1);
    };
    // The read error becomes the return value, but since the disk can still be found the scan
    // closes with a finished message and not with "disconnected".
    EXPECT_EQ(55, ScanDisk(10000));
    EXPECT_EQ((std::vector<std::string>{"TOB_Q_L_SECTOR_SCAN_SET_RANGE", "finished adv Scan"}),
              MessagesOtherThanSteps());
    // A whole-disk chunk is 4000 sectors. The fault set at step 100 leaves the chunk in memory
    // alone and hits the next read.
    EXPECT_EQ(4000u, Steps());
    EXPECT_EQ(0u, ZeroSteps());
}

TEST_F(DeepScan, WholeDiskThatWentAwayGivesDisconnectedAndCreatesNothing) {
    DiskSysroot sysroot(dir);
    MakeDisk(sysroot, 10000, {10, 5000});
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && ++steps == 100) {
            // Removing the name does not make reads fail on a file that is already open, so the
            // read fault is set as well. The missing file is what sets this case apart from the
            // one before.
            fs::remove(sysroot.DiskFile());
            setenv("QUENLO_FAULT_READ", "6@1+", 1);
        }
    };
    EXPECT_EQ(6, ScanDisk(10000));
    EXPECT_EQ((std::vector<std::string>{"TOB_Q_L_SECTOR_SCAN_SET_RANGE", "disconnected"}),
              MessagesOtherThanSteps());
    // Looking for the disk after the error must not open it in a way that creates it, or an empty
    // dev/sdz would appear here.
    EXPECT_TRUE(fs::is_empty(sysroot.DevFolder())) << "the probe creates nothing";
}

TEST_F(DeepScan, BundleExportsTheWholePluginAndDiskAccessInterface) {
    const char* names[] = {
        // Plug-in interface.
        "InitialisePlugInD", "InitialisePlugInI", "InitialisePlugInP", "InitialisePlugInPhy",
        "InitRawPreview", "DeInitializePlugIn", "ScanDrive", "ScanDisk", "QuickScan", "SectorScan",
        "PhysicalSectorScan", "GetNumRootDirEntries", "CallPauseScan", "PauseQuickScan", "RecoverForPreview",
        "RecoverFromKnownCluster", "RecoverFilePhysical", "PhysicalDriveRecover", "RecoverFile",
        "RawFilePreview", "GetClusterChain", "CheckCrossLinks", "CheckFileInFAT", "ThumbInfo",
        // Disk-access interface.
        "OpenDriveRaw", "CloseDriveRaw", "ReadSector", "ReadSector_Ext", "SetSectorSize", "OpenImage",
        "CloseImage", "WriteSector", "OpenDriveRaw9x", "CloseDriveRaw9x", "ReadSector9x", "ReadSectorNT_Ext",
        "WriteSector9x", "OpenDiscRaw", "ReadPhysicalSector", "ReadSectorImage", "WriteSectorImage",
        "GetDiscParameters", "CloseDiscRaw", "CloseDiscRaw9x", "ReadDiskGeometry", "ReadDiskGeometry9x",
        "LockVolume9x", "UnlockVolume9x", "g_wBytesPerSector", "g_hinstPlugInLib"};
    // A non-fatal check, so one run lists all the missing names. The last two are variables and
    // are looked up in the same way as the functions.
    for (const char* name : names)
        EXPECT_NE(nullptr, platform::BundleFunction(bundle, name)) << name;
    const CheckFileInFATFn check = api.CheckFileInFAT;
    ASSERT_NE(nullptr, check);
    // The preset text shows whether the call writes to its result: it must return 0 and leave the
    // string as it was.
    CStringA result("unchanged");
    EXPECT_EQ(0, check(MakeULarge(7), CStringA("/A.TXT"), 100, result));
    EXPECT_STREQ("unchanged", result.GetString());
}

TEST(Itoa, DecimalSignOnlyAndRadixLimits) {
    struct Row {
        int value, radix;
        const char* text;
    };
    // A minus sign appears in radix 10 alone; elsewhere the magnitude is printed, so -255 in radix
    // 16 is "ff". Radixes 1 and 17 lie outside the limits and give an empty string. INT32_MIN has
    // no positive counterpart in an int, so it is tried in radix 10 and in radix 2.
    const Row rows[] = {
        {0, 10, "0"},
        {-42, 10, "-42"},
        {255, 16, "ff"},
        {-255, 16, "ff"},
        {5, 2, "101"},
        {7, 1, ""},
        {7, 17, ""},
        {8388624, 10, "8388624"},
        {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 16, "7fffffff"},
        {INT32_MIN, 2, "10000000000000000000000000000000"},
    };
    for (const Row& r : rows) {
        // The longest row has 32 binary digits and a terminator, 33 bytes in all. Filling the
        // buffer with x first makes a missing terminator show up as extra characters.
        char buffer[40];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_STREQ(r.text, carving::itoa(r.value, buffer, r.radix)) << r.value << " radix " << r.radix;
    }
}

} // namespace
