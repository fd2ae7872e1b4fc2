// The volumes page on scripted lists: which file systems the table and the outline let the user go on
// with, what leaving hands the data handler, the detail panel's sizes, a busy listing and the groups,
// the models under QAbstractItemModelTester.
#include "ByteFormat.h"
#include "MainWindowFixture.h"
#include "QLDataHandler.h"
#include "QLDriveNode.h"
#include "QLScanController.h"
#include "QLVolumesHandler.h"
#include "VolumeTableModel.h"

#include <QAbstractItemModelTester>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeView>

namespace {

using ql::QLVolumesHandler;

// Tests script volumes and disks into core first and then enter or refresh the page, since the
// page takes its lists from there. The accessors ask window and the shared state afresh on each
// call, so no test holds a stale pointer.
class VolumesPage : public apptest::MainWindowFixture {
protected:
    QLVolumesHandler* page() const { return window->volumesPage(); }
    ql::QLDataHandler& handler() const { return *ql::AppState::shared().dataHandlrObj(); }
    const QLVolumesHandler::Details& details() const { return page()->details(); }
    ql::DriveOutlineModel* outline() const { return page()->outlineModel(); }

    // The group index is the parent and row counts within that group: node(0, 1) is the second
    // logical drive, node(1, 0) the first physical one.
    QModelIndex node(int group, int row) const {
        return outline()->index(row, 0, outline()->groupIndex(group));
    }
    // Moving the view's current index sets off the page's selection handling. Qt reports no change
    // when the index is already current, so a test has to select something else first.
    void selectNode(int group, int row) const { page()->driveOutline()->setCurrentIndex(node(group, row)); }
    // The order is a contract with the tests: 0 ready, 1 name, 2 type, 3 serial, 4 sectors per
    // block, 5 bytes per block, then 6 to 8 free blocks, available space and capacity. Callers
    // compare the first six or expect nine dashes, so a new field shifts both.
    QStringList values() const {
        const QLVolumesHandler::Details& d = details();
        QStringList shown;
        for (QLabel* field : {d.ready, d.name, d.type, d.serial, d.sectorsPerBlock, d.bytesPerBlock,
                              d.freeBlocks, d.availableSpace, d.capacity})
            shown << field->text();
        return shown;
    }
};

// One row of the table of expectations below. Table and outline have separate Next flags because
// they differ for HFS, which the table refuses and the outline accepts with the deep scan.
struct FileSystemCase {
    const char* fileSystem;
    bool tableNext;   // Next enabled when selected in the table
    bool quick, deep; // the outline's cells
    // Compared with the button group's checked id, where 1 is the quick cell and 2 the deep one.
    int selected;     // the outline's selected cell (0: as it was)
    bool outlineNext;
};

class VolumesPageByFileSystem : public VolumesPage, public testing::WithParamInterface<FileSystemCase> {};

// Takes one volume through both views of the same window. In either view the ready label has to
// agree with the Next button, so both are checked against the same flag.
TEST_P(VolumesPageByFileSystem, TheTableAndTheOutlineOfferWhatAScanReads) {
    const FileSystemCase& c = GetParam();
    core.addVolume("/media/tester/VOLUME", c.fileSystem, "/dev/sdz1");

    // The volume has to be in core before this call, which lists it and selects its row.
    window->scanController()->handlingOverToScan();
    EXPECT_EQ(page()->volumeTable()->currentIndex().row(), 0) << "a forward entry selects row 0";
    EXPECT_EQ(details().type->text(), QString::fromLatin1(c.fileSystem));
    EXPECT_EQ(page()->nextButton()->isEnabled(), c.tableNext);
    EXPECT_EQ(details().ready->text(), c.tableNext ? QStringLiteral("Ready") : QStringLiteral("Not Ready"));

    window->scanController()->handlingOverToAdvScan();
    EXPECT_EQ(page()->currentTab(), QLVolumesHandler::DriveOutlineTab);
    // Deep is checked first, so that a selection of the quick cell shows.
    page()->deepCell()->setChecked(true);
    // The forward entry has left the group selected, so going to its first child is a real change
    // and runs the selection handling.
    selectNode(ql::DriveOutlineModel::LogicalDrives, 0);
    EXPECT_EQ(page()->quickCell()->isEnabled(), c.quick);
    EXPECT_EQ(page()->deepCell()->isEnabled(), c.deep);
    // With selected at 0 the check falls back to the deep cell, which was checked before the
    // selection. For NTFS it therefore stays checked although the cell is disabled.
    EXPECT_EQ(page()->quickOrDeepScanMatrix()->checkedId(),
              c.selected ? c.selected : int(QLVolumesHandler::DeepCell));
    EXPECT_EQ(page()->nextButton()->isEnabled(), c.outlineNext);
    EXPECT_EQ(details().ready->text(), c.outlineNext ? QStringLiteral("Ready") : QStringLiteral("Not Ready"));
}

INSTANTIATE_TEST_SUITE_P(VolumesPage, VolumesPageByFileSystem,
                         testing::Values(FileSystemCase{"FAT32", true, true, true, 1, true},
                                         FileSystemCase{"FAT12", true, true, true, 1, true},
                                         FileSystemCase{"HFS", false, false, true, 2, true},
                                         FileSystemCase{"HFS+", false, false, true, 2, true},
                                         FileSystemCase{"NTFS", false, false, false, 0, false}),
                         [](const auto& info) {
                             // GoogleTest takes letters, digits and underscores in a parameter
                             // name and wants each name once. "HFS+" becomes "HFSP", which is
                             // valid and still differs from "HFS".
                             std::string name = info.param.fileSystem;
                             for (char& ch : name)
                                 if (ch == '+') ch = 'P';
                             return name;
                         });

// Leaves the page four times by calling switchOut directly, so the wizard never steps on and the
// page stays open for the next selection. The handler keeps its values between departures, which
// is why successive selections differ in path, scan type or both.
TEST_F(VolumesPage, LeavingHandsTheSelectionAndTheScanTypeToTheDataHandler) {
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    core.addVolume("/media/tester/Mac", "HFS+", "/dev/sdy2", false);
    core.addDisk("disk8388624", "MBR", 3906250, "USB Card Reader");
    core.addDisk("disk8388640", "GPT", 1000000, "Other Disk");
    ql::AppState& state = ql::AppState::shared();

    window->scanController()->handlingOverToScan();
    page()->volumeTable()->selectRow(0);
    // Any status but idle will do here: the idle status expected below can then come only from
    // switchOut. The later resets serve the same end.
    state.setApplicationStatusTo(ql::StatusDisconnected);
    EXPECT_TRUE(page()->switchOut(true));
    EXPECT_EQ(handler().selectedVoumePath(), "/media/tester/CARD");
    EXPECT_EQ(handler().driveType(), "FAT32");
    EXPECT_EQ(handler().typeOfScan(), ql::ScanNormal);
    EXPECT_EQ(state.applicationStatus(), ql::StatusIdle);

    window->scanController()->handlingOverToAdvScan();
    selectNode(ql::DriveOutlineModel::LogicalDrives, 0);
    // Comes after the selection because selecting a FAT32 volume checks the quick cell again,
    // which would undo an earlier choice.
    page()->deepCell()->click();
    state.setApplicationStatusTo(ql::StatusDisconnected);
    EXPECT_TRUE(page()->switchOut(true));
    EXPECT_EQ(handler().typeOfScan(), ql::ScanDeep);
    EXPECT_EQ(handler().selectedVoumePath(), "/media/tester/CARD");
    EXPECT_EQ(state.applicationStatus(), ql::StatusIdle);

    selectNode(ql::DriveOutlineModel::LogicalDrives, 1);
    EXPECT_TRUE(page()->deepCell()->isChecked()) << "an HFS volume preselects the deep scan";
    EXPECT_TRUE(page()->switchOut(true));
    EXPECT_EQ(handler().typeOfScan(), ql::ScanDeep);
    EXPECT_EQ(handler().driveType(), "HFS+");

    // Row 1 exists in both groups and differs in each: HFS+ among the volumes, GPT among the
    // disks, with MBR at row 0. A mix-up of group or row shows in the values below.
    selectNode(ql::DriveOutlineModel::PhysicalDrives, 1);
    // setChecked works on a disabled button, where click() would do nothing, and a disk does
    // disable the quick cell. The scan type must come out as physical regardless of the checked
    // cell.
    page()->quickCell()->setChecked(true); // whatever the choice shows
    state.setApplicationStatusTo(ql::StatusDisconnected);
    EXPECT_TRUE(page()->switchOut(true));
    EXPECT_EQ(handler().typeOfScan(), ql::ScanPhysical);
    EXPECT_EQ(handler().selectedDriveModel(), "Other Disk");
    // A disk has no mount path, so its node name travels in the path field and its model in a
    // field of its own.
    EXPECT_EQ(handler().selectedVoumePath(), "disk8388640");
    EXPECT_EQ(handler().driveType(), "GPT") << "the disk's scheme, from the row of the selected index";
    EXPECT_EQ(state.applicationStatus(), ql::StatusIdle);
}

TEST_F(VolumesPage, ADiskShowsItsCapacityInTheSectorsRowAndLetsTheUserGoOnWithTheDeepScan) {
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    core.addDisk("disk8388624", "MBR", 3906250, "USB Card Reader");
    core.addDisk("disk8388640", "GPT", UINT32_MAX, "Big Disk");
    window->scanController()->handlingOverToAdvScan();
    selectNode(ql::DriveOutlineModel::PhysicalDrives, 0);
    // The capacity sits in slot 4, the sectors-per-block field: 3906250 blocks of 512 bytes are
    // 2000000000 bytes, and divided by 1073741824 that gives 1.86. Slot 3, the serial, stays a
    // dash.
    EXPECT_EQ(values().mid(0, 6), (QStringList{"Ready", "USB Card Reader", "MBR", "-", "1.86 GB", "512"}));
    EXPECT_EQ(details().sectorOrCapacityLabel->text(), QStringLiteral("Capacity:"));
    for (QLabel* hidden : {details().freeBlocks, details().availableSpace, details().capacity,
                           details().freeBlocksLabel, details().availableSpaceLabel, details().capacityLabel})
        EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(page()->quickCell()->isEnabled());
    EXPECT_TRUE(page()->deepCell()->isEnabled());
    EXPECT_TRUE(page()->deepCell()->isChecked());
    EXPECT_TRUE(page()->nextButton()->isEnabled());

    // A block count past 2^31 is no negative size.
    selectNode(ql::DriveOutlineModel::PhysicalDrives, 1);
    // 4294967295 blocks of 512 bytes fall 512 bytes short of 2048 GB and round up to it. Read as a
    // signed 32-bit number the count would be -1.
    EXPECT_EQ(details().sectorsPerBlock->text(), QStringLiteral("2048.00 GB"));

    // Back to a volume: the rows and the label come back.
    selectNode(ql::DriveOutlineModel::LogicalDrives, 0);
    EXPECT_EQ(details().sectorOrCapacityLabel->text(), QStringLiteral("Sectors per block:"));
    // isVisible is true only when all parents are shown too, so this also proves that the hidden
    // rows above were hidden one by one and not through an unshown window.
    EXPECT_TRUE(details().capacityLabel->isVisible());
    EXPECT_EQ(details().sectorsPerBlock->text(), QStringLiteral("8"));
}

TEST_F(VolumesPage, AGroupBlanksTheDetailsAndDisablesBothCellsAndNext) {
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    core.addDisk("disk8388624", "MBR", 3906250, "USB Card Reader");
    window->scanController()->handlingOverToAdvScan();
    EXPECT_EQ(page()->driveOutline()->currentIndex(),
              outline()->groupIndex(ql::DriveOutlineModel::LogicalDrives))
        << "a forward entry selects the first group";
    // Selecting a disk first gives the group something to clear: filled fields, the "Capacity:"
    // label, an enabled deep cell and an enabled Next.
    selectNode(ql::DriveOutlineModel::PhysicalDrives, 0);
    page()->driveOutline()->setCurrentIndex(outline()->groupIndex(ql::DriveOutlineModel::PhysicalDrives));
    // The nine dashes include the ready field, so a group reads neither "Ready" nor "Not Ready".
    EXPECT_EQ(values(), QStringList(9, QStringLiteral("-")));
    EXPECT_EQ(details().sectorOrCapacityLabel->text(), QStringLiteral("Sectors per block:"));
    EXPECT_FALSE(page()->quickCell()->isEnabled());
    EXPECT_FALSE(page()->deepCell()->isEnabled());
    EXPECT_FALSE(page()->nextButton()->isEnabled());
}

TEST_F(VolumesPage, ABusyListingShowsNothingAndKeepsNextDisabledUntilARefresh) {
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    core.addDisk("disk8388624", "MBR", 3906250, "USB Card Reader");
    // Has to be set before the entry. Core still holds a volume and a disk, so the empty lists
    // below come from the busy answer and not from a lack of drives.
    core.listBusy = true;
    window->scanController()->handlingOverToScan();
    EXPECT_EQ(page()->volumeModel()->rowCount(), 0);
    EXPECT_EQ(values(), QStringList(9, QStringLiteral("-")));
    EXPECT_FALSE(page()->nextButton()->isEnabled());
    window->scanController()->handlingOverToAdvScan();
    EXPECT_EQ(outline()->rowCount(outline()->groupIndex(ql::DriveOutlineModel::LogicalDrives)), 0);
    EXPECT_EQ(outline()->rowCount(outline()->groupIndex(ql::DriveOutlineModel::PhysicalDrives)), 0);
    EXPECT_FALSE(page()->nextButton()->isEnabled());

    core.listBusy = false;
    window->scanController()->handlingOverToScan();
    page()->refreshButton()->click();
    EXPECT_EQ(page()->volumeModel()->rowCount(), 1);
    // The row count alone would not show that the selection was handled; Next does, as it depends
    // on the selected volume's file system.
    EXPECT_TRUE(page()->nextButton()->isEnabled());
}

// Row 0 is already current at the second entry, so Qt signals no change. The page has to run its
// handling itself, or the details and Next would still describe the FAT32 volume.
TEST_F(VolumesPage, EveryForwardEntryRunsTheSelectionHandlingOfRowZeroAgain) {
    _driveInfo& first = core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    window->scanController()->handlingOverToScan();
    // Next must start out enabled, or finding it disabled at the end would prove nothing.
    ASSERT_TRUE(page()->nextButton()->isEnabled());
    // The same row is selected again, now holding a volume no scan reads.
    first.m_pszFileSystem = core.keep("NTFS");
    window->scanController()->handlingOverToScan();
    EXPECT_EQ(details().type->text(), QStringLiteral("NTFS"));
    EXPECT_FALSE(page()->nextButton()->isEnabled());
}

TEST_F(VolumesPage, ABackwardEntryKeepsTheSelectedRow) {
    core.addVolume("/media/tester/A", "FAT32", "/dev/sdz1");
    core.addVolume("/media/tester/B", "FAT16", "/dev/sdy1");
    window->scanController()->handlingOverToScan();
    // Row 1 is picked because a forward entry selects row 0: a backward entry that did the same
    // would show up as volume "A".
    page()->volumeTable()->selectRow(1);
    window->scanController()->goNext();
    window->scanController()->goBack();
    EXPECT_EQ(page()->volumeTable()->currentIndex().row(), 1);
    EXPECT_EQ(details().name->text(), QStringLiteral("B"));
    EXPECT_TRUE(page()->nextButton()->isEnabled());
}

TEST_F(VolumesPage, TwoCardsOfOneNameShowTheirMountPathsAsToolTipsAndADiskItsModelAndNode) {
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    core.addVolume("/media/guest/CARD", "FAT32", "/dev/sdy1");
    // The record is changed through the returned reference before the first entry, so the outline
    // never lists this disk with its model.
    core.addDisk("disk8388624", "MBR", 3906250, "USB Card Reader").m_pszModel = nullptr;
    window->scanController()->handlingOverToAdvScan();
    ql::VolumeTableModel* table = page()->volumeModel();
    window->scanController()->handlingOverToScan();
    ASSERT_EQ(table->rowCount(), 2);
    // Fetched after the entry, since a model index is good only until the model next changes.
    const QModelIndex a = table->index(0, ql::VolumeTableModel::VolumeColumn);
    const QModelIndex b = table->index(1, ql::VolumeTableModel::VolumeColumn);
    EXPECT_EQ(a.data().toString(), QStringLiteral("CARD"));
    EXPECT_EQ(b.data().toString(), QStringLiteral("CARD"));
    EXPECT_EQ(a.data(Qt::ToolTipRole).toString(), QStringLiteral("/media/tester/CARD"));
    EXPECT_EQ(b.data(Qt::ToolTipRole).toString(), QStringLiteral("/media/guest/CARD"));
    EXPECT_FALSE(
        table->index(0, ql::VolumeTableModel::VolumeColumn).data(Qt::DecorationRole).value<QIcon>().isNull());

    window->scanController()->handlingOverToAdvScan();
    EXPECT_EQ(node(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("/media/guest/CARD"));
    EXPECT_EQ(node(1, 0).data().toString(), QStringLiteral("disk8388624")) << "no model, no known node";
    EXPECT_EQ(outline()->groupIndex(0).data().toString(), QStringLiteral("Logical Drives"));
    EXPECT_EQ(outline()->groupIndex(1).data().toString(), QStringLiteral("Physical Drives"));
}

TEST_F(VolumesPage, BothModelsPassTheModelTesterThroughEntriesAndRefreshes) {
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    core.addDisk("disk8388624", "MBR", 3906250, "USB Card Reader");
    // The testers listen to the models' signals, so they are attached before the first entry. In
    // Fatal mode a broken model rule ends the whole test program instead of failing one
    // expectation.
    QAbstractItemModelTester tableTester(page()->volumeModel(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester outlineTester(outline(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    window->scanController()->handlingOverToScan();
    core.addVolume("/media/tester/OTHER", "FAT16", "/dev/sdy1");
    page()->refreshButton()->click();
    EXPECT_EQ(page()->volumeModel()->rowCount(), 2);
    window->scanController()->handlingOverToAdvScan();
    // Refreshing while busy takes the drives out of a filled outline, so the testers also see rows
    // removed.
    core.listBusy = true;
    page()->refreshButton()->click();
    EXPECT_EQ(outline()->rowCount(), ql::DriveOutlineModel::kGroups) << "the two groups stay";
}

struct SizeCase {
    uint64_t bytes;
    const char* text;
};

// The unit is chosen from the byte count before rounding. 1048575 is below 1048576 and stays in
// KB, where 1023.999 prints as "1024.00". Below 1024 the count is printed whole, and GB is the
// largest unit, even for UINT64_MAX.
TEST(ByteFormat, EachUnitFromItsFirstByteCountWithTheQuotientInSinglePrecision) {
    const SizeCase cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {3906250ull * 512, "1.86 GB"},
        {uint64_t(UINT32_MAX) * 512, "2048.00 GB"},
        {UINT64_MAX, "17179869184.00 GB"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(ql::convertToByteFormat(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

} // namespace
