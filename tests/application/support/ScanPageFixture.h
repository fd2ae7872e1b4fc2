// The results page in a shown main window on the scripted core: a card volume and a card reader listed,
// the save folder a temporary folder; helpers to select a scan, enter the page, wait for its alerts and
// tick files in its list.
#pragma once

#include "FoundFilesModel.h"
#include "MainWindowFixture.h"
#include "QLDataHandler.h"
#include "QLScanner.h"
#include "TempDir.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace apptest {

inline constexpr char kCard[] = "/media/tester/CARD";
inline const std::string kDisk = "disk" + std::to_string((8ull << 20) + 16);

class ScanPageFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        core.addVolume(kCard, "FAT32", "/dev/sdz1");
        core.addDisk(kDisk, "MBR", 3906250, "USB Card Reader");
        handler().getRefreshedVolumeLists();
        handler().getAllDriveLists();
        handler().setSavingLocationPath(saves.Path());
    }
    void TearDown() override {
        core.releaseScans();
        core.releaseRecoveries();
        QTRY_VERIFY_WITH_TIMEOUT(ql::AppState::shared().applicationStatus() != ql::StatusScanning &&
                                     ql::AppState::shared().applicationStatus() != ql::StatusSaving,
                                 30000);
        MainWindowFixture::TearDown();
    }

    ql::QLScanner* page() const { return window->scannerPage(); }
    ql::QLDataHandler& handler() const { return *ql::AppState::shared().dataHandlrObj(); }

    void select(int type) {
        if (type == ql::ScanPhysical) {
            handler().setTheSelectedVolume(kDisk);
            handler().setTheSelectedDriveModel("USB Card Reader");
            handler().setTypeOfScanTo(type);
            handler().setSelectedIndex(0);
            return;
        }
        handler().setTheSelectedVolume(kCard);
        handler().setDriveTypeForIndex(0);
        handler().setTypeOfScanTo(type);
    }
    // The page entered forward, as Next from the save-location page does.
    void enter() {
        ql::AppState::shared().showView(page());
        page()->switchIn(true);
    }
    // Waits for the alert numbered `count` (1-based); false when it did not come.
    bool waitForAlert(size_t count) {
        return QTest::qWaitFor([&] { return alerts.shown().size() >= count; }, 30000);
    }
    bool called(const std::string& prefix) const {
        const std::vector<std::string> calls = core.calls();
        return std::any_of(calls.begin(), calls.end(),
                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    // A finished scan with files of these sizes in the list.
    void scanFinding(const std::vector<uint32_t>& sizes) {
        select(ql::ScanDeep);
        ScriptedMessage batch = message("finished adv Scan");
        for (size_t i = 0; i < sizes.size(); ++i)
            batch.scanned.push_back(scannedRecord(std::to_string(i + 1) + ".JPEG", sizes[i], 64 * i));
        core.scanMessages = {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), batch};
        enter();
        ASSERT_TRUE(waitForAlert(1));
        alerts.clear();
        ASSERT_EQ(page()->listModel()->rowCount(), int(sizes.size()));
    }
    // A finished scan of type whose one batch is batch; its end alert answered.
    void scanWith(int type, const ScriptedMessage& batch) {
        select(type);
        core.scanMessages = {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), batch};
        enter();
        ASSERT_TRUE(waitForAlert(1));
        alerts.clear();
    }
    // Waits (serving the GUI thread, which the worker's hand-overs need) until the scan waits on the latch.
    bool waitForHeldScan() {
        return QTest::qWaitFor([&] { return core.waitForHeldScan(std::chrono::milliseconds(0)); }, 30000);
    }
    bool tick(int row, bool on) {
        return page()->listModel()->setData(page()->listModel()->index(row, 0),
                                            on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    testsupport::TempDir saves;
};

} // namespace apptest
