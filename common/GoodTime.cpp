// CGoodTime: construction, day arithmetic, comparison and % formatting of calendar times.
//
// Assertions here guard programmer contracts only (argument ranges, format texts). Words read
// from a volume reach the class through the FAT-word constructor, which clamps what it must, so
// no on-disk value can end the process.
#include "GoodTime.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Keeps a calendar time as a broken-down tm and works on its fields, with no conversion to a count
// of seconds since an epoch. The constructors that take date fields store them and then call
// SetDays, which derives the day of the year and the weekday that ordering, equality and
// formatting rely on. Hours, minutes and seconds are stored unchecked, so a second of 60 stays
// until GetGmtTm carries it upward in a copy. Both Format and FormatGmt end in FormatTm; only the
// second passes it the carried copy. A broken contract ends the process through FailAssertion, in
// every build, since GT_ASSERT does not depend on NDEBUG.
[[noreturn]] void FailAssertion(int nLine, const char* pszExpr) {
    std::fprintf(stderr, "common/GoodTime:%d: failed assertion `%s'\n", nLine, pszExpr);
    std::abort();
}

// The texts are spelled out rather than stringified so that reformatting cannot change them.
#define GT_ASSERT(cond, text) ((cond) ? (void)0 : FailAssertion(__LINE__, text))

// Scratch results of GetLocalTm / GetGmtTm; per thread so concurrent callers cannot mix them.
thread_local tm s_tLocal;
// Kept apart from s_tLocal so that a pointer returned by GetLocalTm survives a later GetGmtTm call
// on the same thread.
thread_local tm s_tAdjusted;

// Counts for a common year: index 2 (March) is 31 + 28 = 59. SetDays adds the leap day itself.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// February is the common-year length; GetGmtTm adds the 29th day in a leap year.
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Indexed by tm_wday, so the order must start at Sunday, as SetDays numbers the days.
constexpr const char* kDayAbbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kDayName[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthAbbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthName[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

// Names are looked up only for fields the constructors keep in range; anything else gives "".
template <std::size_t N> const char* NameAt(const char* const (&names)[N], int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "";
}

// Callers pass as many values as their format has codes; the trailing zeros are surplus arguments,
// which snprintf ignores.
void AppendNumbers(std::string& out, const char* pFormat, int a, int b = 0, int c = 0, int d = 0, int e = 0,
                   int f = 0) {
    char buf[128]; // six ints of at most 11 characters plus separators
    // snprintf returns the length the full text would have had, which can exceed the buffer. The
    // append below is therefore capped at the 127 characters that can really be there, and a
    // negative result appends nothing.
    const int n = std::snprintf(buf, sizeof buf, pFormat, a, b, c, d, e, f);
    if (n > 0)
        out.append(buf,
                   static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

// Position within the year, comparable only between times of the same year. Uncarried fields count
// at their full value, so 10:00:60 and 10:01:00 give the same number. Example: 1 February 00:01:00
// is 31 x 86400 + 60 = 2678460.
long long SecondsInYear(const tm& t) {
    return t.tm_yday * 86400LL + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec;
}

} // namespace

// All fields are zero and SetDays is not run, so this is a blank value and not a real date: the
// day of the month is 0, while the year field of 0 formats as 1900.
CGoodTime::CGoodTime() : m_time{} {}

// Takes the month as 1-12 and the full year; tm wants 0-11 and years since 1900, hence the two
// subtractions. The checks come first because SetDays uses the month as a table index.
CGoodTime::CGoodTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) : m_time{} {
    GT_ASSERT(nDay >= 1 && nDay <= 31, "nDay >= 1 && nDay <= 31");
    GT_ASSERT(nMonth >= 1 && nMonth <= 12, "nMonth >= 1 && nMonth <= 12");
    GT_ASSERT(nYear >= 1900, "nYear >= 1900");
    m_time.tm_sec = nSec;
    m_time.tm_min = nMin;
    m_time.tm_hour = nHour;
    m_time.tm_mday = nDay;
    m_time.tm_mon = nMonth - 1;
    m_time.tm_year = nYear - 1900;
    m_time.tm_isdst = nDST;
    SetDays(&m_time);
}

// The date word holds the day in bits 0-4, the month in bits 5-8 and the year in bits 9-15. For
// 0x5A21 that gives day 1, month 1 and year field 45, so 1 January 2025.
CGoodTime::CGoodTime(unsigned short wDosDate, unsigned short wDosTime, int nDST) : m_time{} {
    // A month field of 0 or 13-15, or a day of 0, occurs on damaged volumes: clamp instead of
    // asserting. The year field spans 1980-2107, always valid.
    int nMonth = (wDosDate >> 5) & 0x0F;
    // Without the clamp a month field of 0 would become tm_mon -1 and stop the process in SetDays.
    // A field of 15 becomes December.
    nMonth = nMonth < 1 ? 1 : (nMonth > 12 ? 12 : nMonth);
    const int nDay = wDosDate & 0x1F;
    // The field counts two-second steps: 29 gives 58, while 30 and 31 give 60 and 62. Those, like
    // minutes up to 63 and hours up to 31, are kept as they are.
    m_time.tm_sec = (wDosTime & 0x1F) * 2;
    m_time.tm_min = (wDosTime >> 5) & 0x3F;
    m_time.tm_hour = wDosTime >> 11;
    m_time.tm_mday = nDay < 1 ? 1 : nDay;
    m_time.tm_mon = nMonth - 1;
    // The field counts from 1980 and tm_year from 1900, hence 80: a field of 44 becomes 124, the
    // year 2024.
    m_time.tm_year = (wDosDate >> 9) + 80;
    m_time.tm_isdst = nDST;
    SetDays(&m_time);
}

// Builds a temporary through the field constructor, so its checks on month and day apply here too.
// wDayOfWeek is not used; the weekday is worked out again from the date.
CGoodTime::CGoodTime(const SYSTEMTIME& sysTime, int nDST) : m_time{} {
    GT_ASSERT(sysTime.wYear >= 1900, "sysTime.wYear >= 1900");
    *this = CGoodTime(sysTime.wYear, sysTime.wMonth, sysTime.wDay, sysTime.wHour, sysTime.wMinute,
                      sysTime.wSecond, nDST);
}

CGoodTime::CGoodTime(const FILETIME& /*fileTime*/, int /*nDST*/) : m_time{} {}

// Needs tm_year, tm_mon and tm_mday to be set already, and writes only tm_yday and tm_wday. Code
// that changes the date fields must call it again or adjust both results itself, as GetGmtTm does.
void CGoodTime::SetDays(tm* ptm) {
    GT_ASSERT((ptm->tm_mon >= 0) && (ptm->tm_mon <= 11), "(ptm->tm_mon >= 0) && (ptm->tm_mon <= 11)");
    const int nYear = ptm->tm_year + 1900;
    const bool bLeap = IsLeapYear(nYear);
    // The leap day counts only from March on. 1 March 2024 gives 59 + 1 - 1 + 1 = 60, and 1 March
    // 2023 gives 59.
    ptm->tm_yday = kDaysBeforeMonth[ptm->tm_mon] + ptm->tm_mday - 1 + (ptm->tm_mon > 1 && bLeap ? 1 : 0);

    GT_ASSERT(nYear > 1582, "nYear > 1582");
    // Days since a fixed Gregorian origin; the +2 and +6 align the count with Sunday = 0.
    const long long y = nYear;
    // The years before this one contribute 365 days each plus their leap days, hence y - 1 in the
    // divisions. For 1 March 2024: 738395 + 505 - 20 + 5 + 60 + 2 = 738947, which leaves 6 when
    // divided by 7; the next line makes that (6 + 6) % 7 = 5, a Friday.
    const long long days = y * 365 - 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + ptm->tm_yday + 2;
    ptm->tm_wday = static_cast<int>((days % 7 + 6) % 7);
}

// Century years are leap years only when divisible by 400: 2000 is one, 2100 is not.
bool CGoodTime::IsLeapYear(int nYear) {
    GT_ASSERT(nYear > 1900, "nYear > 1900");
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

CGoodTime CGoodTime::GetCurrentTime() {
    tzset(); // sets `daylight` and lets localtime_r see the current TZ
    const time_t now = time(nullptr);
    tm local{};
    // A failed conversion is not reported; the caller gets the start of 1970 instead.
    if (localtime_r(&now, &local) == nullptr) return CGoodTime(1970, 1, 1, 0, 0, 0, 0);
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0, SYSTEMTIME uses the full year and 1-12. The
    // constructor called at the end turns both back.
    st.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    st.wDay = static_cast<uint16_t>(local.tm_mday);
    st.wHour = static_cast<uint16_t>(local.tm_hour);
    st.wMinute = static_cast<uint16_t>(local.tm_min);
    st.wSecond = static_cast<uint16_t>(local.tm_sec);
    return CGoodTime(st, daylight);
}

// The returned pointer refers to per-thread scratch that the next call on this thread overwrites,
// for whichever object it is made; pass ptm to keep a copy. The fields come out exactly as stored,
// without carrying or a zone shift.
tm* CGoodTime::GetLocalTm(tm* ptm) const {
    if (ptm != nullptr) *ptm = m_time;
    s_tLocal = m_time;
    return &s_tLocal;
}

// Applies no zone offset: it copies the time and carries overflow upward, starting from seconds
// above 59 and moving one unit at a time. 31 December 2023 23:59:60 becomes minute 60, then hour
// 24, then day 32, and ends as 1 January 2024 00:00:00. The object itself is unchanged, and the
// result pointer has the same lifetime as that of GetLocalTm.
tm* CGoodTime::GetGmtTm(tm* ptm) const {
    s_tAdjusted = m_time;
    if (s_tAdjusted.tm_sec > 59) {
        int lAdjusted = s_tAdjusted.tm_sec / 60;
        s_tAdjusted.tm_sec %= 60;
        s_tAdjusted.tm_min += lAdjusted;
        if (s_tAdjusted.tm_min > 59) {
            lAdjusted = s_tAdjusted.tm_min / 60;
            s_tAdjusted.tm_min %= 60;
            s_tAdjusted.tm_hour += lAdjusted;
            if (s_tAdjusted.tm_hour > 23) {
                lAdjusted = s_tAdjusted.tm_hour / 24;
                // The month step below can handle a carry of one day only. The largest DOS time
                // stays within that: 31:63:62 carries to hour 32, which is one day and 8 hours.
                GT_ASSERT((lAdjusted < 2) && (lAdjusted > -2), "( lAdjusted < 2 ) && ( lAdjusted > -2 )");
                s_tAdjusted.tm_hour %= 24;
                s_tAdjusted.tm_yday += lAdjusted;
                // Saturday is 6, so one day more wraps to 0, Sunday.
                s_tAdjusted.tm_wday = (s_tAdjusted.tm_wday + lAdjusted) % 7;
                GT_ASSERT((s_tAdjusted.tm_wday >= 0) && (s_tAdjusted.tm_wday <= 6),
                          "(s_tAdjusted.tm_wday >= 0) && (s_tAdjusted.tm_wday <= 6)");
                s_tAdjusted.tm_mday += lAdjusted;

                const int nMon = s_tAdjusted.tm_mon; // 0-11: every constructor keeps it there
                int nMonthDays = kDaysInMonth[nMon];
                if (nMon == 1 && IsLeapYear(s_tAdjusted.tm_year + 1900)) ++nMonthDays;
                if (s_tAdjusted.tm_mday > nMonthDays) {
                    // Setting 1 is enough because at most one day was carried. It also covers a
                    // stored day beyond the month's end, such as 31 April, which is 32 at this
                    // point.
                    s_tAdjusted.tm_mday = 1;
                    if (++s_tAdjusted.tm_mon > 11) {
                        s_tAdjusted.tm_mon = 0;
                        ++s_tAdjusted.tm_year;
                        // The increment made above would leave 365 or 366 here; the first day of
                        // the new year is 0.
                        s_tAdjusted.tm_yday = 0;
                    }
                }
            }
        }
    }
    if (ptm != nullptr) *ptm = s_tAdjusted;
    return &s_tAdjusted;
}

// Equality covers the nine standard fields, the daylight flag included, so the same clock time
// with another nDST is not equal. Comparing by field keeps padding bytes out of the result.
bool CGoodTime::operator==(CGoodTime time) const {
    const tm& a = m_time;
    const tm& b = time.m_time;
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
           a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday &&
           a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst;
}

bool CGoodTime::operator!=(CGoodTime time) const {
    return !(*this == time);
}

bool CGoodTime::operator<(CGoodTime time) const {
    // The year decides first, because the seconds count restarts each January.
    if (m_time.tm_year != time.m_time.tm_year) return m_time.tm_year < time.m_time.tm_year;
    return SecondsInYear(m_time) < SecondsInYear(time.m_time);
}

bool CGoodTime::operator>(CGoodTime time) const {
    if (m_time.tm_year != time.m_time.tm_year) return m_time.tm_year > time.m_time.tm_year;
    return SecondsInYear(m_time) > SecondsInYear(time.m_time);
}

// Combines an ordering that ignores tm_isdst with an equality that includes it. Two times that
// differ only in that flag are neither less nor greater nor equal, so both <= and >= are false for
// them.
bool CGoodTime::operator<=(CGoodTime time) const {
    return *this < time || *this == time;
}

bool CGoodTime::operator>=(CGoodTime time) const {
    return *this > time || *this == time;
}

// Prints the stored fields, so a DOS second of 62 appears as "62"; FormatGmt prints it after
// carrying.
CStringA CGoodTime::Format(const char* pFormat) const {
    return FormatTm(m_time, pFormat);
}

CStringA CGoodTime::FormatGmt(const char* pFormat) const {
    tm adjusted;
    GetGmtTm(&adjusted);
    return FormatTm(adjusted, pFormat);
}

CStringA CGoodTime::Format(unsigned int /*nFormatID*/) const {
    return CStringA("");
}

CStringA CGoodTime::FormatGmt(unsigned int /*nFormatID*/) const {
    return CStringA("");
}

// Copies plain text and replaces each % code with a field of t. A null format gives an empty
// string. Formats must come from the program and not from data, since an unknown code ends the
// process.
CStringA CGoodTime::FormatTm(const tm& t, const char* pFormat) {
    std::string out;
    const char* p = pFormat != nullptr ? pFormat : "";
    while (*p != '\0') {
        const char ch = *p++;
        if (ch != '%') {
            out += ch;
            // A letter takes the byte after it along uninterpreted, so "ab%d" keeps "%d" a code
            // but "a%d" copies "%" literally.
            if (std::isalpha(static_cast<unsigned char>(ch))) {
                if (*p == '\0') break;
                out += *p++;
            }
            continue;
        }

        // p stays on the code until the increment after the switch. With a % at the end of the
        // format, code is the terminator and the default case stops before p could move past it.
        const char code = *p;
        switch (code) {
        case '%':
            out += '%';
            break;
        case 'a':
            out += NameAt(kDayAbbrev, t.tm_wday);
            break;
        case 'A':
            out += NameAt(kDayName, t.tm_wday);
            break;
        case 'b':
            out += NameAt(kMonthAbbrev, t.tm_mon);
            break;
        case 'B':
            out += NameAt(kMonthName, t.tm_mon);
            break;
        // These four codes share one output, date and time as in "03/01/24 14:05:09".
        case 'c':
        case 'U':
        case 'W':
        case 'w':
            AppendNumbers(out, "%02d/%02d/%02d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100,
                          t.tm_hour, t.tm_min, t.tm_sec);
            break;
        case 'd':
            AppendNumbers(out, "%02d", t.tm_mday);
            break;
        case 'H':
            AppendNumbers(out, "%02d", t.tm_hour);
            break;
        case 'I':
            // Hour 0 stays "00" and 12 stays "12": the dial used by the listings.
            AppendNumbers(out, "%02d", t.tm_hour > 12 ? t.tm_hour - 12 : t.tm_hour);
            break;
        case 'j':
            // tm_yday starts at 0, so 1 January prints as "001".
            AppendNumbers(out, "%03d", t.tm_yday + 1);
            break;
        case 'm':
            AppendNumbers(out, "%02d", t.tm_mon + 1);
            break;
        case 'M':
            AppendNumbers(out, "%02d", t.tm_min);
            break;
        case 'p':
            out += t.tm_hour > 12 ? "PM" : "AM";
            break;
        case 'S':
            AppendNumbers(out, "%02d", t.tm_sec);
            break;
        case 'x':
            AppendNumbers(out, "%02d/%02d/%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
            break;
        case 'X':
            AppendNumbers(out, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
            break;
        case 'y':
            AppendNumbers(out, "%02d", t.tm_year % 100);
            break;
        case 'Y':
            AppendNumbers(out, "%04d", t.tm_year + 1900);
            break;
        case 'Z':
        case 'z':
            tzset();
            // tzname is filled by tzset, hence the call before it. The names are those of the
            // process's current zone, since the object stores none; any nonzero flag, negative
            // ones too, selects the daylight name.
            out += tzname[t.tm_isdst != 0 ? 1 : 0];
            break;
        default: // includes a % at the very end of the format
            FailAssertion(__LINE__, "FALSE");
        }
        ++p;
    }
    return CStringA(out.c_str());
}
