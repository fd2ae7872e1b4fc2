// The time-left estimate: one tick as a table of cases, then the handler's ticks driven by a fake clock
// from the scan's own range and step messages.
#include "TimeLeft.h"
#include "HandlerFixture.h"

namespace {

using apptest::message;

// Checks the estimate, which is the remaining distance times the counted ticks, divided by the
// position. The table calls the calculation directly, one tick per row. The later tests send range
// and step messages through the handler and fire each tick by hand, so no real time passes, then
// read the text of the field. A tick counts only when the position has moved since the last one,
// and the handler keeps that count from tick to tick.
struct TickCase {
    const char* label;
    uint64_t end;
    uint64_t position;
    bool changed;
    // Ticks counted so far, without the current one. With 1 here, position 500 and end 1000, the
    // current tick makes 2 and the result is 500 x 2 / 500 = 2 seconds.
    uint64_t ticksBefore;
    bool counted;
    const char* text; // "" when nothing is shown
    bool stop;
};

// The current tick is included: (1000 - 250) x 1 / 250 gives 3 seconds. The 64-bit row is
// 4294967294 x 10 / 1 = 42949672940 seconds, which no longer fits 32 bits. Past the end, 1000 -
// 1500 would wrap around in unsigned numbers, so the expected result is zero and a stop.
const TickCase kTicks[] = {
    {"UnchangedPositionDoesNothing", 1000, 400, false, 3, false, "", false},
    {"PositionZeroDoesNothing", 1000, 0, true, 0, false, "", false},
    {"FirstMovingSecond", 1000, 250, true, 0, true, "00:00:03", false},
    {"TicksCountOnlySecondsThatMoved", 1000, 500, true, 1, true, "00:00:02", false},
    {"NearTwoToThe32NeedsSixtyFourBits", 0xFFFFFFFFull, 1, true, 9, true, "11930464:42:20", false},
    {"TheEndOfTheRangeStops", 1000, 1000, true, 4, true, "00:00:00", true},
    {"PastTheEndStopsAtZero", 1000, 1500, true, 4, true, "00:00:00", true},
    {"TwentyFourHoursOrMoreShowTotalHours", 97386, 1, true, 0, true, "27:03:05", false},
};

class Tick : public testing::TestWithParam<TickCase> {};

TEST_P(Tick, OneTick) {
    const TickCase& c = GetParam();
    uint64_t ticks = c.ticksBefore;
    const ql::TimeLeftTick tick = ql::timeLeftTick(c.end, c.position, c.changed, ticks);
    EXPECT_EQ(tick.counted, c.counted);
    EXPECT_EQ(tick.text, QString::fromLatin1(c.text));
    EXPECT_EQ(tick.stop, c.stop);
    // The counter is passed by reference and must go up by one exactly when the tick counts.
    EXPECT_EQ(ticks, c.ticksBefore + (c.counted ? 1 : 0));
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(TimeLeft, Tick, testing::ValuesIn(kTicks),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TimeLeftFormat, HoursMinutesSeconds) {
    EXPECT_EQ(ql::formatTimeLeft(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(ql::formatTimeLeft(3599), QStringLiteral("00:59:59"));
    EXPECT_EQ(ql::formatTimeLeft(86399), QStringLiteral("23:59:59"));
    // Hours go on past a day instead of starting again at zero.
    EXPECT_EQ(ql::formatTimeLeft(86400), QStringLiteral("24:00:00"));
}

using TimeLeftTimer = apptest::HandlerFixture;

TEST_F(TimeLeftTimer, TicksFollowThePositionAndStopAtTheEndOfTheRange) {
    handler->setTypeOfScanTo(ql::ScanNormal);
    // The range message starts the timer; no step has arrived yet, so the position is 0.
    scan({message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 1000)});
    ASSERT_TRUE(ticks->active());
    ASSERT_TRUE(ticks->tick());
    EXPECT_TRUE(timeLeft.text().isEmpty()) << "position 0: nothing yet";

    scan({message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 250)});
    // The tick at position 0 was not counted, so this is the first. Had it counted, the text would
    // be 750 x 2 / 250 = 6 seconds.
    ticks->tick();
    EXPECT_EQ(timeLeft.text(), QStringLiteral("00:00:03"));
    // The same position again is no progress: the paused second does not age the estimate.
    scan({message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 250)});
    ticks->tick();
    ticks->tick();
    EXPECT_EQ(timeLeft.text(), QStringLiteral("00:00:03"));
    scan({message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 500)});
    // Only the second counted tick. If the two at the unchanged position had counted, this would
    // be the fourth and show 4 seconds.
    ticks->tick();
    EXPECT_EQ(timeLeft.text(), QStringLiteral("00:00:02")) << "(1000 - 500) x 2 ticks / 500";

    scan({message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 1000)});
    ticks->tick();
    EXPECT_EQ(timeLeft.text(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(ticks->active()) << "stopped at the end of the range";
    EXPECT_EQ(ticks->starts, 1);
}

TEST_F(TimeLeftTimer, ASecondRangeReplacesTheEndOfARunningTimer) {
    handler->setTypeOfScanTo(ql::ScanDeep);
    scan({message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 10)});
    // Arrives while the timer runs. It must replace the end without a second start; with the old
    // end of 100 the text would show 99 seconds. The step from 10 back to 1 still counts as a
    // move.
    scan({message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 0x100000000ull - 1),
          message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 1)});
    ticks->tick();
    EXPECT_EQ(ticks->starts, 1);
    EXPECT_EQ(timeLeft.text(), ql::formatTimeLeft(0xFFFFFFFFull - 1)) << "one tick, position 1";
}

TEST_F(TimeLeftTimer, StopEndsTheEstimateAndBlanksTheField) {
    scan({message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 10)});
    // 90 x 1 / 10 = 9 seconds, so there is a text for the stop to remove.
    ticks->tick();
    ASSERT_FALSE(timeLeft.text().trimmed().isEmpty());
    handler->stopScan();
    EXPECT_FALSE(ticks->active());
    // The field is left with one blank, not empty, which is why the check above trims the text
    // first.
    EXPECT_EQ(timeLeft.text(), QStringLiteral(" "));
    EXPECT_EQ(core.calls().back(), "QL_PauseEvent /media/tester/CARD 2");
}

} // namespace
