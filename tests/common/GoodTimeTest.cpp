// Tests of CGoodTime: day arithmetic, FAT words, ordering, % formatting and the GMT carry.
#include "GoodTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

std::string Str(const CStringA& s) {
    return std::string(s.GetString(), static_cast<std::size_t>(s.GetLength()));
}

tm Fields(const CGoodTime& t) {
    tm out{};
    t.GetLocalTm(&out);
    return out;
}

// FAT words: date = (year - 1980) << 9 | month << 5 | day; time = hour << 11 | minute << 5 | sec / 2.
constexpr unsigned short DosDate(int year, int month, int day) {
    // Does no range check, so tests can build words with month 0 or 15. DosDate(2004, 1, 1) is 24
    // << 9 | 1 << 5 | 1 = 0x3021.
    return static_cast<unsigned short>((year - 1980) << 9 | month << 5 | day);
}
// The last argument is the stored field, already halved: 31 stands for 62 seconds.
constexpr unsigned short DosTime(int hour, int minute, int secField) {
    return static_cast<unsigned short>(hour << 11 | minute << 5 | secField);
}

// The platform's own answer for day of year and weekday, as a cross-check.
tm Reference(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Works in UTC, so the zone of the machine has no effect. It also normalises fields out of
    // range, which callers use for day 0, month 13 and second 60.
    const time_t secs = timegm(&t);
    tm out{};
    gmtime_r(&secs, &out);
    return out;
}

// Puts a backslash before each character with a meaning in a regular expression, so "( lAdjusted <
// 2 )" is matched with its literal parentheses.
std::string EscapeRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

TEST(GoodTimeDays, KnownDates) {
    struct Row {
        // The day of the year counts from 0 and the weekday from Sunday as 0. February 29 is
        // therefore 31 + 28 = 59.
        int year, month, day, yday, wday;
    } rows[] = {
        {2004, 2, 29, 59, 0},   // leap day, a Sunday
        {2003, 3, 1, 59, 6},    // common year: March starts at day 59
        {2004, 3, 1, 60, 1},    // leap year: one later
        {2000, 1, 1, 0, 6},     // Saturday
        {2004, 12, 31, 365, 5}, // last day of a leap year
        {1901, 1, 1, 0, 2},     // earliest buildable year
        {2107, 12, 31, 364, 6}, // latest FAT year
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.year << "-" << r.month << "-" << r.day);
        const tm t = Fields(CGoodTime(r.year, r.month, r.day, 0, 0, 0, 0));
        EXPECT_EQ(t.tm_yday, r.yday);
        EXPECT_EQ(t.tm_wday, r.wday);
    }
}

TEST(GoodTimeDays, EveryDayMatchesPlatformCalendar) {
    // From the first year the constructor accepts to 1980 + 127, the last one a FAT date can hold.
    // The range includes 2000, a leap year, and 2100, which is not one.
    for (int year = 1901; year <= 2107; ++year) {
        for (int month = 1; month <= 12; ++month) {
            // In December this asks for month 13, which becomes January of the next year, and day
            // 0 then steps back to December 31.
            const int monthDays = Reference(year, month + 1, 0).tm_mday; // day 0: last of the month
            for (int day = 1; day <= monthDays; ++day) {
                const tm ref = Reference(year, month, day);
                const tm t = Fields(CGoodTime(year, month, day, 0, 0, 0, 0));
                // Fatal on purpose: a wrong rule would otherwise report a failure for a large part
                // of some 75,000 days.
                ASSERT_EQ(t.tm_yday, ref.tm_yday) << year << "-" << month << "-" << day;
                ASSERT_EQ(t.tm_wday, ref.tm_wday) << year << "-" << month << "-" << day;
            }
        }
    }
}

TEST(GoodTimeDays, IsLeapYear) {
    struct Row {
        int year;
        // 2000 and 2100 are the telling rows: a century year is a leap year only if 400 divides
        // it.
        bool leap;
    } rows[] = {{2000, true}, {2004, true}, {2100, false}, {2003, false}, {1904, true}};
    for (const Row& r : rows)
        EXPECT_EQ(CGoodTime::IsLeapYear(r.year), r.leap) << r.year;
}

TEST(GoodTimeConstruct, YearToSecondStoresFields) {
    const tm t = Fields(CGoodTime(2005, 7, 9, 14, 5, 9, 1));
    // The fields follow the conventions of tm: 2005 - 1900 = 105, and July is month 6.
    EXPECT_EQ(t.tm_year, 105);
    EXPECT_EQ(t.tm_mon, 6);
    EXPECT_EQ(t.tm_mday, 9);
    EXPECT_EQ(t.tm_hour, 14);
    EXPECT_EQ(t.tm_min, 5);
    EXPECT_EQ(t.tm_sec, 9);
    EXPECT_EQ(t.tm_isdst, 1);
    EXPECT_EQ(t.tm_gmtoff, 0);
    EXPECT_EQ(t.tm_zone, nullptr);
}

TEST(GoodTimeConstruct, SystemTimeIgnoresWeekdayAndMilliseconds) {
    // The weekday stands between month and day in this structure, so the 3 is not the day of the
    // month.
    const SYSTEMTIME st{2005, 7, 3 /* wrong weekday on purpose */, 9, 14, 5, 9, 999};
    EXPECT_EQ(CGoodTime(st, 0), CGoodTime(2005, 7, 9, 14, 5, 9, 0));
}

TEST(GoodTimeConstruct, FileTimeAndDefaultAreAllZero) {
    // A FILETIME is not converted. Whatever its value, the object is all zero, and even the
    // daylight flag of 1 passed below is dropped.
    const FILETIME ft{0x12345678u, 0x9ABCDEFu};
    for (const CGoodTime& t : {CGoodTime(ft, 1), CGoodTime()}) {
        const tm f = Fields(t);
        // The OR of the fields is 0 only if each of them is 0.
        EXPECT_EQ(f.tm_sec | f.tm_min | f.tm_hour | f.tm_mday | f.tm_mon | f.tm_year, 0);
        EXPECT_EQ(f.tm_wday | f.tm_yday | f.tm_isdst, 0);
        EXPECT_EQ(f.tm_gmtoff, 0);
        EXPECT_EQ(f.tm_zone, nullptr);
    }
}

TEST(GoodTimeConstruct, FatWords) {
    struct Row {
        const char* name;
        unsigned short date, time;
        // Expected values in tm form. Month and day are brought into range, but the time fields
        // are not: all-ones words give month 15, which becomes 12 and is stored as 11, while
        // 31:63:62 is kept as it is.
        int year, mon, mday, hour, min, sec, yday;
    } rows[] = {
        {"seconds are twice the field", DosDate(2004, 1, 1), DosTime(15, 33, 31), 104, 0, 1, 15, 33, 62, 0},
        {"month 0 becomes January", DosDate(2004, 0, 5), 0, 104, 0, 5, 0, 0, 0, 4},
        {"day 0 becomes 1", DosDate(2004, 3, 0), 0, 104, 2, 1, 0, 0, 0, 60},
        {"month 15 becomes December", DosDate(2004, 15, 31), 0, 104, 11, 31, 0, 0, 0, 365},
        {"all-zero words", 0, 0, 80, 0, 1, 0, 0, 0, 0},
        {"all-ones words", 0xFFFF, 0xFFFF, 207, 11, 31, 31, 63, 62, 364},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const tm t = Fields(CGoodTime(r.date, r.time, -1));
        EXPECT_EQ(t.tm_year, r.year);
        EXPECT_EQ(t.tm_mon, r.mon);
        EXPECT_EQ(t.tm_mday, r.mday);
        EXPECT_EQ(t.tm_hour, r.hour);
        EXPECT_EQ(t.tm_min, r.min);
        EXPECT_EQ(t.tm_sec, r.sec);
        EXPECT_EQ(t.tm_yday, r.yday);
        EXPECT_EQ(t.tm_isdst, -1);
    }
}

// Words from a damaged directory entry must never end the process, in any operation.
TEST(GoodTimeConstruct, AnyFatDateWordIsSafe) {
    // Wider than the 16-bit word on purpose: an unsigned short would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (unsigned date = 0; date <= 0xFFFF; ++date) {
        // The time word means 31:63:62, so each date also goes through a carry into the next day:
        // 62 s leaves 2, minute 64 leaves 4, hour 32 leaves 8.
        const CGoodTime t(static_cast<unsigned short>(date), 0xFFFF, 0);
        tm gmt{};
        t.GetGmtTm(&gmt);
        ASSERT_GE(gmt.tm_mon, 0) << date;
        ASSERT_LE(gmt.tm_mon, 11) << date;
        ASSERT_GE(gmt.tm_wday, 0) << date;
        ASSERT_LE(gmt.tm_wday, 6) << date;
        ASSERT_LE(gmt.tm_hour, 23) << date;
        ASSERT_FALSE(Str(t.FormatGmt("%a %b %d %Y %H:%M:%S %j %I%p")).empty()) << date;
    }
}

TEST(GoodTimeCompare, Ordering) {
    const CGoodTime ref(2004, 12, 31, 12, 0, 0, 0);
    struct Row {
        const char* name;
        CGoodTime other;
        bool equal, less, greater; // ref compared with other
    } rows[] = {
        {"next year", CGoodTime(2005, 1, 1, 0, 0, 0, 0), false, true, false},
        {"day before", CGoodTime(2004, 12, 30, 23, 59, 59, 0), false, false, true},
        {"one second later", CGoodTime(2004, 12, 31, 12, 0, 1, 0), false, true, false},
        {"same fields", CGoodTime(2004, 12, 31, 12, 0, 0, 0), true, false, false},
        {"daylight flag only", CGoodTime(2004, 12, 31, 12, 0, 0, 1), false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Equality includes the daylight flag, but the ordering does not. In the last row all of
        // ==, < and > are false, so "neither less nor greater" does not mean equal here.
        EXPECT_EQ(ref == r.other, r.equal);
        EXPECT_EQ(ref != r.other, !r.equal);
        EXPECT_EQ(ref < r.other, r.less);
        EXPECT_EQ(ref > r.other, r.greater);
        // Holds for the flag-only row too, where both <= and >= must be false.
        EXPECT_EQ(ref <= r.other, r.less || r.equal);
        EXPECT_EQ(ref >= r.other, r.greater || r.equal);
    }
}

TEST(GoodTimeCompare, YearDecidesBeforeDayOfYear) {
    // December 31 of 2004 is day 365 and January 1 of 2005 is day 0, so comparing the day of the
    // year first would reverse the order.
    EXPECT_LT(CGoodTime(2004, 12, 31, 23, 59, 59, 0), CGoodTime(2005, 1, 1, 0, 0, 0, 0));
    EXPECT_GT(CGoodTime(2006, 1, 1, 0, 0, 0, 0), CGoodTime(2005, 12, 31, 23, 59, 59, 0));
}

TEST(GoodTimeFormat, Codes) {
    const CGoodTime jul9(2005, 7, 9, 14, 5, 9, 0); // a Saturday, day 190
    // In the rows on letters, bytes are consumed in pairs. In "x%d" the x takes the '%' along and
    // the d stays plain text. In "ab%d" the a takes the b, so the '%' is free to start a code.
    struct Row {
        CGoodTime time;
        const char* format;
        const char* expected;
    } rows[] = {
        {jul9, "%Y-%m-%d", "2005-07-09"},
        {jul9, "%H:%M:%S", "14:05:09"},
        {jul9, "%b %a %j", "Jul Sat 190"},
        {jul9, "%B %A", "July Saturday"},
        {jul9, "%c", "07/09/05 14:05:09"},
        {jul9, "%w|%W|%U", "07/09/05 14:05:09|07/09/05 14:05:09|07/09/05 14:05:09"},
        {jul9, "%x %X %y", "07/09/05 14:05:09 05"},
        {jul9, "100%%", "100%"},
        {jul9, "%I %p", "02 PM"},
        {CGoodTime(2005, 7, 9, 12, 30, 0, 0), "%I:%M %p", "12:30 AM"}, // PM only after 12
        {CGoodTime(2005, 7, 9, 0, 30, 0, 0), "%I:%M %p", "00:30 AM"},
        {CGoodTime(2005, 1, 1, 0, 0, 0, 0), "%j %a", "001 Sat"},
        {CGoodTime(2005, 1, 1, 0, 0, 0, 0), "%Y", "2005"},
        {CGoodTime(1905, 3, 4, 0, 0, 0, 0), "%y", "05"},
        // A letter takes the next byte along uninterpreted.
        {jul9, "x%d", "x%d"},
        {jul9, "ago%d", "ago%d"},
        {jul9, "ab%d", "ab09"},
        {jul9, "Year %Y", "Year 2005"},
        {jul9, "at %H", "at 14"},
        {jul9, "x", "x"},
        {jul9, "", ""},
        {jul9, nullptr, ""},
    };
    for (const Row& r : rows) {
        // A null format is a valid row that gives empty text, but it must not be streamed as a C
        // string, so the trace gets a substitute.
        SCOPED_TRACE(r.format != nullptr ? r.format : "(null)");
        EXPECT_EQ(Str(r.time.Format(r.format)), r.expected);
    }
}

TEST(GoodTimeFormat, LongFormatGrows) {
    std::string format, expected;
    // The format has 200 * 9 = 1800 characters and the result 200 * 11 = 2200, so a buffer sized
    // by the format would be too small.
    for (int i = 0; i < 200; ++i) {
        format += "%Y-%m-%d ";
        expected += "2005-07-09 ";
    }
    const CStringA text = CGoodTime(2005, 7, 9, 0, 0, 0, 0).Format(format.c_str());
    EXPECT_GT(text.GetLength(), 600);
    EXPECT_EQ(Str(text), expected);
}

TEST(GoodTimeFormat, ZoneNameFollowsDaylightFlag) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer hold after setenv.
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "EST5EDT", 1);
    // No tzset is called here, so Format itself must pick up the new zone. The flag alone chooses
    // the name: a July date with flag 0 still gives EST.
    EXPECT_EQ(Str(CGoodTime(2005, 7, 9, 0, 0, 0, 0).Format("%Z")), "EST");
    // The lower-case code also gives the zone name, not a numeric offset.
    EXPECT_EQ(Str(CGoodTime(2005, 7, 9, 0, 0, 0, 1).Format("%z")), "EDT");
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library reload the restored zone, so later tests that use local time do not run
    // with the one set here.
    tzset();
}

TEST(GoodTimeFormat, NumberFormsAreEmpty) {
    const CGoodTime t(2005, 7, 9, 14, 5, 9, 0);
    for (unsigned id : {0u, 7u, UINT_MAX}) {
        EXPECT_TRUE(t.Format(id).IsEmpty()) << id;
        EXPECT_TRUE(t.FormatGmt(id).IsEmpty()) << id;
    }
}

TEST(GoodTimeTm, LocalCopiesIntoCallerAndStatic) {
    const CGoodTime t(2005, 7, 9, 14, 5, 9, 1);
    tm mine{};
    tm* stat = t.GetLocalTm(&mine);
    ASSERT_NE(stat, nullptr);
    // The result is not the caller's structure but a second copy.
    EXPECT_NE(stat, &mine);
    EXPECT_EQ(stat->tm_yday, 189);
    EXPECT_EQ(mine.tm_yday, 189);
    // The same address comes back from another call, so a caller that wants to keep the fields
    // should pass a structure of its own.
    EXPECT_EQ(t.GetLocalTm(nullptr), stat);
}

TEST(GoodTimeTm, GmtCarriesOverflowingSeconds) {
    struct Row {
        const char* name;
        CGoodTime time;
        // The carry starts only from seconds of 60 or more. The FAT maximum 31:63:62 becomes
        // 08:04:02 on the next day, but 30:00:00 keeps its hour of 30.
        const char* expected;
        int yday, wday;
    } rows[] = {
        {"no carry below 60", CGoodTime(2005, 1, 31, 23, 59, 59, 0), "2005-01-31 23:59:59", 30, 1},
        {"minute only", CGoodTime(2005, 1, 31, 10, 20, 75, 0), "2005-01-31 10:21:15", 30, 1},
        {"hour only", CGoodTime(2005, 1, 31, 10, 59, 60, 0), "2005-01-31 11:00:00", 30, 1},
        {"month end", CGoodTime(2005, 1, 31, 23, 59, 60, 0), "2005-02-01 00:00:00", 31, 2},
        {"leap February stays", CGoodTime(2004, 2, 28, 23, 59, 61, 0), "2004-02-29 00:00:01", 59, 0},
        {"common February ends", CGoodTime(2005, 2, 28, 23, 59, 60, 0), "2005-03-01 00:00:00", 59, 2},
        {"year end", CGoodTime(2004, 12, 31, 23, 59, 62, 0), "2005-01-01 00:00:02", 0, 6},
        {"FAT maximum time", CGoodTime(DosDate(2004, 1, 1), DosTime(31, 63, 31), 0), "2004-01-02 08:04:02", 1,
         5},
        {"big hour without seconds carry", CGoodTime(2004, 1, 1, 30, 0, 0, 0), "2004-01-01 30:00:00", 0, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        tm mine{};
        const tm* stat = r.time.GetGmtTm(&mine);
        EXPECT_EQ(mine.tm_yday, r.yday);
        EXPECT_EQ(mine.tm_wday, r.wday);
        // The returned structure and the caller's copy must both hold the carried date.
        EXPECT_EQ(stat->tm_mday, mine.tm_mday);
        EXPECT_EQ(Str(r.time.FormatGmt("%Y-%m-%d %H:%M:%S")), r.expected);
    }
    // The object itself keeps its fields.
    const CGoodTime t(2004, 12, 31, 23, 59, 62, 0);
    // The carry works on a copy: the Format below still shows second 62 on the old day.
    t.GetGmtTm(nullptr);
    EXPECT_EQ(Str(t.Format("%Y-%m-%d %H:%M:%S")), "2004-12-31 23:59:62");
}

TEST(GoodTimeTm, GmtCarryMatchesPlatformForEveryDayEnd) {
    for (int year = 2003; year <= 2005; ++year) {
        // Three years are enough to meet each month end in both kinds of year, with 2004 as the
        // leap year.
        for (int yday = 0; yday < (CGoodTime::IsLeapYear(year) ? 366 : 365); ++yday) {
            // Lets the platform turn a day number into month and day: January 60 of 2004 becomes
            // February 29.
            const tm day = Reference(year, 1, 1 + yday);
            // Second 60 at 23:59 carries through minute, hour and day at once, and at month and
            // year ends through these as well.
            const CGoodTime t(year, day.tm_mon + 1, day.tm_mday, 23, 59, 60, 0);
            tm got{};
            t.GetGmtTm(&got);
            // The platform call gets the same second 60 and carries it by its own rules, which
            // makes it an independent reference.
            const tm ref = Reference(year, day.tm_mon + 1, day.tm_mday, 23, 59, 60);
            ASSERT_EQ(got.tm_year, ref.tm_year) << year << "/" << yday;
            ASSERT_EQ(got.tm_mon, ref.tm_mon) << year << "/" << yday;
            ASSERT_EQ(got.tm_mday, ref.tm_mday) << year << "/" << yday;
            ASSERT_EQ(got.tm_yday, ref.tm_yday) << year << "/" << yday;
            ASSERT_EQ(got.tm_wday, ref.tm_wday) << year << "/" << yday;
            ASSERT_EQ(got.tm_hour | got.tm_min | got.tm_sec, 0) << year << "/" << yday;
        }
    }
}

TEST(GoodTimeClock, CurrentTimeIsLocalClock) {
    const time_t before = time(nullptr);
    const CGoodTime now = CGoodTime::GetCurrentTime();
    const time_t after = time(nullptr);
    bool matched = false;
    // The clock may tick between the two readings, so a match with any second from before to after
    // is accepted.
    for (time_t s = before; s <= after && !matched; ++s) {
        tm local{};
        localtime_r(&s, &local);
        // The flag is the C library's global daylight, which tells whether the zone has daylight
        // rules, not whether they apply now. Equality compares the flag, so local.tm_isdst could
        // fail here.
        matched = now == CGoodTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                   local.tm_min, local.tm_sec, daylight);
    }
    EXPECT_TRUE(matched) << Str(now.Format("%Y-%m-%d %H:%M:%S"));
}

TEST(GoodTimeLayout, MatchesPlatformTm) {
    // Leaves no room for members beyond the fields of tm, so adding one to the class breaks this
    // test.
    EXPECT_EQ(sizeof(CGoodTime), sizeof(tm));
    EXPECT_EQ(sizeof(SYSTEMTIME), 16u);
    EXPECT_EQ(sizeof(FILETIME), 8u);
}

// Broken programmer contracts end the process with the documented line.
TEST(GoodTimeDeathTest, ContractViolations) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* expr;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*action)();
    } rows[] = {
        {"nDay >= 1 && nDay <= 31", [] { CGoodTime(2004, 1, 32, 0, 0, 0, 0); }},
        {"nMonth >= 1 && nMonth <= 12", [] { CGoodTime(2004, 0, 1, 0, 0, 0, 0); }},
        {"nYear >= 1900", [] { CGoodTime(1899, 1, 1, 0, 0, 0, 0); }},
        {"nYear > 1900", [] { CGoodTime(1900, 1, 1, 0, 0, 0, 0); }},
        {"sysTime.wYear >= 1900",
         [] {
             CGoodTime(SYSTEMTIME{1800, 1, 0, 1, 0, 0, 0, 0}, 0);
         }},
        {"FALSE", [] { CGoodTime(2004, 1, 1, 0, 0, 0, 0).Format("%q"); }},
        {"FALSE", [] { CGoodTime(2004, 1, 1, 0, 0, 0, 0).Format("1 %"); }},
        {"( lAdjusted < 2 ) && ( lAdjusted > -2 )",
         [] { CGoodTime(2004, 1, 1, 47, 59, 60, 0).GetGmtTm(nullptr); }},
    };
    // Years 1899 and 1900 are stopped by different checks: 1900 passes the first and fails the
    // second. In the last row 47:59:60 carries to hour 48, which is two days, while the carry
    // allows one.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expr);
        // The action runs in the child process, so this process survives and goes on to the next
        // row. The whole line is matched, which ties each row to its own expression.
        EXPECT_DEATH(r.action(),
                     "^common/GoodTime:[0-9]+: failed assertion `" + EscapeRegex(r.expr) + "'\n$");
    }
}

} // namespace
