// The normal scan of each plug-in of the bundle suite on images made by mkfs.fat and mtools, driven only
// through the exports and the FakeCore double: what is recorded and under which names, the messages and
// their slots, stop and device loss.
#include "FatBootSector.h"
#include "FatDirEntry.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "PluginSuite.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

using namespace plugintest;
using testsupport::FakeCore;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::FileFoundCall;
using testsupport::FoundFile;

namespace {

// A volume with live and deleted files, long names, and a deleted folder with a subfolder.
class SampleVolume {
public:
    // One sector per cluster, which the offset arithmetic in
    // FirstClusterOfADeletedFileStillHoldsItsData depends on.
    explicit SampleVolume(const PluginRow& row) : builder(row.fatType, row.smallVolumeMiB, 1) {
        builder.AddFolder("/DOCS");
        builder.AddFolder("/DOCS/SUB");
        builder.AddFile("/KEEP.TXT", 100);
        builder.AddFile("/DEL.TXT", 200);
        builder.AddFile("/Long file name.txt", 3000);
        // Of these three, all deleted below, the scan records the files of 81 and 83 bytes and
        // leaves out the one of exactly 82. So nine files are deleted on this volume and eight are
        // found.
        builder.AddFile("/F81.BIN", 81);
        builder.AddFile("/F82.BIN", 82);
        builder.AddFile("/F83.BIN", 83);
        builder.AddFile("/DOCS/report.txt", 500);
        builder.AddFile("/DOCS/Old notes.txt", 700);
        builder.AddFile("/DOCS/SUB/DEEP.DAT", 1000);
        builder.AddFolder("/Trash Can");
        builder.AddFile("/Trash Can/First file.txt", 10);
        builder.AddFolder("/Trash Can/Inner Box");
        builder.AddFile("/Trash Can/Inner Box/Second file.txt", 20);
        // KEEP.TXT and DOCS/report.txt stay live, so a scan that records live files is caught. The
        // paths here are deleted inside live folders, while DeleteTree() removes the folders as
        // well, so the files of Trash Can can be found only through a deleted folder entry.
        for (const char* path : {"/DEL.TXT", "/Long file name.txt", "/F81.BIN", "/F82.BIN", "/F83.BIN",
                                 "/DOCS/Old notes.txt", "/DOCS/SUB/DEEP.DAT"})
            builder.Delete(path);
        builder.DeleteTree("/Trash Can");
        image = builder.Build();
    }

    FatImageBuilder builder;
    std::string image;
};

const std::set<std::string> kKnownMessages = {"Progress_Message", "No of Files", "Tob_Progress_Step_Up",
                                              "disconnected", "finished scan"};

// Root "1"; one digit per level, "0" from the deleted folder on.
std::string ExpectedMarker(const std::string& folder) {
    // Each level adds a digit to its parent's marker: DOCS gives 11, the deleted Trash Can 10 and
    // Inner Box below it 100. Inner Box is the last, unnamed case, so a further folder in
    // SampleVolume needs a line of its own.
    if (folder == "/") return "1";
    if (folder == "/DOCS/") return "11";
    if (folder == "/DOCS/SUB/") return "111";
    if (folder == "/Trash Can/") return "10";
    return "100";
}

} // namespace

TEST_P(PluginTest, NormalScanRecordsDeletedFilesAndTheDeletedFoldersSubtree) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    ASSERT_EQ(StartAndScan(volume.image), 0) << core.Dump();

    // Names with long-name slots come back whole, while plain 8.3 names lose their first character
    // to the deletion mark and get '~' instead: DEL.TXT becomes ~EL.TXT. F82.BIN is left out, and
    // the deleted folders are not listed themselves, only their files.
    const std::vector<std::string> expected = {"/DOCS/Old notes.txt",
                                               "/DOCS/SUB/~EEP.DAT",
                                               "/Long file name.txt",
                                               "/Trash Can/First file.txt",
                                               "/Trash Can/Inner Box/Second file.txt",
                                               "/~81.BIN",
                                               "/~83.BIN",
                                               "/~EL.TXT"};
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(FoundPaths(core), sortedExpected) << core.Dump();

    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(volume.image);
    for (const FoundFile& f : core.FinishedScan()) {
        SCOPED_TRACE(f.folderPath + f.name);
        // The entry named by sector and offset is the deleted file's own.
        const uint64_t entry = f.entrySector * 512 + f.entryOffset;
        // An ASSERT, because the lines below index the image at this offset: byte 0 of the 32-byte
        // entry holds the deletion mark, bytes 28 to 31 the file size.
        ASSERT_LT(entry + 32, bytes.size());
        EXPECT_EQ(bytes[entry], 0xE5);
        EXPECT_EQ(fat::Le32(bytes.data() + entry + 28), f.size);
        // Rounded up to whole sectors: 3000 bytes give 3511 / 512 = 6.
        EXPECT_EQ(f.sectorCount, (f.size + 511) / 512);
        EXPECT_EQ(f.devicePath, volume.image);
        EXPECT_EQ(f.sourceName, "");
        EXPECT_EQ(f.attributeClass, 2u);
        EXPECT_EQ(f.modified.tm_year + 1900, 2020);
        EXPECT_EQ(f.deletionMarker, ExpectedMarker(f.folderPath));
    }
    // The long name is kept with the record; names without one came from the 8.3 entry.
    for (const FoundFile& f : core.FinishedScan())
        EXPECT_EQ(f.longName.empty(), f.name[0] == '~') << f.name;
}

TEST_P(PluginTest, FirstClusterOfADeletedFileStillHoldsItsData) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    ASSERT_EQ(StartAndScan(volume.image), 0);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(volume.image);
    const uint64_t firstData = testsupport::FirstDataSectorOf(bytes);
    for (const FoundFile& f : core.FinishedScan()) {
        if (f.name != "Long file name.txt") continue;
        const std::vector<uint8_t>& original = volume.builder.OriginalBytes("/Long file name.txt");
        // Clusters are numbered from 2 and take one sector each here, so cluster 5 lies 3 sectors
        // into the data area. With larger clusters the difference would need a factor.
        const uint64_t offset = (firstData + f.firstCluster - 2) * 512;
        ASSERT_LE(offset + 512, bytes.size());
        // Only the first cluster is compared, since its place comes straight from the record;
        // where the file's other five lie is not asked.
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + 512, bytes.begin() + offset));
        return;
    }
    FAIL() << "long-named file not found\n" << core.Dump();
}

TEST_P(PluginTest, MessagesFollowTheProtocol) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    ASSERT_EQ(StartAndScan(volume.image), 0);
    const std::vector<FileFoundCall> calls = core.FileFoundCalls();
    ASSERT_GE(calls.size(), 4u);

    EXPECT_EQ(core.ProgressPhases().at(0), "RBS");
    EXPECT_EQ(core.ProgressPhases().at(1), "SDT");
    EXPECT_EQ(calls.back().message, "finished scan");
    EXPECT_EQ(core.Count("finished scan"), 1u);
    EXPECT_EQ(core.Count("disconnected"), 0u);
    EXPECT_EQ(core.Count("No of Files"), core.FinishedScan().size());

    for (const FileFoundCall& c : calls) {
        EXPECT_TRUE(kKnownMessages.count(c.message)) << c.message;
        if (c.message == "Tob_Progress_Step_Up") {
            EXPECT_TRUE(c.isStep) << "step not recognisable";
        }
        // The announcement of a folder concerns no file, so both name slots must be empty and not
        // hold what an earlier call put there.
        if (c.message == "Progress_Message" && c.secondText == "SPD") {
            EXPECT_EQ(c.longName, "");
            EXPECT_EQ(c.sourceName, "");
        }
    }
    // Every folder walked once, the deleted ones included.
    std::vector<std::string> folders = FolderWalks(Row(), core);
    // Walk order plays no part once sorted. A row whose walks send no path yields five empty
    // strings, so there only the number of walks is checked: the root, two live folders and two
    // deleted ones.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, Row().folderWalkWithoutPath
                           ? std::vector<std::string>(5, "")
                           : (std::vector<std::string>{"/", "/DOCS/", "/DOCS/SUB/", "/Trash Can/",
                                                       "/Trash Can/Inner Box/"}));
    // Root: one step 1 per entry before the end entry, then one step 0; subfolders send none.
    std::vector<uint32_t> steps(RootEntriesBeforeEnd(Row(), volume.image), 1);
    // With three entries in the root the list would be 1, 1, 1, 0. The subfolders have entries
    // too, so a step sent from one of them makes the list longer than expected.
    steps.push_back(0);
    EXPECT_EQ(core.Steps(), steps);
    // "No of Files" counts up.
    uint32_t expect = 0;
    for (const FileFoundCall& c : calls) {
        if (c.message == "No of Files") {
            EXPECT_EQ(c.value, ++expect);
        }
    }
}

TEST_P(PluginTest, ScanDiskAndScanDriveGiveTheSameResults) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    ASSERT_EQ(StartAndScan(volume.image), 0);
    const std::vector<std::string> viaScanDrive = FoundPaths(core);
    const std::vector<std::string> messages = core.MessageNames();
    core.Clear();
    ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(volume.image.c_str()), core.FileFound()), 0);
    ASSERT_EQ(api.ScanDisk(), 0);
    api.DeInitializePlugIn();
    EXPECT_EQ(FoundPaths(core), viaScanDrive);
    // Message names are compared unsorted, so the two exports must also agree in the order of
    // their messages.
    EXPECT_EQ(core.MessageNames(), messages);
}

// What only a bundle that exports the whole interface has: the root directory's entry count.
class FullInterface : public PluginTest {};
// A suite of its own takes its rows from FullInterfaceRows(), so bundles without
// GetNumRootDirEntries() do not run the test.
INSTANTIATE_TEST_SUITE_P(Plugins, FullInterface, ::testing::ValuesIn(FullInterfaceRows()), RowName);

TEST_P(FullInterface, RootDirectoryEntryCount) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder builder(Row().fatType, Row().smallVolumeMiB, 1);
    const std::string image = builder.Build();
    ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(image.c_str()), nullptr), 0);
    // 512 / 32 = 16: the count is of entry slots, not of entries in use, as the volume is empty.
    // The start alone is enough for it, without a scan.
    EXPECT_EQ(api.GetNumRootDirEntries(), 16); // one cluster of one 512-byte sector
    api.DeInitializePlugIn();
}

TEST_P(PluginTest, EmptyVolumeStillSendsFinishedScanWithAnArray) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder builder(Row().fatType, Row().smallVolumeMiB, 1);
    const std::string image = builder.Build();
    ASSERT_EQ(StartAndScan(image), 0);
    // The whole traffic of a scan that finds nothing, in order. A root without entries sends no
    // step 1, only the closing step 0, and its walk is still announced; a row without paths
    // announces it by a second SDT.
    EXPECT_EQ(core.MessageNames(),
              (std::vector<std::string>{"Progress_Message", "Progress_Message", "Progress_Message",
                                        "Tob_Progress_Step_Up", "finished scan"}));
    EXPECT_EQ(core.ProgressPhases(),
              (std::vector<std::string>{"RBS", "SDT", Row().folderWalkWithoutPath ? "SDT" : "SPD"}));
    const FileFoundCall last = core.FileFoundCalls().back();
    EXPECT_EQ(last.value, 0u);
    // No files still means an array with a count of 0, so a receiver can rely on the pointer for
    // an empty result too.
    EXPECT_FALSE(last.arrayNull);
    EXPECT_EQ(core.Steps(), std::vector<uint32_t>{0});
}

TEST_P(PluginTest, NullCallbackStartStillReadsTheBootSector) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder builder(Row().fatType, Row().smallVolumeMiB, 1);
    const std::string image = builder.Build();
    EXPECT_EQ(api.InitialisePlugInD(const_cast<char*>(image.c_str()), nullptr), 0);
    // The scan has to run to its end with nobody to report to.
    EXPECT_EQ(api.ScanDrive(), 0);
    api.DeInitializePlugIn();
    EXPECT_TRUE(core.FileFoundCalls().empty());
}

TEST_P(PluginTest, MissingDeviceReturnsTheOpenErrorWithoutRbs) {
    const std::string missing = dir.Join("no-such-device");
    // ENOENT is the system's own open error, passed on unchanged. No image is needed, so the test
    // runs without the mkfs tools, and the failed start is not followed by DeInitializePlugIn().
    EXPECT_EQ(api.InitialisePlugInD(const_cast<char*>(missing.c_str()), core.FileFound()), ENOENT);
    EXPECT_TRUE(core.FileFoundCalls().empty());
}

// After an image start the folder paths begin with the image's name; a type records there as after a device
// start, or records nothing.
TEST_P(PluginTest, ImageStartRecordsNothingButReportsProgress) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    // The device start comes first and gives the list that an image start must match in rows that
    // record after one.
    ASSERT_EQ(StartAndScan(volume.image), 0);
    const std::vector<std::string> afterDeviceStart = FoundPaths(core);
    core.Clear();
    ASSERT_EQ(api.InitialisePlugInI(CStringA(volume.image.c_str()), core.FileFound()), 0);
    ASSERT_EQ(api.ScanDrive(), 0);
    api.DeInitializePlugIn();
    EXPECT_TRUE(core.HasFinishedScan());
    std::vector<std::string> found;
    for (const FoundFile& f : core.FinishedScan()) {
        // rfind() with position 0 tests for a prefix. Only the image name is cut off below, not
        // the slash after it: for an image v.img the folder v.img/DOCS/ leaves /DOCS/, the form a
        // device start gives.
        ASSERT_EQ(f.folderPath.rfind(volume.image + "/", 0), 0u) << f.folderPath;
        found.push_back(f.folderPath.substr(volume.image.size()) + f.name);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, Row().recordsAfterImageStart ? afterDeviceStart : std::vector<std::string>{});
    EXPECT_EQ(core.ProgressPhases().at(0), "SDT"); // no "RBS" from the image start
    if (!Row().folderWalkWithoutPath) {
        EXPECT_EQ(core.ScannedFolders().at(0), volume.image + "/");
    }
}

// Stops given from inside the scan's own callbacks, on the thread that runs the scan.
struct StopCase {
    const char* name;
    const char* folder; // stop at this folder's "SPD"
    size_t walkIndex;   // its place in the walk order (the root 0), for rows whose walks send no path
    // With the stop at the root nothing is recorded. With the stop at DOCS the root files in the
    // same directory sector still are, since a sector once begun is handled to its end.
    bool rootFilesKept; // whether root files of the sector being handled are still recorded
};

class StopFromCallback : public PluginTable<StopCase> {};

TEST_P(StopFromCallback, EndsTheScanWithTheResultsSoFar) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    const StopCase c = TableCase();
    // Declared before the scan thread and captured by reference, so it must live until the join.
    WalkAnnouncement walk(Row(), c.folder, c.walkIndex);
    core.onFileFound = [&](const FileFoundCall& call) {
        if (walk.Of(call)) api.CallPauseScan(2);
    };
    int result = -1;
    // The scan and its callbacks run on this second thread. It is joined before result is read, so
    // result needs no lock.
    std::thread scan([&] { result = StartAndScan(volume.image); });
    scan.join();
    // A stop is no error: the result is 0, and "finished scan" is sent with the files recorded up
    // to then.
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(core.HasFinishedScan()) << core.Dump();
    for (const FoundFile& f : core.FinishedScan())
        EXPECT_EQ(f.folderPath, "/") << "a folder walked after the stop: " << f.folderPath << f.name;
    EXPECT_EQ(core.FinishedScan().empty(), !c.rootFilesKept) << core.Dump();
    // A continue after the end changes nothing.
    EXPECT_EQ(api.CallPauseScan(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Plugins, StopFromCallback,
                         OnEveryRow(std::vector<StopCase>{{"AtRoot", "/", 0, false},
                                                          {"AtSubfolder", "/DOCS/", 1, true}}),
                         RowCaseName<StopCase>);

TEST_P(PluginTest, StopFromAnotherThreadWhileTheScanWaitsInACallback) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    std::mutex m;
    std::condition_variable cv;
    // The scan thread sets reached, the test thread sets released, both under m. The scan halts in
    // the DOCS callback, the test sees reached, gives the stop and sets released, and the scan
    // goes on. Since the waits test these flags, a notify sent before the other side waits is not
    // lost.
    bool reached = false, released = false;
    // Must name a folder the scan walks, as the test thread waits for its announcement.
    WalkAnnouncement docs(Row(), "/DOCS/", 1);
    core.onFileFound = [&](const FileFoundCall& call) {
        if (!docs.Of(call)) return;
        std::unique_lock<std::mutex> hold(m);
        reached = true;
        cv.notify_all();
        cv.wait(hold, [&] { return released; });
    };
    int result = -1;
    std::thread scan([&] { result = StartAndScan(volume.image); });
    {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return reached; });
    }
    // released is still false, so the stop is in place before the scan can leave its callback. m
    // is not held during the call.
    EXPECT_EQ(api.CallPauseScan(2), 0); // from this thread, while the scan blocks in its callback
    {
        std::lock_guard<std::mutex> hold(m);
        released = true;
    }
    cv.notify_all();
    scan.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(core.HasFinishedScan());
    for (const FoundFile& f : core.FinishedScan())
        EXPECT_EQ(f.folderPath, "/");
}

TEST_P(PluginTest, StopGivenBetweenStartAndScanStillStops) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(volume.image.c_str()), core.FileFound()), 0);
    // The start resets the stop word and ScanDrive() does not: a reset at the beginning of the
    // scan would lose a stop given here.
    api.CallPauseScan(2);
    EXPECT_EQ(api.ScanDrive(), 0);
    api.DeInitializePlugIn();
    EXPECT_TRUE(core.HasFinishedScan());
    EXPECT_TRUE(core.FinishedScan().empty());
    // The next start resets the word.
    core.Clear();
    EXPECT_EQ(StartAndScan(volume.image), 0);
    EXPECT_EQ(core.FinishedScan().size(), 8u);
}

TEST_P(PluginTest, DeviceGoneMidScanReportsDisconnectedAndNoResults) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(volume.image.c_str()), core.FileFound()), 0);
    // Set after the start, so the boot sector has been read normally and the scan's own reads are
    // counted. It is removed right after the scan, before DeInitializePlugIn() and the checks, so
    // that it cannot reach later tests.
    setenv("QUENLO_FAULT_READ", "6@2+", 1); // the root sector reads, everything after it is gone
    const int result = api.ScanDrive();
    unsetenv("QUENLO_FAULT_READ");
    api.DeInitializePlugIn();
    EXPECT_EQ(result, 6) << core.Dump();
    EXPECT_EQ(core.Count("disconnected"), 1u);
    // With the device gone, the files found so far are not handed over; "disconnected" takes the
    // place of "finished scan".
    EXPECT_FALSE(core.HasFinishedScan());
}

TEST_P(PluginTest, ReadsThatKeepFailingGive3AndHandOverWhatWasFound) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    SampleVolume volume(Row());
    ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(volume.image.c_str()), core.FileFound()), 0);
    // Only the error code differs from the test before: after 5 the scan still ends with "finished
    // scan", after 6 with "disconnected".
    setenv("QUENLO_FAULT_READ", "5@2+", 1); // EIO on a present device
    const int result = api.ScanDrive();
    unsetenv("QUENLO_FAULT_READ");
    api.DeInitializePlugIn();
    // The root's unreadable sector: 3, or the read's own code where the type answers it.
    EXPECT_EQ(result, Row().answersFolderReadCode ? 5 : 3) << core.Dump();
    EXPECT_EQ(core.Count("disconnected"), 0u);
    EXPECT_TRUE(core.HasFinishedScan());
}

TEST_P(PluginTest, LargeSectorVolumeThenSmallSectorVolumesInOneLoad) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    // The FAT type follows from the cluster count, and sectors of 4096 bytes give fewer clusters
    // for the same volume size, hence a size of its own in the row.
    FatImageBuilder big(Row().fatType, Row().largeSectorVolumeMiB, 1);
    big.SetBytesPerSector(4096);
    big.AddFile("/Big sector file.bin", 9000);
    big.Delete("/Big sector file.bin");
    const std::string bigImage = big.Build();
    SampleVolume small(Row());

    ASSERT_EQ(StartAndScan(bigImage), 0) << core.Dump();
    ASSERT_EQ(core.FinishedScan().size(), 1u) << core.Dump();
    EXPECT_EQ(core.FinishedScan()[0].name, "Big sector file.bin");
    EXPECT_EQ(core.FinishedScan()[0].sectorCount, 3u); // 9000 bytes in 4096-byte sectors

    // The first round goes from 4096-byte to 512-byte sectors, the second from 512 to 512. A
    // sector size left over from the big volume would put the small volume's entries in the wrong
    // place.
    for (int round = 0; round < 2; ++round) {
        core.Clear();
        ASSERT_EQ(StartAndScan(small.image), 0) << core.Dump();
        EXPECT_EQ(core.FinishedScan().size(), 8u) << core.Dump();
    }
}

// Names as their writer had them: mtools stores "notes.txt" and "tmp" as 8.3 entries with the lower-case
// bits and no slots, "Café.jpg" with slots; the names come back in that case and in UTF-8.
TEST_P(PluginTest, FoundNamesKeepTheirCaseAndAreUtf8) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder builder(Row().fatType, Row().smallVolumeMiB, 1);
    builder.AddFile("/notes.txt", 300);
    builder.AddFile("/Caf\xC3\xA9.jpg", 2000);
    builder.AddFolder("/tmp");
    builder.AddFile("/tmp/draft.txt", 400);
    builder.AddFile("/tmp/KEEP.TXT", 50);
    builder.AddFolder("/old");
    builder.AddFile("/old/\xE4\xB8\xAD\xE6\x96\x87.txt", 60);
    for (const char* path : {"/notes.txt", "/Caf\xC3\xA9.jpg", "/tmp/draft.txt"})
        builder.Delete(path);
    // The folder old has an 8.3 name without slots and becomes ~ld, while the file inside has
    // slots and keeps its whole name.
    builder.DeleteTree("/old");
    ASSERT_EQ(StartAndScan(builder.Build()), 0) << core.Dump();

    // This list has to be written in byte order, as it is not sorted here: C comes before t, and t
    // before ~. KEEP.TXT in tmp is live and therefore absent.
    EXPECT_EQ(FoundPaths(core), (std::vector<std::string>{"/Caf\xC3\xA9.jpg", "/tmp/~raft.txt",
                                                          "/~ld/\xE4\xB8\xAD\xE6\x96\x87.txt", "/~otes.txt"}))
        << core.Dump();
    for (const FoundFile& f : core.FinishedScan()) {
        SCOPED_TRACE(f.folderPath + f.name);
        EXPECT_NO_THROW(testsupport::Utf8ToUtf16(f.folderPath + f.name)) << "not valid UTF-8";
        // With slots the record's long name equals the name; without them it must be empty, not a
        // copy of the 8.3 name.
        const bool hasSlots = f.name == "Caf\xC3\xA9.jpg" || f.folderPath == "/~ld/";
        EXPECT_EQ(f.longName, hasSlots ? f.name : "");
    }
    std::vector<std::string> folders = FolderWalks(Row(), core);
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, Row().folderWalkWithoutPath ? std::vector<std::string>(3, "")
                                                   : (std::vector<std::string>{"/", "/tmp/", "/~ld/"}));
}
