// The application callback: the dispatch on the message names by scan type, the batches built into rows
// that outlive the core's records, the hand-overs from the GUI thread and from a worker, and a million
// step messages of a wipe.
#include "CallUserInterface.h"
#include "HandlerFixture.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <climits>
#include <thread>

namespace {

using apptest::HandlerFixture;
using apptest::ScriptedMessage;
using ql::ScanDeep;
using ql::ScanNormal;
using ql::ScanPhysical;
using ql::ScanQuick;

// One row of the dispatch table: the scan type and messages that go in, and what the bar, the
// position and the three text fields must hold afterwards. The label becomes the suffix of the
// test's name, so it has to be unique and made of letters, digits or underscores, or GoogleTest
// rejects it.
struct DispatchCase {
    const char* label;
    int type;
    std::vector<ScriptedMessage> messages;
    int bar;                  // the bar's value afterwards (-1: never set)
    uint64_t sector;          // the position afterwards
    const char* positionText; // the position field
    const char* foundText;    // the found field
    const char* filesText;    // the files-found field
};

ScriptedMessage msg(const std::string& name, uint32_t value = 0, const std::string& text = "") {
    return apptest::message(name, value, text);
}

std::vector<DispatchCase> dispatchCases() {
    // The same three messages serve four scan types and tell two readings of a step apart. Deep
    // and whole-disk scans add the steps, 1000 + 2048 = 3048; quick and normal scans take each
    // value as the new position, so the last one, 2048, stands.
    const std::vector<ScriptedMessage> steps = {msg("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100000),
                                                msg("TOB_Q_L_SECTOR_SCAN_SET_STEP", 1000),
                                                msg("TOB_Q_L_SECTOR_SCAN_SET_STEP", 2048)};
    const std::vector<ScriptedMessage> progress = {msg("Progress_Message", 0, "/DCIM/")};
    // The two increments of 5 move the bar to 10 but leave the sector at 0 and the position field
    // empty. The text of CHECK_FILE is shown, not its value 12, and the count 7 goes to the
    // files-found field.
    std::vector<ScriptedMessage> misc = {msg("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), msg("No of Files", 7),
                                         msg("Tob_Progress_Step_Up", 5), msg("Tob_Progress_Step_Up", 5),
                                         msg("CHECK_FILE", 12, "12.JPEG")};
    // Only the range message is spelled as the dispatch expects, which is why the bar ends at 0
    // and not at -1. If names were compared without regard to case, the step would move the
    // position to 40, the count would show 3, and the last names would leave a batch or a
    // disconnected status behind.
    std::vector<ScriptedMessage> cased = {msg("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100),
                                          msg("tob_q_l_sector_scan_set_step", 40),
                                          msg("No Of Files", 3),
                                          msg("check_file", 0, "x"),
                                          msg("Finished Scan", 0),
                                          msg("DISCONNECTED", 0),
                                          msg("Unknown", 9)};
    return {
        {"DeepStepsAdd", ScanDeep, steps, 3048, 3048, "3048", "", ""},
        {"WholeDiskStepsAdd", ScanPhysical, steps, 3048, 3048, "3048", "", ""},
        {"QuickStepsSetAndShow", ScanQuick, steps, 2048, 2048, "2048", "", ""},
        {"NormalStepsSet", ScanNormal, steps, 2048, 2048, "", "", ""},
        {"NormalProgressShowsThePosition", ScanNormal, progress, -1, 0, "/DCIM/", "", ""},
        {"QuickProgressShowsTheFound", ScanQuick, progress, -1, 0, "", "/DCIM/", ""},
        {"DeepProgressShowsTheFound", ScanDeep, progress, -1, 0, "", "/DCIM/", ""},
        {"CountsIncrementsAndChecks", ScanDeep, misc, 10, 0, "", "12.JPEG", "7"},
        {"NamesDifferingInCaseAreIgnored", ScanQuick, cased, 0, 0, "", "", ""},
    };
}

class Dispatch : public HandlerFixture, public testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, ByNameAndScanType) {
    const DispatchCase& c = GetParam();
    handler->setTypeOfScanTo(c.type);
    // A whole-disk scan takes its disk from the handler's disk rows, so the disk is added and
    // listed before the index can select it. The other scan types work on the volume that is
    // already selected.
    if (c.type == ScanPhysical) {
        core.addDisk("disk8388624", "MBR", 4000000, "Card Reader");
        ASSERT_TRUE(handler->getAllDriveLists());
        handler->setSelectedIndex(0);
        handler->setTheSelectedVolume("disk8388624");
    }
    scan(c.messages);
    // A QProgressBar that was never given a value reports -1, one below its minimum of 0. The -1
    // in the table therefore proves that a progress text leaves the bar alone.
    EXPECT_EQ(bar.value(), c.bar);
    EXPECT_EQ(handler->currentSector(), c.sector);
    EXPECT_EQ(position.text(), QString::fromUtf8(c.positionText));
    EXPECT_EQ(found.text(), QString::fromUtf8(c.foundText));
    EXPECT_EQ(filesFound.text(), QString::fromUtf8(c.filesText));
    // These two checks hold for every row, because no row carries a batch or a disconnect message
    // in the spelling the dispatch knows.
    EXPECT_FALSE(handler->adoptPendingRows()) << "no batch";
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
}

INSTANTIATE_TEST_SUITE_P(Callback, Dispatch, testing::ValuesIn(dispatchCases()),
                         [](const auto& info) { return std::string(info.param.label); });

using Callback = HandlerFixture;

TEST_F(Callback, DisconnectedSetsTheStatusAndZeroFiles) {
    // The count of 4 comes first so that the 0 afterwards can only have been written by the
    // disconnect; without it, a field that was merely left alone would be harder to tell from one
    // that was reset.
    scan({msg("No of Files", 4), msg("disconnected")});
    EXPECT_EQ(filesFound.text(), QStringLiteral("0"));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusDisconnected);
}

TEST_F(Callback, RangeStartsTheTimeLeftAndSetsTheBar) {
    // The step is sent before the range on purpose: a range starts a new count, so the 70 already
    // reached must be gone, from the bar as well as from the current sector.
    scan({msg("TOB_Q_L_SECTOR_SCAN_SET_STEP", 70), msg("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 5000)});
    EXPECT_EQ(bar.maximum(), 5000);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(handler->currentSector(), 0u);
    EXPECT_TRUE(ticks->active());
}

TEST_F(Callback, AQuickBatchOnAMountPathGivesFullPathsThatOutliveTheRecords) {
    handler->setTypeOfScanTo(ScanQuick);
    ScriptedMessage batch = msg("Quick Fat32");
    // The first record has a folder below the root, and its first cluster, 0x12345, does not fit
    // in 16 bits. The second lies in the root and has a name ending in a dot, which must stay,
    // with a single slash between the mount path and the name.
    batch.quick = {apptest::quickRecord("/DCIM/", "IMG_0001.JPG", 1234, 0x12345, 3),
                   apptest::quickRecord("/", "README.", 10)};
    scan({msg("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 50), batch});
    // A batch only waits in the handler until adoptPendingRows takes it over; recoveredArray shows
    // the new rows after that call, which returns true when there was something to adopt.
    ASSERT_TRUE(handler->adoptPendingRows());
    // ScriptedCore freed every record right after the callback: the rows are copies (ASan checks).
    const std::vector<ql::FoundFileRow>& rows = handler->recoveredArray();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].displayPath, "/media/tester/CARD/DCIM/IMG_0001.JPG");
    EXPECT_EQ(rows[0].size, 1234u);
    EXPECT_EQ(rows[0].name, "IMG_0001.JPG");
    EXPECT_EQ(rows[0].folder, "/DCIM/");
    EXPECT_EQ(rows[0].firstCluster, 0x12345u);
    EXPECT_EQ(rows[0].sectorCount, 3u);
    EXPECT_EQ(rows[1].displayPath, "/media/tester/CARD/README.");
    // The range was 50 and no step was sent, so the batch itself must have filled the bar. It also
    // ends the time-left timer that the range started.
    EXPECT_EQ(bar.value(), bar.maximum()) << "the bar is full at the batch";
    EXPECT_FALSE(ticks->active());
}

TEST_F(Callback, ANormalBatchKeepsTheDatesAndAWholeDiskBatchStartsWithTheModel) {
    _FindFileStructs normal = apptest::normalRecord("/DCIM/100CANON/", "IMG_0002.JPG", 777, 9, 2);
    // The two dates differ in every field but the last, so swapped or mixed-up dates would show in
    // the comparisons below.
    normal.m_Created = CGoodTime(2011, 5, 6, 7, 8, 10, 0);
    normal.m_Modified = CGoodTime(2012, 1, 2, 3, 4, 6, 0);
    ScriptedMessage normalBatch = msg("finished scan");
    normalBatch.normal = {normal};
    scan({normalBatch});
    ASSERT_TRUE(handler->adoptPendingRows());
    ASSERT_EQ(handler->recoveredArray().size(), 1u);
    const ql::FoundFileRow& row = handler->recoveredArray()[0];
    EXPECT_EQ(row.displayPath, "/media/tester/CARD/DCIM/100CANON/IMG_0002.JPG");
    EXPECT_TRUE(row.hasDates);
    EXPECT_TRUE(row.created == CGoodTime(2011, 5, 6, 7, 8, 10, 0));
    EXPECT_TRUE(row.modified == CGoodTime(2012, 1, 2, 3, 4, 6, 0));

    // From here on the rows belong to a disk without a mount path, so the drive model takes its
    // place: "Card Reader" + "/" + "12.JPEG". The disk must be listed before its index is
    // selected, as the scan reads the disk's details from that row.
    handler->setTypeOfScanTo(ScanPhysical);
    handler->setTheSelectedVolume("disk8388624");
    handler->setTheSelectedDriveModel("Card Reader");
    core.addDisk("disk8388624", "MBR", 2048, "Card Reader");
    ASSERT_TRUE(handler->getAllDriveLists());
    handler->setSelectedIndex(0);
    ScriptedMessage carved = msg("finished adv Scan");
    // The start sector 0x100000800 is 2^32 + 2048; cut to 32 bits it would come back as 2048.
    carved.scanned = {apptest::scannedRecord("12.JPEG", 4096, 0x100000800ull)};
    scan({carved});
    ASSERT_TRUE(handler->adoptPendingRows());
    ASSERT_EQ(handler->recoveredArray().size(), 1u);
    EXPECT_EQ(handler->recoveredArray()[0].displayPath, "Card Reader/12.JPEG");
    EXPECT_EQ(handler->recoveredArray()[0].startSector, 0x100000800ull);
    const std::vector<std::string> calls = core.calls();
    // The last recorded call shows what the scan was started with: the number from the disk's
    // name, without the "disk" prefix, its 2048 sectors and its partition scheme.
    EXPECT_EQ(calls.back(), "PhysicalSectorScan 8388624 512 2048 MBR 0");
}

TEST_F(Callback, ABatchOfNoRecordsEmptiesTheListAndStopsTheTimer) {
    // One row is adopted first, so that the empty list at the end proves that a batch replaces the
    // earlier rows and doesn't add to them.
    ScriptedMessage batch = msg("Quick Fat32");
    batch.quick = {apptest::quickRecord("/", "A.JPG", 1)};
    scan({batch});
    ASSERT_TRUE(handler->adoptPendingRows());
    ASSERT_EQ(handler->recoveredArray().size(), 1u);

    // The range starts the timer again, which gives the empty batch something to stop.
    scan({msg("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 10), msg("TOB_Q_L_SECTOR_SCAN_SET_STEP", 4)});
    ASSERT_TRUE(ticks->active());
    scan({msg("finished scan", 0)});
    EXPECT_FALSE(ticks->active());
    // The cleared time-left field holds a single space, not an empty text, so a check with
    // isEmpty() would fail here.
    EXPECT_EQ(timeLeft.text(), QStringLiteral(" "));
    // A batch without records still counts as pending. If adoptPendingRows returned false for it,
    // the rows of the previous scan would stay on show.
    ASSERT_TRUE(handler->adoptPendingRows());
    EXPECT_TRUE(handler->recoveredArray().empty());
}

TEST_F(Callback, ABatchSignalsOnTheGuiThreadThatRowsWait) {
    int signalled = 0;
    // The connection names no context object, so the lambda runs directly in the thread that
    // emits. The counter needs no lock because this scan runs on the GUI thread.
    QObject::connect(handler.get(), &ql::QLDataHandler::foundRowsPending, [&] { ++signalled; });
    ScriptedMessage batch = msg("finished adv Scan");
    batch.scanned = {apptest::scannedRecord("1.PNG", 5)};
    handler->setTypeOfScanTo(ScanDeep);
    scan({batch});
    EXPECT_EQ(signalled, 1);
    ASSERT_TRUE(handler->adoptPendingRows());
    EXPECT_EQ(handler->recoveredArray()[0].displayPath, "/media/tester/CARD/1.PNG");
}

// Records, before every queued call reaches the GUI thread, the texts the labels show: every text that
// one call set is seen before the next call runs.
class TextTrail : public QObject {
public:
    // A filter on the application object sees the events of every object in the GUI thread, so one
    // filter covers the calls queued for any receiver. The labels are held by reference and must
    // outlive the trail.
    TextTrail(QLabel& a, QLabel& b) : a_(a), b_(b) { QCoreApplication::instance()->installEventFilter(this); }
    ~TextTrail() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // Calls queued from another thread arrive as MetaCall events, and the filter runs before
        // the event is delivered. What is noted here is therefore the result of the calls before
        // this one.
        if (event->type() == QEvent::MetaCall) note();
        // Returning false lets the event go on to its receiver; returning true would swallow the
        // queued call.
        return false;
    }
    void note() {
        // Only a change is noted, and an empty label is skipped. The same text set twice in a row
        // appears once, so a test that counts texts has to make them all different.
        if (a_.text() != lastA && !a_.text().isEmpty()) trailA << (lastA = a_.text());
        if (b_.text() != lastB && !b_.text().isEmpty()) trailB << (lastB = b_.text());
    }
    QStringList trailA, trailB;

private:
    QLabel& a_;
    QLabel& b_;
    QString lastA, lastB;
};

TEST_F(Callback, FromAWorkerTheTextsArriveInOrderAndNothingDeadlocks) {
    handler->setTypeOfScanTo(ScanNormal);
    QStringList positions, founds;
    std::vector<ScriptedMessage> messages;
    // Forty rounds give 80 messages, alternating between a kind the worker posts and leaves and a
    // kind it waits for. The number in each text keeps neighbours different for the trail and
    // makes a lost or swapped text visible.
    for (int i = 1; i <= 40; ++i) {
        positions << QStringLiteral("phase %1").arg(i);
        founds << QStringLiteral("%1.JPEG").arg(i);
        messages.push_back(msg("Progress_Message", 0, positions.back().toStdString())); // not awaited
        messages.push_back(msg("CHECK_FILE", 0, founds.back().toStdString()));          // awaited
    }
    core.scanMessages = messages;
    TextTrail trail(position, found);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        handler->performScan(controls());
        done = true;
    });
    // The GUI thread has to keep handling events while the worker runs, because the worker waits
    // for it at each CHECK_FILE. Joining straight away would leave both threads waiting for each
    // other; the join comes only once the scan is over.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
    worker.join();
    QTRY_COMPARE_WITH_TIMEOUT(position.text(), positions.back(), 10000);
    // The filter notes a text when the next call arrives, and no call has to follow the last one,
    // so the final texts are picked up by hand.
    trail.note();
    EXPECT_EQ(trail.trailA, positions);
    EXPECT_EQ(trail.trailB, founds);
}

TEST_F(Callback, OnTheGuiThreadEveryHandOverIsADirectCall) {
    handler->setTypeOfScanTo(ScanQuick);
    // A plug-in message of a preview arrives on the GUI thread: waiting for the GUI thread there would
    // never end.
    _Message1 m;
    m.m_pszName = "No of Files";
    m.m_dwValue = 3;
    handler->performScan(controls()); // keeps the controls (no messages scripted)
    ql::CallUserInterface(m, nullptr);
    EXPECT_EQ(filesFound.text(), QStringLiteral("3"));
    m.m_pszName = "TOB_Q_L_SECTOR_SCAN_SET_STEP";
    m.m_dwValue = 77;
    ql::CallUserInterface(m, nullptr);
    // A quick scan shows the step as the position even though no range was set; only the bar
    // depends on the range.
    EXPECT_EQ(position.text(), QStringLiteral("77"));
    EXPECT_EQ(bar.value(), 0) << "no range yet: the bar holds 0 of 0";
}

TEST_F(Callback, AMillionWipeStepsFromAWorkerQueueAtMostOneRefreshAndEndOnTheLastIndex) {
    // Deep is the scan type that adds its steps. Adding the indices 0 to 999999 would end at
    // 499999500000, so the expected 999999 shows that a wipe is not counted that way.
    handler->setTypeOfScanTo(ScanDeep); // a wipe's steps are positions whatever the last scan was
    core.wipeSteps = 1000000;
    // The counters start afresh here so that mostQueued() below speaks of this wipe only.
    handler->progress().resetCounters();
    std::atomic<bool> done{false};
    ql::WipeOutcome outcome;
    std::thread worker([&] {
        outcome = handler->wipeTheSelectedDriveWithName("/media/tester/CARD", &bar);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 240000);
    worker.join();
    // The worker may finish while its last refresh is still queued, so the bar is awaited and not
    // read at once. The indices start at 0, which leaves it one short of its maximum of 1000000.
    QTRY_COMPARE_WITH_TIMEOUT(bar.value(), 999999, 10000);
    // With one queued refresh at most, a million steps cannot pile up a million events in the GUI
    // thread; a refresh that is already waiting serves the steps that follow it.
    EXPECT_LE(handler->progress().mostQueued(), 1);
    EXPECT_EQ(bar.maximum(), 1000000);
    EXPECT_EQ(handler->progress().value(), 999999u);
    EXPECT_EQ(handler->currentSector(), 999999u);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.range, 1000000u);
    EXPECT_FALSE(ticks->active()) << "the end of a wipe stops the time left";
}

TEST_F(Callback, AWipeBeforeAnyScanChangesNoControlButItsBar) {
    core.wipeSteps = 3;
    // No scan has run, so the handler has been given no labels to write to, and these three
    // messages must pass without effect. The bar is handed to the wipe itself and follows its
    // steps 0, 1 and 2.
    core.wipeMessages = {msg("No of Files", 2), msg("CHECK_FILE", 0, "x"), msg("Progress_Message", 0, "y")};
    const ql::WipeOutcome outcome = handler->wipeTheSelectedDriveWithName("/media/tester/CARD", &bar);
    EXPECT_EQ(outcome.range, 3u);
    EXPECT_EQ(bar.value(), 2);
    for (QLabel* label : {&filesFound, &position, &found, &timeLeft})
        EXPECT_TRUE(label->text().isEmpty());
}

TEST_F(Callback, ControlsThatWentAwayAreLeftAlone) {
    auto* gone = new QLabel;
    ql::ScanControls c = controls();
    c.found = gone;
    c.filesFound = gone;
    // With no messages scripted, the scan only hands over the controls. The label is then deleted
    // while the handler may still know it, and the next scan has to replace it without touching
    // it.
    core.scanMessages = {};
    handler->performScan(c);
    delete gone;
    scan({}); // the scan page's own controls again, then its found field goes
    ql::ScanControls again = controls();
    auto* field = new QLabel;
    again.found = field;
    handler->performScan(again);
    // This time no scan follows the deletion, so the message below meets controls whose found
    // field no longer exists.
    delete field;
    _Message1 m;
    m.m_pszName = "CHECK_FILE";
    m.m_strText = "1.JPEG";
    ql::CallUserInterface(m, nullptr); // nothing to show it in, nothing touched
    // The text must not end up in the found label of the earlier scan either: the last controls
    // handed over replace the ones before them.
    EXPECT_TRUE(found.text().isEmpty());
}

// The arguments are the range and the position, and the result is the bar's maximum and value. Up
// to INT_MAX both pass through unchanged, as with 51091 and 51090.
TEST(ProgressBarScale, ExactWhileTheRangeFitsAnIntScaledBeyond) {
    using Bar = ql::ProgressSink::Bar;
    EXPECT_EQ(ql::ProgressSink::scaled(0, 0), (Bar{0, 0}));
    EXPECT_EQ(ql::ProgressSink::scaled(51091, 51090), (Bar{51091, 51090}));
    EXPECT_EQ(ql::ProgressSink::scaled(INT_MAX, INT_MAX), (Bar{INT_MAX, INT_MAX}));
    EXPECT_EQ(ql::ProgressSink::scaled(100, 150), (Bar{100, 100})) << "steps past the range stop at its end";
    const Bar disk = ql::ProgressSink::scaled(0xFFFFFFFFull, 0x80000000ull); // a 2 TiB disk, halfway
    EXPECT_GT(disk.maximum, 0);
    // Scaling divides whole numbers, so half the range may land one beside half the maximum.
    EXPECT_NEAR(disk.value, disk.maximum / 2, 1);
    const Bar end = ql::ProgressSink::scaled(0xFFFFFFFFFFull, 0xFFFFFFFFFFull);
    // The end of the range must give exactly the maximum, whatever the rounding, or a finished
    // scan would leave the bar just short of full.
    EXPECT_EQ(end.value, end.maximum);
}

} // namespace
