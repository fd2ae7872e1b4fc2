// Directory entries on crafted bytes: long-name gathering (both forms, bounds, hostile units, the UTF-8
// narrow form), display names of 8.3 entries with their lower-case bits, and FAT date and time words.
#include "DirEntry.h"
#include "FAT32FileSystem.h"
#include "FatDirEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using testsupport::EntryBytes;
using testsupport::LongNameSlots;
using testsupport::ShortName;

namespace {

// Gathers the given slots (on-disk order) into a fresh engine.
struct Gathered {
    // UTF-8 text as fat::LongNameText returns it, with '/' and inner zero units turned into '_'
    // and a name of only dots turned into underscores.
    std::string narrow;
    // Copied from the engine's zero-terminated buffer, so it ends at the first zero unit. Unlike
    // the narrow form it keeps "." and "..", and a zero unit inside the name is dropped, not
    // replaced: "ab\0cd" gives "abcd" here and "ab_cd" in the narrow form.
    std::wstring wide;
};

// Each slot's 13 units go in front of what the engine has gathered so far, because a name's last
// part stands first on disk. The engine is new on each call, so nothing gathered earlier leaks
// into a result, and both forms are copied out before it is destroyed.
Gathered Gather(const std::vector<EntryBytes>& slots) {
    CFAT32FileSystem engine;
    for (const EntryBytes& slot : slots)
        engine.ParseLongFileEntry(slot.data());
    return {fat::LongNameText(engine.m_strLongName).GetString(), engine.m_wszLongName};
}

// The slots of a long name carry a checksum of the 8.3 name they belong to, so a short name is
// needed even where no short entry follows.
std::vector<EntryBytes> Slots(std::u16string_view name) {
    return LongNameSlots(name, ShortName("X.TXT"));
}

// Converts unit by unit and does not join surrogate pairs, so the result has as many elements as
// the input.
std::wstring Wide(std::u16string_view name) {
    return std::wstring(name.begin(), name.end());
}

struct NameRow {
    const char* label;
    std::u16string name;
    std::string narrow;
    std::wstring wide;
};

// Here n counts repetitions, not units, so the result is n times the length of the given text.
std::u16string Repeat(std::u16string_view unit, size_t n) {
    std::u16string out;
    for (size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

std::string Repeat(std::string_view bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += bytes;
    return out;
}

// U+4E2D: one unit, three UTF-8 bytes. 1024 / 3 leaves a partial sequence at the narrow cap.
constexpr char16_t kCjk[] = u"\u4E2D";
// 0x4E2D is 0100 111000 101101 in groups of 4, 6 and 6 bits; with the lead 1110 and the
// continuation marks 10 that gives E4 B8 AD.
constexpr char kCjkUtf8[] = "\xE4\xB8\xAD";

// Some literals are split before a "b" because a hex escape takes every hex digit after it:
// "\x80b" would be read as one escape. The pair D83D DE00 is U+1F600, F0 9F 98 80 in UTF-8, while
// a half without its partner becomes U+FFFD, EF BF BD, in the narrow form and stays as it is in
// the wide one.
const NameRow kNames[] = {
    {"ThreeSlotsInReadingOrder", u"A fairly long file name.txt", "A fairly long file name.txt",
     L"A fairly long file name.txt"},
    {"ExactlyThirteen", u"ABCDEFGHIJKLM", "ABCDEFGHIJKLM", L"ABCDEFGHIJKLM"},
    {"TwoFullSlots", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
     L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"PaddingIsCut", u"Short", "Short", L"Short"},
    {"SlashUnitIsNoSeparator", u"a/b", "a_b", L"a_b"},
    // Units whose low byte is '/' or 0 are ordinary letters in UTF-8: no separator, no early end.
    {"HighUnitWithSlashLowByte", u"x\u012Fy", "x\xC4\xAFy", L"x\u012Fy"},
    {"HighUnitWithZeroLowByte", u"x\u0100y", "x\xC4\x80y", L"x\u0100y"},
    {"AccentedLettersAreUtf8", u"Caf\u00E9.jpg", "Caf\xC3\xA9.jpg", L"Caf\u00E9.jpg"},
    {"CapitalAccent", u"\u00C9t\u00E9", "\xC3\x89t\xC3\xA9", L"\u00C9t\u00E9"},
    {"CjkUnit", u"\u4E2D\u6587.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt", L"\u4E2D\u6587.txt"},
    {"SurrogatePairIsOneCharacter",
     u"a\xD83D\xDE00"
     u"b",
     "a\xF0\x9F\x98\x80"
     "b",
     L"a\xD83D\xDE00"
     "b"},
    // Unit 13 is the high half, unit 14 (the next slot, gathered first) the low half.
    {"SurrogatePairAcrossSlots", u"ABCDEFGHIJKL\xD83D\xDE00.png", "ABCDEFGHIJKL\xF0\x9F\x98\x80.png",
     L"ABCDEFGHIJKL\xD83D\xDE00.png"},
    {"LoneHighSurrogate",
     u"a\xD83D"
     u"b",
     "a\xEF\xBF\xBD"
     "b",
     L"a\xD83D"
     "b"},
    {"LoneLowSurrogate", u"a\xDE00", "a\xEF\xBF\xBD", L"a\xDE00"},
    {"HighSurrogateAtTheEnd", u"a\xD83D", "a\xEF\xBF\xBD", L"a\xD83D"},
    {"TwoHighSurrogates", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", L"\xD83D\xD83D\xDE00"},
    {"ZeroUnitInsideTheName", std::u16string(u"ab\0cd", 5), "ab_cd", L"abcd"},
    {"DotBecomesUnderscore", u".", "_", L"."},
    {"DotDotBecomesUnderscores", u"..", "__", L".."},
    // The longest valid name: 765 bytes, whole.
    {"LongestNameOfThreeByteCharacters", Repeat(kCjk, 255), Repeat(kCjkUtf8, 255),
     std::wstring(255, L'\u4E2D')},
    // Over-long (orphan slots): the front 341 characters fill 1023 bytes; the 342nd would split.
    {"NarrowCapKeepsWholeCharacters", Repeat(kCjk, 27 * 13), Repeat(kCjkUtf8, 1024 / 3),
     std::wstring(fat::kMaxWideLongName, L'\u4E2D')},
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row
// instead of the raw bytes of the struct.
void PrintTo(const NameRow& row, std::ostream* os) {
    *os << row.label;
}

class LongNames : public ::testing::TestWithParam<NameRow> {};

} // namespace

TEST_P(LongNames, GatheredForms) {
    const Gathered g = Gather(Slots(GetParam().name));
    EXPECT_EQ(g.narrow, GetParam().narrow);
    EXPECT_EQ(g.wide, GetParam().wide);
    // The decoder has to accept the whole text, so a character cut in half at the cap would show
    // up here as well as in the comparison.
    EXPECT_NO_THROW(testsupport::Utf8ToUtf16(g.narrow)) << "not valid UTF-8";
    // The cap counts bytes, not characters, so a name of three-byte characters reaches it after a
    // third as many units as an ASCII name.
    EXPECT_LE(g.narrow.size(), fat::kMaxNarrowLongName);
}

// The label becomes part of the test's name, so labels must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, LongNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LongNameGathering, DeletedSlotsAreGatheredLikeLiveOnes) {
    std::vector<EntryBytes> slots = Slots(u"Deleted long name.doc");
    // The mark overwrites the sequence number in each slot, so the order of the parts can come
    // only from the order in which the slots are read.
    for (EntryBytes& slot : slots)
        slot[0] = 0xE5;
    EXPECT_EQ(Gather(slots).narrow, "Deleted long name.doc");
}

TEST(LongNameGathering, OrphanSlotsAttachToTheNextShortEntry) {
    CFAT32FileSystem engine;
    for (const EntryBytes& slot : Slots(u"Orphaned name"))
        engine.ParseLongFileEntry(slot.data());
    // The slots were made for X.TXT, so their checksum does not belong to REAL.TXT; the gathered
    // name is expected to attach all the same.
    const EntryBytes shortEntry = testsupport::DirEntry::Make("REAL.TXT", 0x20, 5, 10).Encode();
    engine.ParseDirectoryEntry(shortEntry.data());
    EXPECT_TRUE(engine.HasLongName());
    EXPECT_EQ(engine.CurrentDisplayName(), "Orphaned name");
    // Clearing drops only the long name. The parsed short entry stays, so the display name falls
    // back to REAL.TXT.
    engine.ClearLongName();
    EXPECT_FALSE(engine.HasLongName());
    EXPECT_EQ(engine.CurrentDisplayName(), "REAL.TXT");
    EXPECT_EQ(engine.m_wszLongName[0], L'\0');
}

// 25 slots of 13 units: no terminator, more than the wide buffer holds.
TEST(LongNameGathering, TwentyFiveOrphanSlotsStayInBounds) {
    std::u16string name;
    for (int i = 0; i < 25 * 13; ++i)
        name.push_back(char16_t('a' + i % 26));
    const Gathered g = Gather(Slots(name));
    // 325 ASCII units take 325 bytes, which is below the narrow cap, so this form keeps the whole
    // name while the wide one is cut.
    EXPECT_EQ(g.narrow, std::string(name.begin(), name.end()));
    ASSERT_EQ(g.wide.size(), fat::kMaxWideLongName);
    EXPECT_EQ(g.wide, Wide(name).substr(0, fat::kMaxWideLongName));
}

TEST(LongNameGathering, HundredSlotsKeepTheFrontOfBothForms) {
    std::u16string name;
    for (int i = 0; i < 25 * 13; ++i)
        name.push_back(char16_t('A' + i % 26));
    // Four rounds of 325 units make 1300, more than the 1024 bytes of the narrow form. Parts are
    // added at the front, so the 276 bytes cut at the end come from the slots read first.
    std::vector<EntryBytes> slots;
    for (int round = 0; round < 4; ++round)
        for (const EntryBytes& slot : Slots(name))
            slots.push_back(slot);
    const Gathered g = Gather(slots);
    const std::string narrowName(name.begin(), name.end());
    const std::string four = narrowName + narrowName + narrowName + narrowName;
    EXPECT_EQ(g.narrow, four.substr(0, fat::kMaxNarrowLongName));
    EXPECT_EQ(g.wide.size(), fat::kMaxWideLongName);
}

// Orphan slots stand on disk before the slots of the next name, so they are gathered behind its end.
TEST(LongNameGathering, NarrowFormEndsAtTheNamesEnd) {
    std::vector<EntryBytes> slots = Slots(u"Orphan");
    for (const EntryBytes& slot : Slots(u"Owner"))
        slots.push_back(slot);
    // "Owner" has 5 units, so its slot holds a zero unit after them. Without the cut at that unit,
    // text of "Orphan", which now lies behind it, would be part of the name.
    EXPECT_EQ(Gather(slots).narrow, "Owner");
}

TEST(LongNameGathering, FirstUnitZeroCountsAsNoName) {
    // Built by hand: 0x41 is sequence number 1 with the last-slot bit 0x40, and 0x0F is the
    // long-name attribute. The loop fills 12 of the 13 units with 0xFFFF padding and leaves the
    // one at offset 1 zero, so the name ends before its first character.
    EntryBytes slot{};
    slot[0] = 0x41;
    slot[11] = 0x0F;
    for (size_t off : {3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
        slot[off] = 0xFF;
        slot[off + 1] = 0xFF;
    }
    CFAT32FileSystem engine;
    engine.ParseLongFileEntry(slot.data());
    EXPECT_FALSE(engine.HasLongName());
}

struct ShortRow {
    const char* label;
    // The eleven bytes as they stand on disk, padded with spaces and without a dot; the twelfth is
    // the literal's terminator.
    const char name[12];
    uint8_t attribute;
    uint8_t ntByte;
    const char* display;
};

// A file gets a dot after its first eight bytes even when the extension is blank, a folder never
// does. The case bits still split a folder's name at eight: 0x08 turns ABCDEFGHIJK into
// abcdefghIJK. 0xE7 sets every bit except 0x08 and 0x10, so it must change nothing.
const ShortRow kShortNames[] = {
    {"File", "README  TXT", 0x20, 0x00, "README.TXT"},
    {"Folder", "DOCS       ", 0x10, 0x00, "DOCS"},
    {"NoExtension", "NOEXT      ", 0x20, 0x00, "NOEXT."},
    {"FullEleven", "ABCDEFGHIJK", 0x20, 0x00, "ABCDEFGH.IJK"},
    {"FolderKeepsAllEleven", "ABCDEFGHIJK", 0x10, 0x00, "ABCDEFGHIJK"},
    {"EarlyZeroByte", "AB\0DEFGHIJK", 0x20, 0x00, "AB."},
    {"SlashIsNoSeparator", "A/B     TXT", 0x20, 0x00, "A_B.TXT"},
    {"VolumeLabelIsAFile", "MY DISK    ", 0x08, 0x00, "MY DISK."},
    // The NT byte's lower-case bits: 0x08 the base name, 0x10 the extension.
    {"FileLowerBase", "NOTES   TXT", 0x20, 0x08, "notes.TXT"},
    {"FileLowerExtension", "NOTES   TXT", 0x20, 0x10, "NOTES.txt"},
    {"FileLowerBoth", "NOTES   TXT", 0x20, 0x18, "notes.txt"},
    {"OtherNtBitsChangeNothing", "NOTES   TXT", 0x20, 0xE7, "NOTES.TXT"},
    {"LowerNoExtensionKeepsItsDot", "NOEXT      ", 0x20, 0x18, "noext."},
    {"LowerOnlyTouchesLetters", "FILE~1  TX\xC9", 0x20, 0x18, "file~1.tx\xC9"},
    {"FolderLowerBase", "TMP        ", 0x10, 0x08, "tmp"},
    {"FolderLowerBoth", "ABCDEFGHIJK", 0x10, 0x18, "abcdefghijk"},
    {"FolderLowerBaseOnly", "ABCDEFGHIJK", 0x10, 0x08, "abcdefghIJK"},
    {"FolderLowerExtensionOnly", "ABCDEFGHIJK", 0x10, 0x10, "ABCDEFGHijk"},
    {"DeletedFileKeepsItsFirstByte", "\xE5OTES   TXT", 0x20, 0x18, "\xE5otes.txt"},
    {"DeletedFolderKeepsItsFirstByte", "\xE5MP        ", 0x10, 0x08, "\xE5mp"},
};

void PrintTo(const ShortRow& row, std::ostream* os) {
    *os << row.label;
}

class ShortNames : public ::testing::TestWithParam<ShortRow> {};

TEST_P(ShortNames, DisplayName) {
    uint8_t bytes[32] = {};
    // A fixed count of 11, since a string copy would stop at the zero byte in the EarlyZeroByte
    // row and lose what follows it.
    std::memcpy(bytes, GetParam().name, 11);
    bytes[11] = GetParam().attribute;
    bytes[12] = GetParam().ntByte;
    const fat::DirEntry entry = fat::ParseDirEntry(bytes);
    // The parsed name has room for a terminator behind its 11 bytes, which lets it be used as a C
    // string.
    EXPECT_EQ(entry.name[11], '\0');
    EXPECT_STREQ(fat::ShortDisplayName(entry).GetString(), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortNames, ::testing::ValuesIn(kShortNames),
                         [](const auto& info) { return std::string(info.param.label); });

// Without slots the current entry's display name is the 8.3 one, with its case.
TEST(ShortNames, CurrentEntryWithoutLongNameUsesTheLowerCaseBits) {
    CFAT32FileSystem engine;
    testsupport::DirEntry e = testsupport::DirEntry::Make("NOTES.TXT", 0x20, 5, 10);
    e.ntByte = 0x18;
    engine.ParseDirectoryEntry(e.Encode().data());
    EXPECT_EQ(engine.CurrentDisplayName(), "notes.txt");
}

TEST(DirectoryEntry, FieldsComeFromTheirOffsets) {
    // The cluster is stored as two 16-bit halves in separate places, here 0x1234 and 0x5678, so
    // swapped halves would give 0x56781234. The size has its top bit set and must come back
    // unsigned.
    testsupport::DirEntry e = testsupport::DirEntry::Make("FILE.BIN", 0x21, 0x12345678, 0xCAFEF00D);
    e.ntByte = 0x18;
    e.createTenths = 99;
    e.accessDate = 0x5A5A;
    const EntryBytes bytes = e.Encode();
    const fat::DirEntry d = fat::ParseDirEntry(bytes.data());
    EXPECT_STREQ(d.name, "FILE    BIN");
    EXPECT_EQ(d.attribute, 0x21);
    EXPECT_EQ(d.ntByte, 0x18);
    EXPECT_EQ(d.createTenths, 99);
    EXPECT_EQ(d.createTime, e.createTime);
    EXPECT_EQ(d.createDate, e.createDate);
    EXPECT_EQ(d.accessDate, 0x5A5A);
    EXPECT_EQ(d.writeTime, e.writeTime);
    EXPECT_EQ(d.writeDate, e.writeDate);
    // All 32 bits come back, including the top four, which FAT32 does not count as part of the
    // cluster number.
    EXPECT_EQ(d.FirstCluster(), 0x12345678u);
    EXPECT_EQ(d.size, 0xCAFEF00Du);
}

struct TimeRow {
    const char* label;
    // Packed FAT words. The time holds the hour from bit 11, the minute from bit 5 and the seconds
    // halved in the low five bits; the date holds the years since 1980 from bit 9, the month from
    // bit 5 and the day below.
    uint16_t time, date;
    int year, month, day, hour, minute, second;
};

// A field out of range becomes 1 and the others keep their values: a seconds field of 30 would
// mean 60 seconds and gives 1, and 15:33 with field 31 gives 15:33:01. Zero is valid for hour,
// minute and second but not for month or day, so two zero words give 1 January 1980, 00:00:00.
const TimeRow kTimes[] = {
    {"ZeroWords", 0, 0, 1980, 1, 1, 0, 0, 0},
    {"Year2030Stays", testsupport::FatTime(10, 20, 30), testsupport::FatDate(2030, 6, 15), 2030, 6, 15, 10,
     20, 30},
    {"LastValidMoment", testsupport::FatTime(23, 59, 58), testsupport::FatDate(2107, 12, 31), 2107, 12, 31,
     23, 59, 58},
    {"MonthZero", 0, uint16_t(testsupport::FatDate(2021, 1, 5) & ~0x01E0), 2021, 1, 5, 0, 0, 0},
    {"MonthThirteen", 0, uint16_t((testsupport::FatDate(2021, 1, 5) & ~0x01E0) | (13 << 5)), 2021, 1, 5, 0, 0,
     0},
    {"DayZero", 0, uint16_t(testsupport::FatDate(2021, 3, 1) & ~0x1F), 2021, 3, 1, 0, 0, 0},
    {"Hour24", uint16_t(24 << 11), testsupport::FatDate(2021, 3, 1), 2021, 3, 1, 1, 0, 0},
    {"Minute60", uint16_t(60 << 5), testsupport::FatDate(2021, 3, 1), 2021, 3, 1, 0, 1, 0},
    {"SecondsField30", uint16_t(30), testsupport::FatDate(2021, 3, 1), 2021, 3, 1, 0, 0, 1},
    {"SecondsField31", uint16_t((15 << 11) | (33 << 5) | 31), testsupport::FatDate(2004, 1, 1), 2004, 1, 1,
     15, 33, 1},
};

class FatTimes : public ::testing::TestWithParam<TimeRow> {};

TEST_P(FatTimes, OnlyInvalidFieldsAreReplaced) {
    CFAT32FileSystem engine;
    CGoodTime time;
    engine.GetCTimeForDirEntry(GetParam().time, GetParam().date, time);
    tm t{};
    time.GetLocalTm(&t);
    // struct tm counts years from 1900 and months from 0, while the table holds calendar values.
    EXPECT_EQ(t.tm_year + 1900, GetParam().year);
    EXPECT_EQ(t.tm_mon + 1, GetParam().month);
    EXPECT_EQ(t.tm_mday, GetParam().day);
    EXPECT_EQ(t.tm_hour, GetParam().hour);
    EXPECT_EQ(t.tm_min, GetParam().minute);
    EXPECT_EQ(t.tm_sec, GetParam().second);
    // -1 means that daylight saving is not known, as FAT words carry no such information. The
    // struct starts zeroed, so the value must come from GetLocalTm.
    EXPECT_EQ(t.tm_isdst, -1);
}

INSTANTIATE_TEST_SUITE_P(Rows, FatTimes, ::testing::ValuesIn(kTimes),
                         [](const auto& info) { return std::string(info.param.label); });

// A folder name as a path component: never an extra level, never the folder itself or its parent; the
// deletion mark becomes '~' only in a short name, a long name's UTF-8 lead byte 0xE5 stays.
TEST(FolderPathComponent, OneRuleForShortAndLongNames) {
    struct Row {
        std::string name;
        // Decides what a leading 0xE5 means: the deletion mark in an 8.3 name, or the first byte
        // of a UTF-8 character in a long one, as in E5 86 99 for U+5199.
        bool shortName;
        std::string component;
    };
    // Trailing spaces are dropped, and a name with nothing left becomes "_", so a path never gets
    // an empty component. The row with a zero byte passes its length, since the string would
    // otherwise end after "a".
    const Row rows[] = {
        {"PHOTOS", true, "PHOTOS"},
        {"PHOTOS   ", true, "PHOTOS"},
        {"", true, "_"},
        {"   ", false, "_"},
        {".", false, "_"},
        {"..", true, "__"},
        {"a/b", false, "a_b"},
        {std::string("a\0b", 3), true, "a_b"},
        {"\xE5OTOS", true, "~OTOS"},
        {"\xE5\x86\x99\xE7\x9C\x9F", false, "\xE5\x86\x99\xE7\x9C\x9F"}, // a CJK name
    };
    for (const Row& row : rows)
        EXPECT_EQ(fat::PathComponent(row.name, row.shortName), row.component) << row.name;
}
