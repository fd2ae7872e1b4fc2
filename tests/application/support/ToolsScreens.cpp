// The tools page's grabs.
#include "ToolsScreens.h"

#include "AppState.h"
#include "QLToolHandler.h"
#include "QtPrinters.h"
#include "Screenshots.h"
#include "Sheets.h"
#include "Strings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace apptest {

// Drives the erase and format flows of the tools page against two scripted cards, saving a picture
// of each state it checks. SetUp fills the mount table and the core's volume list with the same
// two cards before the window is made, so the page has both to list. A flow then clicks a button,
// takes the sheet that follows, checks and grabs it, and closes it by its button. TearDown
// dismisses what a failed flow left open and waits for the idle status before the window goes.
void ToolsScreens::SetUp() {
    ql::MainWindow::setTerminateHandler([] {});
    root.Mount("/dev/sdz1", "/media/tester/CARD", "vfat");
    root.Mount("/dev/sdy1", "/media/guest/CARD", "vfat");
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1").m_ullTotalBytes = 7948206080ull;
    core.addVolume("/media/guest/CARD", "FAT16", "/dev/sdy1").m_ullTotalBytes = 1015808000ull;
    core.wipeSteps = 50;
    window = std::make_unique<ql::MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->goToTool(nullptr);
    ASSERT_EQ(window->toolHandler()->volumeList()->count(), 2);
}

void ToolsScreens::TearDown() {
    if (!window) return; // skipped before it was made
    // Closing one sheet can bring up the next, as an erase leads on to the format sheet, so the
    // lookup is repeated.
    for (int i = 0; i < 5; ++i)
        if (QMessageBox* box = window->findChild<QMessageBox*>(QStringLiteral("alertSheet"))) box->done(0);
    QTRY_VERIFY_WITH_TIMEOUT(ql::AppState::shared().applicationStatus() == ql::StatusIdle, 30000);
    window.reset();
    ql::MainWindow::setTerminateHandler({});
}

QMessageBox* ToolsScreens::sheet() {
    return visibleSheet(window.get());
}

void ToolsScreens::save(const QString& name) {
    expectAndSaveScreenshot(shot(), name + suffix() + QStringLiteral(".png"));
}

void ToolsScreens::clickButton(QMessageBox* box, const QString& text) {
    clickSheetButton(box, text);
}

void ToolsScreens::popUpOpenOnTheCards() {
    ql::QLToolHandler* page = window->toolHandler();
    EXPECT_TRUE(page->wipeButton()->isEnabled());
    EXPECT_TRUE(page->formatButton()->isEnabled());
    page->volumeList()->showPopup();
    QAbstractItemView* list = page->volumeList()->view();
    // The popup list is a top-level window of its own and needs its own wait before the grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    EXPECT_EQ(page->volumeList()->itemText(0), QStringLiteral("CARD"));
    // Both mount points end in CARD, so the second entry gets a number to tell the two apart.
    EXPECT_EQ(page->volumeList()->itemText(1), QStringLiteral("CARD 1"));
    save(QStringLiteral("tools-popup"));
    page->volumeList()->hidePopup();
}

void ToolsScreens::eraseConfirmation() {
    window->toolHandler()->wipeButton()->click();
    QMessageBox* box = sheet();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Erase Volume "));
    EXPECT_TRUE(
        box->informativeText().endsWith(QStringLiteral("Device: /dev/sdz1  Mounted at: /media/tester/CARD")));
    ASSERT_EQ(box->buttons().size(), 2);
    save(QStringLiteral("tools-erase-confirm"));
    clickButton(box, QStringLiteral("Cancel"));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
}

void ToolsScreens::eraseHeldAtAStepThenFormat() {
    core.holdScans(31); // the range and thirty steps
    window->toolHandler()->wipeButton()->click();
    clickButton(sheet(), QStringLiteral("OK"));
    // A zero timeout only asks whether the worker is on the latch; the waiting is left to the
    // macro, which keeps the event loop running so the worker's messages can reach the page.
    QTRY_VERIFY_WITH_TIMEOUT(core.waitForHeldScan(std::chrono::milliseconds(0)), 30000);
    QProgressBar* bar = window->toolHandler()->progressIndicator();
    // Step messages carry the index of the write, counted from 0: 31 messages are the range (50)
    // and steps 0 to 29, so the bar stops at 29.
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 29, 10000);
    EXPECT_EQ(bar->maximum(), 50);
    EXPECT_TRUE(bar->isVisible());
    save(QStringLiteral("tools-erasing"));
    core.releaseScans();
    QMessageBox* format = sheet();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->text(), ql::Strings::get("FORMAT"));
    ASSERT_FALSE(launcher.calls().empty());
    // By the time the format sheet is up, the disk utility has been launched on the node of the
    // card just erased.
    EXPECT_EQ(launcher.calls().back().argument, QStringLiteral("/dev/sdz1"));
    save(QStringLiteral("tools-format"));
    clickButton(format, QStringLiteral("OK"));
}

void ToolsScreens::eraseFailed() {
    // Set before the click, since the worker takes its answer from here; 0 makes the erase count
    // as failed.
    core.wipeResult = 0;
    window->toolHandler()->wipeButton()->click();
    clickButton(sheet(), QStringLiteral("OK"));
    QMessageBox* failed = nullptr;
    // The sheet is fetched anew on each try, until the one found is the failure and not another
    // box.
    QTRY_VERIFY_WITH_TIMEOUT((failed = sheet()) && failed->text() == QStringLiteral("Erase Failed"), 30000);
    save(QStringLiteral("tools-erase-failed"));
    clickButton(failed, QStringLiteral("OK"));
}

void ToolsScreens::noDiskUtility() {
    // With no formatter to launch, the page must explain itself with a sheet.
    launcher.formatter.clear();
    window->toolHandler()->formatButton()->click();
    QMessageBox* none = sheet();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("No disk utility found"));
    save(QStringLiteral("tools-no-utility"));
    clickButton(none, QStringLiteral("OK"));
}

} // namespace apptest
