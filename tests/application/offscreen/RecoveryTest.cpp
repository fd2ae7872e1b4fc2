// The recovery of one found file: the core function and its exact arguments for each scan type, what
// each result means for the saved flag and the status, the preview copy, the file-system codes, and the
// volume path's link rule.
#include "HandlerFixture.h"
#include "TempDir.h"

#include <filesystem>
#include <unistd.h>

namespace {

using apptest::HandlerFixture;
using testsupport::TempDir;

// Drives the data handler against a scripted core and compares the call lines the core records
// with literal text. Route prepares a save folder and one mounted card, and Result reuses that
// setup to loop over scan types and result codes. The later tests cover the file-system codes and
// the path handed to a scan or a pause. The row built here gives its fields distinct values, so a
// swapped or shortened argument shows up in the recorded line.
ql::FoundFileRow sampleRow() {
    ql::FoundFileRow row;
    row.name = "IMG.JPG";
    row.folder = "/DCIM/";
    row.firstCluster = (5ull << 32) | 0x12345; // both halves
    row.sectorCount = 9;
    // Equals 4294969344, which is above 32 bits; cut to 32 bits it would read 2048 in the recorded
    // call.
    row.startSector = 0x100000800ull;
    row.size = 4321;
    return row;
}

struct RouteCase {
    const char* label;
    int type;
    const char* selected;
    const char* call; // %s stands for the save folder
};

// The first two routes pass the cluster as low half 74565 (0x12345) and high half 5, keep the DCIM
// folder in the target path and send 3, the code of FAT32. The last two pass the start sector
// 4294969344 instead and write straight into the save folder.
const RouteCase kRoutes[] = {
    {"Normal", ql::ScanNormal, "/media/tester/CARD",
     "QL_RecoverDeletedFiles 74565 5 %s/DCIM/IMG.JPG 9 3 /media/tester/CARD (null) 4321"},
    {"Quick", ql::ScanQuick, "/media/tester/CARD",
     "QL_RecoverDeletedFiles 74565 5 %s/DCIM/IMG.JPG 9 3 /media/tester/CARD (null) 4321"},
    {"Deep", ql::ScanDeep, "/media/tester/CARD",
     "QL_RecoverFileFromSector /media/tester/CARD %s/IMG.JPG 0 0 4294969344 0 4321"},
    {"WholeDisk", ql::ScanPhysical, "disk8388624",
     "QL_RecoverDeletedPhysicalFiles /dev/disk8388624 1 8388624 512 %s/IMG.JPG 0 0 4294969344 0 4321"},
};

class Route : public HandlerFixture, public testing::WithParamInterface<RouteCase> {
protected:
    // The order matters: the base creates the handler and the core, the volume has to be known to
    // the core before the refresh reads the list, and index 0 means that volume only after the
    // refresh.
    void SetUp() override {
        HandlerFixture::SetUp();
        handler->setSavingLocationPath(save.Path());
        core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
        ASSERT_TRUE(handler->getRefreshedVolumeLists());
        handler->setDriveTypeForIndex(0);
    }
    // Fills in the save folder, which differs from run to run. The text must contain %s, otherwise
    // replace throws std::out_of_range.
    std::string expected(const char* call) const {
        std::string line = call;
        line.replace(line.find("%s"), 2, save.Path());
        return line;
    }
    TempDir save;
};

TEST_P(Route, TheWrapperAndItsArguments) {
    const RouteCase& c = GetParam();
    handler->setTypeOfScanTo(c.type);
    handler->setTheSelectedVolume(c.selected);
    const ql::RecoveryOutcome outcome = handler->saveTheFileInLocationWithData(sampleRow());
    // back() on an empty vector is undefined, so this has to stop the test.
    ASSERT_FALSE(core.calls().empty());
    EXPECT_EQ(core.calls().back(), expected(c.call));
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(ql::AppState::shared().isFileSaved());
    EXPECT_EQ(testsupport::ReadFileBytes(outcome.path).size(), core.recoverContent.size());
}

INSTANTIATE_TEST_SUITE_P(Recovery, Route, testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.label); });

struct ResultCase {
    int result;
    bool saved;
    bool gone;
};

// Code 0 is the only success. Codes 2, 6, 9 and 1006 also move the status to disconnected, while
// 101 is a plain failure that leaves the status alone.
const ResultCase kResults[] = {
    {0, true, false}, {2, false, true},    {6, false, true},
    {9, false, true}, {1006, false, true}, {101, false, false},
};

// Derives from Route for its SetUp only. The tests run with TEST_F, so there is no GetParam here
// and the routes are looped over by hand.
class Result : public Route {};

TEST_F(Result, EachResultOnTheSavedFlagAndTheStatusForEveryScanType) {
    for (const RouteCase& route : kRoutes) {
        for (const ResultCase& r : kResults) {
            SCOPED_TRACE(std::string(route.label) + " result " + std::to_string(r.result));
            // The application state is shared, and a pass with code 2 leaves it disconnected, so
            // each pass has to start from the saving status again.
            ql::AppState::shared().setApplicationStatusTo(ql::StatusSaving);
            // Starts as the opposite of the expected value, so a recovery that never wrote the
            // flag would fail the check below.
            ql::AppState::shared().setFileSavedOrNot(!r.saved);
            core.recoverResult = r.result;
            handler->setTypeOfScanTo(route.type);
            handler->setTheSelectedVolume(route.selected);
            const ql::RecoveryOutcome outcome = handler->saveTheFileInLocationWithData(sampleRow());
            EXPECT_EQ(outcome.code, r.result);
            EXPECT_EQ(outcome.saved, r.saved);
            EXPECT_EQ(ql::AppState::shared().isFileSaved(), r.saved);
            EXPECT_EQ(ql::AppState::shared().applicationStatus(),
                      r.gone ? ql::StatusDisconnected : ql::StatusSaving);
            EXPECT_EQ(std::filesystem::exists(outcome.path), r.saved)
                << "a failed recovery leaves no empty reservation";

            // A preview never touches the status.
            ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
            handler->saveTheFileInTempLocationWithData(nullptr);
            const ql::FoundFileRow row = sampleRow();
            const std::optional<std::string> preview = handler->saveTheFileInTempLocationWithData(&row);
            // The scripted result is still in force here: a preview path is expected even for
            // codes such as 2 or 101, and neither the flag nor the status may differ afterwards.
            ASSERT_TRUE(preview.has_value());
            EXPECT_EQ(ql::AppState::shared().isFileSaved(), r.saved);
            EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
            handler->saveTheFileInTempLocationWithData(nullptr);
        }
    }
}

TEST_F(Result, AScanTypeOutsideTheFourRecoversNothing) {
    handler->setTypeOfScanTo(7);
    // The flag starts true, so the test shows that an unknown scan type clears it and does not
    // merely leave it false.
    ql::AppState::shared().setFileSavedOrNot(true);
    const size_t before = core.calls().size();
    const ql::RecoveryOutcome outcome = handler->saveTheFileInLocationWithData(sampleRow());
    EXPECT_FALSE(outcome.saved);
    EXPECT_FALSE(ql::AppState::shared().isFileSaved());
    EXPECT_EQ(core.calls().size(), before);
}

TEST(FileSystemCode, OfTheDriveType) {
    // The match is exact and case-sensitive: FAT32 gives 3 but fat32 gives 0. Zero is the answer
    // for any other name in the table, NTFS and the empty one included, and both HFS names share
    // 5.
    const std::pair<const char*, int> codes[] = {{"FAT12", 1}, {"FAT16", 2}, {"FAT32", 3}, {"HFS", 5},
                                                 {"HFS+", 5},  {"NTFS", 0},  {"fat32", 0}, {"", 0}};
    for (const auto& [type, code] : codes)
        EXPECT_EQ(ql::QLDataHandler::fileSystemCodeOf(type), code) << type;
}

using LinkRule = HandlerFixture;

TEST_F(LinkRule, OnlyASelectedLinkIsResolvedAndAWholeDiskNameNever) {
    TempDir dir;
    std::filesystem::create_directories(dir.Join("cards/CARD"));
    std::filesystem::create_symlink("cards/CARD", dir.Join("card-link")); // relative to the link's folder
    // The working folder belongs to the whole process, so it is kept for the last line. With it at
    // "/", a relative link resolved against the working folder would give /cards/CARD and fail the
    // first check, while the link's own folder gives the right target.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path("/");

    handler->setTypeOfScanTo(ql::ScanQuick);
    handler->setTheSelectedVolume(dir.Join("card-link"));
    handler->performScan(controls());
    EXPECT_EQ(core.calls().back(),
              "QuickScan " + std::filesystem::canonical(dir.Join("cards/CARD")).string());
    handler->pauseOrResumeOnValue(1);
    EXPECT_EQ(core.calls().back(), "QL_PauseEvent " + dir.Join("card-link") + " 1") << "pause: as selected";

    // A path that is not itself a link is expected exactly as selected. The comparison uses the
    // joined path, not the canonical one, so links higher up in the path must not be resolved
    // either.
    handler->setTheSelectedVolume(dir.Join("cards/CARD"));
    handler->performScan(controls());
    EXPECT_EQ(core.calls().back(), "QuickScan " + dir.Join("cards/CARD"));

    // A link named like the disk in the working folder is never followed.
    std::filesystem::current_path(dir.Path());
    std::filesystem::create_symlink("cards", dir.Join("disk8388624"));
    core.addDisk("disk8388624", "MBR", 64, "Card");
    ASSERT_TRUE(handler->getAllDriveLists());
    handler->setSelectedIndex(0);
    handler->setTypeOfScanTo(ql::ScanPhysical);
    handler->setTheSelectedVolume("disk8388624");
    handler->performScan(controls());
    // The number is the one in the disk's name, and 64 and MBR come from addDisk above; following
    // the link would have put a folder path in their place.
    EXPECT_EQ(core.calls().back(), "PhysicalSectorScan 8388624 512 64 MBR 0");
    handler->pauseOrResumeOnValue(0);
    EXPECT_EQ(core.calls().back(), "QL_PausePhysicalEvent 0");
    std::filesystem::current_path(cwd);
}

} // namespace
