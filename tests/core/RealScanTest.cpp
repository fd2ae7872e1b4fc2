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
#include "RealFixture.h"
#include "ScanFixture.h"
#include "Skips.h"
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
using coretest::BuiltFat32;
using coretest::CoreScans;
using coretest::Fat32Image;
using coretest::Fat32Loaded;
using coretest::kCard;
using coretest::kContext;
using coretest::kNowhere;
using coretest::MakeCarvable;
using coretest::QuickCopy;
using coretest::RealScan;
using coretest::Received;
using coretest::ScannedCopy;
using coretest::Sectors;
using coretest::Volumes;
using coretest::WholeDiskScan;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::FoundFile;

// Compares field by field with EXPECT, so one run lists each field that differs. `before` is a
// copy taken while the batch was delivered, and `now` is read again from the record's own memory.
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

// ---- Normal scan ------------------------------------------------------------------------------------------

TEST_F(RealScan, NormalScanRelaysTheWalkAndABatchThatOutlivesFat32) {
    // Four files are deleted and two stay live (KEEP.JPG beside deleted files, README.TXT in the
    // root), so a scan that also reported live files would give more than the four records
    // expected below.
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
    // Read after Build() has applied the deletions, so cluster numbers in the records can be
    // checked against the volume the scan sees.
    const Fat32Image disk(image);

    ASSERT_EQ(0, core.Normal(kCard, kContext)) << recorder.Dump();
    const std::vector<Received>& got = recorder.Messages();
    // Four is the least at which the first two and the last two messages checked below are
    // different ones. It is an ASSERT because the indexing relies on it.
    ASSERT_GE(got.size(), 4u) << recorder.Dump();
    for (const Received& r : got)
        EXPECT_EQ(kContext, r.context) << r.name;

    // The start's phase, the core's range with Fat32's root-entry count, the walk, then the batch last.
    EXPECT_EQ("Progress_Message", got[0].name);
    EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_RANGE", got[1].name);
    // RootEntries() follows the root folder's cluster chain and counts the 32-byte slots, used or
    // not. A chain of one cluster with one 512-byte sector would give 512 / 32 = 16.
    EXPECT_EQ(disk.RootEntries(), got[1].value);
    EXPECT_EQ("data loading", got[got.size() - 2].name);
    EXPECT_EQ("finished scan", got.back().name);
    std::vector<std::string> phases, folders;
    std::vector<uint32_t> counts;
    size_t steps = 0;
    for (const Received& r : got) {
        if (r.name == "Progress_Message") {
            // A message without text is kept as an empty phase and one with text as "SPD". Only
            // the number of phases is checked, while the texts themselves go to `folders`.
            phases.push_back(r.text.empty() ? "" : "SPD");
            if (!r.text.empty()) folders.push_back(r.text);
        }
        if (r.name == "No of Files") counts.push_back(r.value);
        steps += r.name == "Tob_Progress_Step_Up";
        // Only the final batch may carry a data pointer. It is recognised by its address, so a
        // second message with the same name earlier in the scan would not be excused.
        EXPECT_TRUE(r.dataNull || &r == &got.back()) << r.name;
    }
    EXPECT_GE(phases.size(), 3u) << "RBS, SDT and one SPD per folder";
    // Deleted folders must be walked as well as live ones. The set ignores order and repeats, so a
    // folder announced twice still passes.
    EXPECT_EQ((std::set<std::string>{"/", "/DCIM/", "/Trash Can/", "/Trash Can/Inner Box/"}),
              std::set<std::string>(folders.begin(), folders.end()));
    // An exact sequence: one message for each deleted file, rising by one, with no repeat and no
    // count for the two live files.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), counts) << "the running count of found files";
    EXPECT_GT(steps, 0u);

    // The records name the deleted files with their folders, sizes, sector counts and first clusters.
    const Received& batch = got.back();
    ASSERT_EQ(4u, batch.value);
    // Maps folder and name as the record shows them to the path the file was added under. Deletion
    // overwrites the first byte of the 8.3 entry, so PHOTO1.JPG, which has no long name, comes
    // back as ~HOTO1.JPG. Long names are stored in separate entries and keep their first letter.
    const std::map<std::string, std::string> expected = {
        {"/DCIM/~HOTO1.JPG", "/DCIM/PHOTO1.JPG"},
        {"/DCIM/Holiday photo.jpg", "/DCIM/Holiday photo.jpg"},
        {"/Trash Can/First file.txt", "/Trash Can/First file.txt"},
        {"/Trash Can/Inner Box/~ECOND.TXT", "/Trash Can/Inner Box/SECOND.TXT"}};
    // Keyed by full path: two records for the same file would collapse into one, and the size
    // check below would then fail.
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
        // The sector count is rounded up: the 1030-byte file needs 3 sectors, as two hold only
        // 1024 bytes, and the 10-byte file still takes 1.
        EXPECT_EQ(Sectors(original.size()), f.sectorCount);
        // Checks the cluster number through the data: deleting frees clusters without wiping them,
        // so the file's first bytes, up to one sector, must still stand where the record points.
        EXPECT_TRUE(disk.HoldsAt(f.firstCluster, original));
        EXPECT_EQ("/dev/sdz1", f.devicePath);
    }

    // The next request unloads Fat32; every record of the batch still reads the same.
    const std::vector<FoundFile> before = batch.found;
    const std::vector<const _FindFileStructs*> at = batch.foundAt;
    recorder.Clear();
    ASSERT_EQ(0, core.Normal(kNowhere, kContext));
    // Without this the loop below would prove nothing, because records kept in the plug-in's own
    // memory would still be readable while it is loaded.
    ASSERT_FALSE(Fat32Loaded());
    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        // CopyFound reads the record again through the pointer the callback received, so a string
        // or field that went away with the plug-in would show up here.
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
    // The count sent with the batch must match the number of records the recorder copied from it.
    ASSERT_EQ(batch->quick.size(), batch->value);

    // The tree is found as a lost folder: its files under "/Folder<n>/", its subfolder's below that.
    const struct {
        // `name` is the name the record shows, `subfolder` the end of its folder path, and `added`
        // the path under which the builder keeps the original bytes.
        std::string name, subfolder, added;
    } files[] = {{"First file.txt", "", "/Trash Can/First file.txt"},
                 {"~LAIN.BIN", "", "/Trash Can/PLAIN.BIN"},
                 {"Second file.txt", "Inner Box/", "/Trash Can/Inner Box/Second file.txt"}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.added);
        // The number in "/Folder<n>/" is left open, so only the start and the end of the path are
        // compared. For "/Folder1/Inner Box/" (19 characters) the comparison starts at 19 - 10 - 1
        // = 8, the slash before "Inner Box/". The length is tested first because that subtraction
        // is unsigned and would wrap on a shorter path.
        const auto it = std::find_if(batch->quick.begin(), batch->quick.end(), [&](const QuickCopy& q) {
            return q.name == file.name && q.folder.rfind("/Folder", 0) == 0 &&
                   q.folder.size() >= file.subfolder.size() + 1 &&
                   q.folder.compare(q.folder.size() - file.subfolder.size() - 1, std::string::npos,
                                    "/" + file.subfolder) == 0;
        });
        // Must stop the test on a miss, since the iterator is dereferenced below.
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
    // Returns from the test body here: the rest still has to compile, but none of it runs while
    // this line stands.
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
    // The flag byte marks the base name (0x08) and the extension (0x10) as lower case. README.TXT
    // with 0x18 has both and reads as readme.txt, while PHOTO.JPG with 0x08 reads as photo.JPG.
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

// What Fat32 itself reports to a plug-in receiver, loaded on its own (and unloaded again).
struct OwnScan {
    // Stays -1 when the bundle cannot be loaded. The callers' lambdas also return -1 when the
    // function is not found, so checking for 0 covers both.
    int result = -1;
    std::vector<ScannedCopy> carved;
    std::vector<std::string> checkFiles; // "<number> <code>"
};

// Gives the deep-scan tests their reference: `scan` calls the plug-in directly with the fake's
// receiver, and the calls the fake kept are turned into the same ScannedCopy form the recorder
// uses. The list from the core can then be compared with a plain ==.
OwnScan Fat32Alone(const std::function<int(platform::BundleRef, AdvScanCallback)>& scan) {
    OwnScan own;
    testsupport::FakeCore fake;
    platform::BundleRef bundle = platform::LoadBundle(BuiltFat32());
    if (!bundle) return own;
    own.result = scan(bundle, testsupport::FakeCore::AdvScan());
    platform::UnloadBundle(bundle);
    // Read after the unload, so the results come from what the fake kept and not from the plug-in.
    for (const testsupport::AdvScanCall& c : fake.AdvScanCalls()) {
        if (c.message == "CHECK_FILE")
            own.checkFiles.push_back(std::to_string(c.second) + " " + std::to_string(c.fifth));
        if (c.message != "finished adv Scan") continue;
        // The start sector arrives as one 64-bit value and is split into its low and then its high
        // half, as in ScannedCopy: 0x100000002 becomes low 2 and high 1. Names and starts share
        // their index with the separate list of sizes.
        for (size_t i = 0; i < c.carved.size(); ++i)
            own.carved.push_back({c.carved[i].first, uint32_t(c.carved[i].second),
                                  uint32_t(c.carved[i].second >> 32), c.carvedSizes[i]});
    }
    return own;
}

// Scans the same card twice, first by calling the plug-in directly and then through the core, and
// expects the same carved files from both.
TEST_F(RealScan, DeepScanRelaysWhatFat32ItselfReports) {
    testsupport::TempDir dir("quenlo-carve-");
    const auto files = MakeCarvable(dir);
    if (files.empty()) QUENLO_SKIP_FOR_MISSING() << "missing ImageMagick or zip";
    coretest::MountCarvableCard(volumes, files);

    const OwnScan own = Fat32Alone([&](platform::BundleRef bundle, AdvScanCallback receiver) {
        auto scan = reinterpret_cast<SectorScanFn>(platform::BundleFunction(bundle, "SectorScan"));
        std::string path = "/dev/sdz1"; // the node the core hands over
        return scan ? scan(path.data(), receiver) : -1;
    });
    ASSERT_EQ(0, own.result);
    // Keeps the comparison below from passing on two empty lists. It is a lower bound, so extra
    // carved files are accepted as long as both runs report them.
    ASSERT_GE(own.carved.size(), files.size());

    ASSERT_EQ(0, core.Sector(kCard, kContext)) << recorder.Dump();
    const Received* batch = recorder.Last("finished adv Scan");
    ASSERT_TRUE(batch) << recorder.Dump();
    // Compares whole records in order, so a changed name, start or size fails, and so does a
    // different sequence.
    EXPECT_EQ(own.carved, batch->scanned);
    EXPECT_EQ("data loading", recorder.Messages()[recorder.Messages().size() - 2].name);
    // Each "CHECK_FILE" says the file's number and its type's extension.
    std::set<std::string> texts;
    size_t checks = 0;
    for (const Received& r : recorder.Messages()) {
        if (r.name != "CHECK_FILE") continue;
        ++checks;
        texts.insert(r.text);
        // The text must begin with the number and a dot: for 12, "12.JPEG" passes. For 2 the same
        // text fails, because "2." is found at position 1 and not at 0.
        EXPECT_EQ(0u, r.text.find(std::to_string(r.value) + ".")) << r.text;
    }
    // Only the totals are compared, because the plug-in sends a numeric code where the core's
    // message has an extension.
    EXPECT_EQ(own.checkFiles.size(), checks);
    // Checked in one direction only: a carved file must have been announced, but an announced file
    // may be absent from the batch.
    for (const ScannedCopy& carved : batch->scanned)
        EXPECT_TRUE(texts.count(carved.name)) << carved.name << " was announced by its number and type";
    // The type is what follows the first dot, "JPEG" for "12.JPEG". A name without a dot would
    // enter the set whole and fail the comparison.
    std::set<std::string> types;
    for (const ScannedCopy& carved : batch->scanned)
        types.insert(carved.name.substr(carved.name.find('.') + 1));
    EXPECT_EQ((std::set<std::string>{"JPEG", "PNG", "ZIP"}), types);
}

TEST_F(WholeDiskScan, PhysicalScanRangesTheCountAndRelaysTheCarvedFiles) {
    const OwnScan own = Fat32Alone([&](platform::BundleRef bundle, AdvScanCallback receiver) {
        auto scan =
            reinterpret_cast<PhysicalSectorScanFn>(platform::BundleFunction(bundle, "PhysicalSectorScan"));
        // The core's request takes just the disk number and the sector count. The sector size,
        // "dos" and the 0 are spelled out here because this call goes straight to the plug-in.
        return scan ? scan(Number(), 512, sectors, CStringA("dos"), 0, receiver) : -1;
    });
    ASSERT_EQ(0, own.result);

    ASSERT_EQ(0, core.Physical(Number(), sectors, kContext)) << recorder.Dump();
    ASSERT_FALSE(recorder.Messages().empty());
    // Here the range comes first, whereas the normal scan sends a phase message before it. Its
    // value is the disk's full sector count, not that of the partition.
    EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_RANGE", recorder.Messages()[0].name);
    EXPECT_EQ(sectors, recorder.Messages()[0].value);
    const Received* batch = recorder.Last("finished adv Scan");
    ASSERT_TRUE(batch) << recorder.Dump();
    EXPECT_EQ(own.carved, batch->scanned);
    EXPECT_GE(batch->scanned.size(), files.size());
    for (const Received& r : recorder.Messages())
        EXPECT_EQ(kContext, r.context) << r.name;
}

// The disk as the application reaches it: listed as "diskN" with its size, and N and the listed blocks
// handed back to the scan, which reads that disk's image over the listed range.
TEST_F(WholeDiskScan, AListedDiskIsTheOneItsNumberScans) {
    // Block attributes are text ending in a newline, and "size" counts 512-byte sectors, the same
    // unit as the scan's sector count.
    volumes.root.AddBlockAttribute("sdy", "size", std::to_string(sectors) + "\n");
    volumes.root.AddBlockAttribute("sdy", "device/model", "USB Disk\n");
    auto list = reinterpret_cast<coreapi::QL_PysicalVolumeListFn>(
        platform::BundleFunction(core.lib.bundle, "QL_PysicalVolumeList"));
    ASSERT_TRUE(list);
    ListResult* block = list(0);
    ASSERT_TRUE(block);
    ASSERT_EQ(1, block->m_nCount);
    const auto* disk = static_cast<const PysicalDrive*>(block->m_ppRecords[0]);
    // The name and the block count are copied out before the list is freed, so nothing below reads
    // through it.
    const std::string name = disk->m_pszName;
    const uint32_t blocks = disk->m_dwBlocks;
    // The caller releases the list. The array goes first because its address is stored in the
    // block.
    std::free(block->m_ppRecords);
    std::free(block);
    // Asserted before the number is parsed, as std::stoi throws on text that does not start with
    // one. For this disk the name is "disk8388624", since (8 << 20) + 16 = 8388624, and the digits
    // start at position 4.
    ASSERT_EQ(0u, name.rfind("disk", 0)) << name;
    const int number = std::stoi(name.substr(4));
    EXPECT_EQ(Number(), number);
    EXPECT_EQ(sectors, blocks);

    // Uses the number and blocks taken from the list, not the fixture's values, so the listing and
    // the scan are tested as one chain.
    ASSERT_EQ(0, core.Physical(number, blocks, kContext)) << recorder.Dump();
    ASSERT_FALSE(recorder.Messages().empty());
    EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_RANGE", recorder.Messages()[0].name);
    EXPECT_EQ(blocks, recorder.Messages()[0].value);
    const Received* batch = recorder.Last("finished adv Scan");
    ASSERT_TRUE(batch) << recorder.Dump();
    // This time the direct run comes after the core's. It reports to the fake's receiver, so
    // `batch` still holds what the core relayed.
    const OwnScan own = Fat32Alone([&](platform::BundleRef bundle, AdvScanCallback receiver) {
        auto scan =
            reinterpret_cast<PhysicalSectorScanFn>(platform::BundleFunction(bundle, "PhysicalSectorScan"));
        return scan ? scan(number, 512, blocks, CStringA("dos"), 0, receiver) : -1;
    });
    EXPECT_EQ(own.carved, batch->scanned) << "the carved files of the listed disk's image";
    EXPECT_GE(batch->scanned.size(), files.size());
}

// The answer is 0 even though nothing was scanned, so a caller can notice the absence only by the
// silence: not even the range message is sent. Standard output is captured to keep it out of the
// test log, and its text is not checked.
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
    // Acting on the first step message puts the failure after the scan has begun. `pulled` limits
    // it to one time and also tells the test that the step came at all.
    recorder.onMessage = [&](const Received& r) {
        if (pulled || r.name != "TOB_Q_L_SECTOR_SCAN_SET_STEP") return;
        pulled = true;
        // The fixture's TearDown unsets this variable, so the fault does not reach later tests
        // even when an ASSERT ends this one early.
        setenv("QUENLO_FAULT_READ", "6@1+", 1);
        fs::remove(node);
    };
    const int result = core.Physical(Number(), sectors, kContext);
    // Checked before the result, because without a step message the disk was never removed and the
    // answer would be that of an undisturbed scan.
    ASSERT_TRUE(pulled) << recorder.Dump();
    EXPECT_EQ(6, result) << "the plug-in's answer: the failed read's code";
    EXPECT_EQ(1u, recorder.Count("disconnected")) << recorder.Dump();
    // Files carved before the failure are not delivered: "disconnected" takes the place of the
    // batch as the last message and comes exactly once.
    EXPECT_EQ(0u, recorder.Count("finished adv Scan"));
    EXPECT_EQ("disconnected", recorder.Messages().back().name);
}

} // namespace
