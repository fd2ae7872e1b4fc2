// CGoodTime: the calendar date and time that found files carry (creation and modification).
//
// A plain value holding the platform's broken-down time, field for field, so that records with a
// CGoodTime inside have the same layout in every bundle. It keeps local calendar fields and never
// converts to or from a count of seconds; weekday and day of year are derived by SetDays.
#pragma once

#include <cstdint>
#include <ctime>
#include <type_traits>

#include "CString.h"

// Calendar fields as a clock reports them; month 1-12, day 1-31.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// A 64-bit time stamp in two halves; accepted but not interpreted.
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

class CGoodTime {
public:
    // All fields zero (as the FILETIME form); records default-construct their times this way.
    CGoodTime();

    // Year, month 1-12, day 1-31, hour, minute, second (unchecked), daylight flag.
    CGoodTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST);

    // From a FAT directory entry's date and time words. Safe for any word: a month or day outside
    // its range is clamped, hour/minute/second are taken as stored (seconds may reach 62).
    CGoodTime(unsigned short wDosDate, unsigned short wDosTime, int nDST);

    CGoodTime(const SYSTEMTIME& sysTime, int nDST);

    // The stamp is not read; all fields zero.
    CGoodTime(const FILETIME& fileTime, int nDST);

    // Day of year and weekday from day, month and year of *ptm.
    static void SetDays(tm* ptm);
    static bool IsLeapYear(int nYear);

    // The current local date and time; the daylight flag is the library's `daylight`.
    static CGoodTime GetCurrentTime();

    // Both return a per-thread static copy that the next call on this thread overwrites, and
    // also copy into ptm when it is not null. The GMT form only carries overflowing seconds
    // into minutes, hours and at most one day; no time-zone shift is applied.
    tm* GetLocalTm(tm* ptm) const;
    tm* GetGmtTm(tm* ptm) const;

    // Equal on the nine calendar fields; ordered by year, then by seconds within the year.
    bool operator==(CGoodTime time) const;
    bool operator!=(CGoodTime time) const;
    bool operator<(CGoodTime time) const;
    bool operator>(CGoodTime time) const;
    bool operator<=(CGoodTime time) const;
    bool operator>=(CGoodTime time) const;

    // Text of the fields under a format of % codes (English names). An unknown code is a
    // programming error and aborts: formats are fixed texts of the program.
    CStringA Format(const char* pFormat) const;
    CStringA FormatGmt(const char* pFormat) const;
    // The number is not used; always the empty string.
    CStringA Format(unsigned int nFormatID) const;
    CStringA FormatGmt(unsigned int nFormatID) const;

private:
    static CStringA FormatTm(const tm& t, const char* pFormat);

    tm m_time;
};

static_assert(sizeof(CGoodTime) == sizeof(tm), "CGoodTime is laid out as the platform's tm");
static_assert(std::is_trivially_copyable_v<CGoodTime>, "CGoodTime is copied as plain bytes");
static_assert(std::is_standard_layout_v<CGoodTime>, "CGoodTime is read in records by other bundles");
