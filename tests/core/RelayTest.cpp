// The result relay through the built core and the scripted fake plug-in: each receiver's table (what is
// relayed, with which value and text, and what is dropped), the batches with their "data loading", the
// "CHECK_FILE" texts, the quick-scan records, and records that stay readable after later batches and after
// their plug-in is unloaded.
#include "AppRecorder.h"
#include "CoreFixture.h"
#include "ScanFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using coretest::AppFolder;
using coretest::AppRecorder;
using coretest::CoreScans;
using coretest::kCard;
using coretest::kContext;
using coretest::kFat12;
using coretest::kFat16;
using coretest::kMac;
using coretest::kNowhere;
using coretest::PluginScript;
using coretest::QuickCopy;
using coretest::Received;
using coretest::ScannedCopy;
using coretest::Volumes;
using testsupport::FatType;

// Serves both as a message name and as the text of four fields in a step line, so one constant
// keeps the name and those fields equal.
const std::string kStep = "Tob_Progress_Step_Up";

// A step report as the plug-ins send it, with `change` appended (a later key replaces an earlier one).
std::string StepLine(const std::string& receiver, const std::string& change = "") {
    // Keys 2, 3, 9 and 13 hold the step text and key 8 holds 1. StepLine("file", "|9=x") therefore
    // spoils just key 9, while "|7=5" adds a key that the plain line leaves unset, so each row
    // tests one condition at a time.
    return receiver + "|" + kStep + "|2=" + kStep + "|3=" + kStep + "|9=" + kStep + "|13=" + kStep + "|8=1" +
           change;
}

// googletest builds a new fixture for each test, so script and recorder start fresh. The core is
// declared last and is therefore destroyed first, while the recorder, the script, the app folder
// and the volumes still exist.
class Relay : public ::testing::Test {
protected:
    void SetUp() override {
        // The plug-ins must be in the app folder and the volumes mounted before a test makes its
        // first scan request. One fake binary is placed under four names, so the same script
        // drives whichever plug-in the core picks.
        app.LinkBuiltBundle("Sectrel");
        for (const char* name : {"Fat32", "FAT16", "FAT12", "HFS"})
            app.PlaceFake("FakePlugin", name);
        volumes.MountFat(FatType::Fat32, "sdz1", kCard);
        volumes.MountFat(FatType::Fat16, "sdz2", kFat16);
        volumes.MountFat(FatType::Fat12, "sdz3", kFat12);
        volumes.MountOther("sdz4", kMac, "hfsplus");
    }

    // The recorded messages after the core's own range message, which opens a normal scan.
    std::vector<Received> AfterTheRange() const {
        // Returns a copy without the first message, whatever that message is; a test that cares
        // about the range message checks it separately. The empty case is handled apart because
        // begin() + 1 on an empty vector is undefined.
        const std::vector<Received>& all = recorder.Messages();
        return all.empty() ? all : std::vector<Received>(all.begin() + 1, all.end());
    }

    Volumes volumes;
    AppFolder app;
    PluginScript script;
    AppRecorder recorder;
    CoreScans core;
};

// One scripted line, whether the receiver relays it, and the value and text it then carries.
struct RelayRow {
    // The full script line, starting with the receiver ("file", "quick" or "adv"). ExpectRelayed
    // also cuts the expected message name out of it.
    std::string line;
    bool relayed;
    // Value and text are compared for relayed rows only; in a dropped row they are fillers.
    uint32_t value;
    std::string text;
};

RelayRow Relayed(const std::string& line, uint32_t value, const std::string& text) {
    return {line, true, value, text};
}

RelayRow Dropped(const std::string& line) {
    return {line, false, 0, ""};
}

// Sends every row's line in one scan and checks that exactly the relayed rows arrive, in order, each with
// its value, text, this call's context and no data.
void ExpectRelayed(const std::vector<RelayRow>& rows, const std::vector<Received>& received,
                   const std::string& dump) {
    // Holds pointers into rows, which stay valid because the caller's vector outlives this call
    // and is not changed here.
    std::vector<const RelayRow*> expected;
    for (const RelayRow& row : rows)
        if (row.relayed) expected.push_back(&row);
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, not the test that called it, and the dump shows what did arrive.
    ASSERT_EQ(expected.size(), received.size()) << dump;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]->line);
        // Takes the part between the first and second '|': "file|No of Files|8=4|3=/DCIM/" gives
        // "No of Files". For "adv|disconnected" the second search finds nothing and substr keeps
        // the whole rest.
        const std::string name = expected[i]->line.substr(expected[i]->line.find('|') + 1);
        EXPECT_EQ(name.substr(0, name.find('|')), received[i].name);
        EXPECT_EQ(expected[i]->value, received[i].value);
        EXPECT_EQ(expected[i]->text, received[i].text);
        EXPECT_EQ(kContext, received[i].context);
        EXPECT_TRUE(received[i].dataNull);
    }
}

std::vector<std::string> Lines(const std::vector<RelayRow>& rows) {
    // Dropped rows are sent too; leaving them out would make the drop checks pass without testing
    // anything.
    std::vector<std::string> lines;
    for (const RelayRow& row : rows)
        lines.push_back(row.line);
    return lines;
}

TEST_F(Relay, NormalScanRelaysItsTableAndDropsTheRest) {
    // For this receiver key 8 gives the value and key 3 the text. Progress_Message passes only
    // with the codes RBS, SDT or SPD in key 2, matched by case, and the step line passes only
    // unaltered. Names match exactly, so a different case or a trailing space is enough to drop a
    // line. The plug-in's own range and step lines are dropped as well, which leaves the core's
    // range message as the only one.
    const std::vector<RelayRow> rows = {
        Relayed("file|No of Files|8=4|3=/DCIM/", 4, "/DCIM/"),
        Relayed("file|disconnected|8=2", 2, ""),
        Relayed("file|Progress_Message|2=RBS", 0, ""),
        Relayed("file|Progress_Message|2=SDT|8=3", 3, ""),
        Relayed("file|Progress_Message|2=SPD|3=/DCIM/", 0, "/DCIM/"),
        Dropped("file|Progress_Message|2=XYZ"),
        Dropped("file|Progress_Message|2=rbs"),
        Dropped("file|Progress_Message"),
        Relayed(StepLine("file"), 1, kStep),
        Dropped(StepLine("file", "|2=x")),
        Dropped(StepLine("file", "|3=x")),
        Dropped(StepLine("file", "|9=x")),
        Dropped(StepLine("file", "|13=x")),
        Dropped(StepLine("file", "|12=/dev/sdz1")),
        Dropped(StepLine("file", "|7=5")),
        Dropped(StepLine("file", "|11=9")),
        Dropped("file|TOB_Q_L_SECTOR_SCAN_SET_RANGE|8=9"),
        Dropped("file|TOB_Q_L_SECTOR_SCAN_SET_STEP|8=9"),
        Dropped("file|CHECK_FILE|8=9"),
        Dropped("file|Quick Fat32|8=0"),
        Dropped("file|/DCIM/|8=64|3=1|11=100"), // a single found file
        Dropped("file|no of files|8=1"),
        Dropped("file|No of Files |8=1"),
    };
    std::vector<std::string> lines = Lines(rows);
    // Sets what the fake's function returns instead of sending a message, so it is appended after
    // the rows and has no row to match.
    lines.push_back("return|GetNumRootDirEntries|77");
    script.Write(lines);
    ASSERT_EQ(0, core.Normal(kCard, kContext));
    // Guards the [0] below; without any message the test has to stop here.
    ASSERT_FALSE(recorder.Messages().empty());
    const Received& range = recorder.Messages()[0];
    EXPECT_EQ("TOB_Q_L_SECTOR_SCAN_SET_RANGE", range.name);
    EXPECT_EQ(77u, range.value) << "the plug-in's GetNumRootDirEntries";
    EXPECT_EQ(kContext, range.context);
    ExpectRelayed(rows, AfterTheRange(), recorder.Dump());
}

TEST_F(Relay, QuickScanRelaysItsTableAndOnlyPrintsFinishedScan) {
    // Differs from the normal table in several places: disconnected arrives with 0 although key 8
    // says 5, Progress_Message passes with an unlisted code such as XYZ, and the plug-in's range
    // and step lines are relayed. No range message from the core comes first, so the recorder's
    // full list is compared.
    const std::vector<RelayRow> rows = {
        Relayed("quick|disconnected|8=5", 0, ""),
        Relayed("quick|No of Files|8=3", 3, ""),
        Relayed("quick|Progress_Message|2=XYZ|3=/Folder0/", 0, "/Folder0/"),
        Relayed("quick|Progress_Message|2=SPD|3=/Folder1/", 0, "/Folder1/"),
        Relayed("quick|TOB_Q_L_SECTOR_SCAN_SET_RANGE|8=100", 100, ""),
        Relayed("quick|TOB_Q_L_SECTOR_SCAN_SET_STEP|8=50", 50, ""),
        Dropped(StepLine("quick")),
        Dropped("quick|CHECK_FILE|8=3"),
        Dropped("quick|finished scan|8=2"),
        Dropped("quick|finished adv Scan"),
        Dropped("quick|Quick Fat33"),
    };
    script.Write(Lines(rows));
    testing::internal::CaptureStdout();
    // The result is kept and asserted only after the captured output is fetched. A failed ASSERT
    // returns from the test, and googletest allows just one stdout capture at a time.
    const int result = core.Quick(kCard, kContext);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, result);
    EXPECT_NE(std::string::npos, printed.find("\n\n\nFINISHED\n\n\n"));
    ExpectRelayed(rows, recorder.Messages(), recorder.Dump());
}

TEST_F(Relay, SignatureScansOfVolumeAndDiskRelayTheirTable) {
    // Here the value comes from key 3, not key 8, and the text stays empty. The 7s in keys 2, 4, 5
    // and 6 of the first row are decoys: reading the wrong key would give 7 instead of 1000.
    const std::vector<RelayRow> rows = {
        Relayed("adv|TOB_Q_L_SECTOR_SCAN_SET_RANGE|2=7|3=1000|4=7|5=7|6=7", 1000, ""),
        Relayed("adv|TOB_Q_L_SECTOR_SCAN_SET_STEP|3=20", 20, ""),
        Relayed("adv|No of Files|3=2", 2, ""),
        Relayed("adv|disconnected", 0, ""),
        Dropped("adv|Progress_Message|3=1"),
        Dropped("adv|finished scan|3=1"),
        Dropped("adv|Quick Fat32"),
    };
    script.Write(Lines(rows));
    ASSERT_EQ(0, core.Sector(kCard, kContext));
    ExpectRelayed(rows, recorder.Messages(), recorder.Dump());
    // The script stays in place and the disk scan replays it. Without the clear, its four messages
    // would be added to the four of the volume scan and the count check would fail.
    recorder.Clear();
    ASSERT_EQ(0, core.Physical(3, 100, kContext));
    ExpectRelayed(rows, recorder.Messages(), recorder.Dump());
}

TEST_F(Relay, CheckFileTextIsTheNumberAndTheExtensionOfItsCode) {
    // Codes absent from this table (14 to 19, 22 to 29, 31 to 79, 81 to 120 and those from 163 up)
    // have no type. The loop further down tries the edges of these gaps.
    const struct {
        uint32_t code;
        const char* extension;
    } table[] = {
        {0, "CRW"},    {1, "NEF"},     {2, "PEF"},    {3, "SR2"},   {4, "ORF"},    {5, "X3F"},
        {6, "RAR"},    {7, "ZIP"},     {8, "PNG"},    {9, "JPEG"},  {10, "XLS"},   {11, "HTML"},
        {12, "PDF"},   {13, "MID"},    {20, "CR2"},   {21, "MOV"},  {30, "SRF"},   {80, "MP3"},
        {121, "ARJ"},  {122, "MP1"},   {123, "M1V"},  {124, "FBX"}, {125, "EML"},  {126, "NSF"},
        {127, "HLP"},  {128, "LWP"},   {129, "RPT"},  {130, "WRI"}, {131, "AIF"},  {132, "AIFF"},
        {133, "DVF"},  {134, "M4B"},   {135, "LSO"},  {136, "ASX"}, {137, "BKF"},  {138, "JAR"},
        {139, "GZ"},   {140, "URL"},   {141, "GZIP"}, {142, "RM"},  {143, "MIDI"}, {144, "MBX"},
        {145, "VSS"},  {146, "VSD"},   {147, "VST"},  {148, "MDX"}, {149, "RA"},   {150, "AI"},
        {151, "3GPP"}, {152, "3GPP2"}, {153, "PRM"},  {154, "DBC"}, {155, "EMF"},  {156, "FH11"},
        {157, "JP2"},  {158, "FH9"},   {159, "FH8"},  {160, "EPX"}, {161, "DXF"},  {162, "XAR"},
    };
    // A code without a type before any other: the text is still empty.
    std::vector<std::string> lines;
    // Runs in step with lines and expected: index i in all three describes the same message.
    std::vector<uint32_t> numbers;
    std::vector<std::string> expected;
    // Key 3 carries the file's number and key 5 the type code. The text may be a reference to the
    // last element of expected itself; push_back on a vector copes with such an argument even when
    // it reallocates.
    auto add = [&](uint32_t number, uint32_t code, const std::string& text) {
        lines.push_back("adv|CHECK_FILE|3=" + std::to_string(number) + "|5=" + std::to_string(code));
        numbers.push_back(number);
        expected.push_back(text);
    };
    add(1, 14, ""); // a code without a type before any other: the text is still empty
    // Number 1 went to the code above, so the 60 table rows get 2 to 61, from "2.CRW" for code 0
    // to "61.XAR" for code 162. The ten codes after them take numbers 62 to 71 and still expect
    // "61.XAR".
    uint32_t number = 1;
    for (const auto& row : table) {
        ++number;
        add(number, row.code, std::to_string(number) + "." + row.extension);
    }
    // Codes without a type keep the last text.
    for (uint32_t code : {14u, 19u, 22u, 29u, 31u, 79u, 81u, 120u, 163u, 0xFFFFFFFFu})
        add(++number, code, expected.back());
    // A typed code after the gaps builds a new text again, and the number may go down. In the next
    // line number 8 keeps "7.JPEG": the whole old text stays, including its number, while the
    // value becomes 8.
    add(7, 9, "7.JPEG");
    add(8, 163, "7.JPEG");
    script.Write(lines);
    ASSERT_EQ(0, core.Sector(kCard, kContext));
    // 73 messages are due: one at the start, 60 from the table, ten without a type and these last
    // two. The check also protects the indexing below.
    ASSERT_EQ(expected.size(), recorder.Messages().size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Received& r = recorder.Messages()[i];
        EXPECT_EQ("CHECK_FILE", r.name);
        EXPECT_EQ(expected[i], r.text) << lines[i];
        EXPECT_EQ(numbers[i], r.value) << "the value is the file's number, not its code";
    }
    // The text outlives the scan: a type-less code in the next scan keeps it.
    recorder.Clear();
    // This scan holds no typed code, so "7.JPEG" can only come from state kept since the scan
    // before.
    script.Write({"adv|CHECK_FILE|3=9|5=99"});
    ASSERT_EQ(0, core.Sector(kCard, kContext));
    ASSERT_EQ(1u, recorder.Messages().size());
    EXPECT_EQ("7.JPEG", recorder.Messages()[0].text);
}

// Every batch, empty or from a null list, arrives as "data loading" (0, no data) and then the batch with
// its count and a pointer array.
TEST_F(Relay, EveryBatchFollowsDataLoadingAlsoWhenEmpty) {
    // Selects which scan entry point a row uses; it has to suit the receiver at the start of the
    // row's line.
    enum Request { kNormal, kQuick, kSector };
    // The word "list" makes the fake pass an empty list; without it the list is null. Numbers
    // elsewhere in the line must not be taken for the count: "8=5" and "3=4" still give a batch of
    // 0. The Fat16 and Fat12 rows run on kCard too, a Fat32 volume, because the batch name comes
    // from the script.
    const struct {
        Request request;
        std::string line;
        std::string batch;
        std::string text;
    } rows[] = {
        {kNormal, "file|finished scan|list|3=done", "finished scan", "done"},
        {kNormal, "file|finished scan|8=5", "finished scan", ""}, // a null array counts as empty
        {kQuick, "quick|Quick Fat32|list|4=512", "Quick Fat32", ""},
        {kQuick, "quick|Quick Fat16|4=512|3=x", "Quick Fat16", "x"},
        {kQuick, "quick|Quick Fat12|list", "Quick Fat12", ""},
        {kQuick, "quick|Quick Fat12|8=3", "Quick Fat12", ""},
        {kSector, "adv|finished adv Scan|list", "finished adv Scan", ""},
        {kSector, "adv|finished adv Scan|3=4", "finished adv Scan", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        recorder.Clear();
        script.Write({row.line});
        // Some batches print while they are built; the output is captured only to keep it out of
        // the test log.
        testing::internal::CaptureStdout();
        const int result = row.request == kNormal  ? core.Normal(kCard, kContext)
                           : row.request == kQuick ? core.Quick(kCard, kContext)
                                                   : core.Sector(kCard, kContext);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(0, result);
        std::vector<std::string> names = recorder.Names();
        if (row.request == kNormal) names.erase(names.begin()); // the core's range message
        // Comparing the whole list proves the order and that nothing else arrived. It also ensures
        // that both Last() lookups below find a message.
        ASSERT_EQ((std::vector<std::string>{"data loading", row.batch}), names) << recorder.Dump();
        const Received* loading = recorder.Last("data loading");
        EXPECT_EQ(0u, loading->value);
        EXPECT_TRUE(loading->dataNull);
        EXPECT_EQ("", loading->text);
        EXPECT_EQ(kContext, loading->context);
        const Received* batch = recorder.Last(row.batch);
        EXPECT_EQ(0u, batch->value);
        // Even a batch of 0 carries a pointer, which tells it apart from "data loading", where the
        // data is null.
        EXPECT_FALSE(batch->dataNull);
        EXPECT_EQ(row.text, batch->text);
        EXPECT_EQ(kContext, batch->context);
    }
}

// The quick-batch record of one list entry: name rule, folder flag, first cluster and sector count.
TEST_F(Relay, QuickBatchRecordsFollowTheNameAndCountRules) {
    // A file's name is its trimmed 8.3 parts joined by a dot, kept even when the extension is
    // blank ("ABCDEFGH."); a folder gets no dot. A first byte of 0xE5, the FAT mark for a deleted
    // entry, becomes '~'. A '/' turns into '_', as do the dots of "." and "..", and a blank folder
    // name becomes "_". A long name, when present, replaces the short one and is also stored in
    // its own field.
    const struct {
        const char* why;
        std::string batch;
        // High and low are the two 16-bit halves of the first cluster: 1 and 2 give 1 * 65536 + 2
        // = 65538. The rows with 0x8000 and 0xFFFF catch a result that is treated as signed. Bit
        // 0x10 of the attribute marks a folder, also among other bits, as in 0x16.
        std::string entry; // 8.3 bytes;attribute;size;high;low;folder;long name
        // Bytes per sector, with 0 counting as 512. The sector count rounds up: 5000 / 512 gives
        // 10, 1024 / 512 exactly 2, and 0 bytes 0. For size 0xFFFFFFFF the answer is 8388608;
        // adding 511 in 32 bits would wrap round and give 0. A unit of 0x100000000 must give 1,
        // whereas cutting it to 32 bits would leave 0, then 512, and so 10.
        uint64_t unit;
        // In order: name, folder, long name, first cluster, folder flag, size and sector count.
        QuickCopy expected;
    } rows[] = {
        {"8.3 file",
         "Quick Fat32",
         "PHOTO   JPG;0x20;5000;0;3;/Folder0/;",
         512,
         {"PHOTO.JPG", "/Folder0/", "", 3, 0, 5000, 10}},
        {"deleted 8.3 file",
         "Quick Fat32",
         "\\xE5HOTO   JPG;0x20;5000;0;3;/Folder0/;",
         512,
         {"~HOTO.JPG", "/Folder0/", "", 3, 0, 5000, 10}},
        {"long name",
         "Quick Fat32",
         "\\xE5OLIDA~1JPG;0x20;5000;0;3;/Folder0/;Holiday photo.jpg",
         512,
         {"Holiday photo.jpg", "/Folder0/", "Holiday photo.jpg", 3, 0, 5000, 10}},
        {"folder",
         "Quick Fat32",
         "DCIM       ;0x10;0;0;9;/Folder0/;",
         512,
         {"DCIM", "/Folder0/", "", 9, 1, 0, 0}},
        {"folder with other bits",
         "Quick Fat32",
         "DCIM       ;0x16;0;0;9;/;",
         512,
         {"DCIM", "/", "", 9, 1, 0, 0}},
        {"deleted folder",
         "Quick Fat32",
         "\\xE5CIM       ;0x10;0;0;9;/;",
         512,
         {"~CIM", "/", "", 9, 1, 0, 0}},
        {"eight letters, blank extension",
         "Quick Fat32",
         "ABCDEFGH   ;0x20;1;0;4;/;",
         512,
         {"ABCDEFGH.", "/", "", 4, 0, 1, 1}},
        {"'/' in a file's 8.3 bytes",
         "Quick Fat32",
         "A/B     T/T;0x20;1;0;4;/;",
         512,
         {"A_B.T_T", "/", "", 4, 0, 1, 1}},
        {"'/' in a folder's 8.3 bytes",
         "Quick Fat32",
         "A/B        ;0x10;0;0;4;/;",
         512,
         {"A_B", "/", "", 4, 1, 0, 0}},
        {"folder named '.'", "Quick Fat32", ".          ;0x10;0;0;4;/;", 512, {"_", "/", "", 4, 1, 0, 0}},
        {"folder named '..'", "Quick Fat32", "..         ;0x10;0;0;4;/;", 512, {"__", "/", "", 4, 1, 0, 0}},
        {"blank folder name", "Quick Fat32", "           ;0x10;0;0;4;/;", 512, {"_", "/", "", 4, 1, 0, 0}},
        {"lower-case bytes keep their case",
         "Quick Fat32",
         "readme  txt;0x20;3;0;5;/;",
         512,
         {"readme.txt", "/", "", 5, 0, 3, 1}},
        {"high word 1, low 2",
         "Quick Fat32",
         "A       BIN;0x20;1;1;2;/;",
         512,
         {"A.BIN", "/", "", 65538, 0, 1, 1}},
        {"high word 0x8000",
         "Quick Fat32",
         "A       BIN;0x20;1;0x8000;0;/;",
         512,
         {"A.BIN", "/", "", 0x80000000u, 0, 1, 1}},
        {"both words full",
         "Quick Fat32",
         "A       BIN;0x20;1;0xFFFF;0xFFFF;/;",
         512,
         {"A.BIN", "/", "", 0xFFFFFFFFu, 0, 1, 1}},
        {"1024 bytes", "Quick Fat32", "A       BIN;0x20;1024;0;2;/;", 512, {"A.BIN", "/", "", 2, 0, 1024, 2}},
        {"0 bytes", "Quick Fat32", "A       BIN;0x20;0;0;2;/;", 512, {"A.BIN", "/", "", 2, 0, 0, 0}},
        {"unit 0 counts as 512",
         "Quick Fat32",
         "A       BIN;0x20;1000;0;2;/;",
         0,
         {"A.BIN", "/", "", 2, 0, 1000, 2}},
        {"unit 4096", "Quick Fat32", "A       BIN;0x20;5000;0;2;/;", 4096, {"A.BIN", "/", "", 2, 0, 5000, 2}},
        {"largest size",
         "Quick Fat32",
         "A       BIN;0x20;0xFFFFFFFF;0;2;/;",
         512,
         {"A.BIN", "/", "", 2, 0, 0xFFFFFFFFu, 8388608}},
        {"a unit past 32 bits",
         "Quick Fat32",
         "A       BIN;0x20;5000;0;2;/;",
         0x100000000ull,
         {"A.BIN", "/", "", 2, 0, 5000, 1}},
        {"FAT16 batch",
         "Quick Fat16",
         "PHOTO   JPG;0x20;5000;0;3;/Folder0/;",
         512,
         {"PHOTO.JPG", "/Folder0/", "", 3, 0, 5000, 10}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        recorder.Clear();
        script.Write({"quick|" + row.batch + "|4=" + std::to_string(row.unit) + "|entry=" + row.entry});
        // The Fat16 row runs on the FAT16 volume and the others on the Fat32 card.
        ASSERT_EQ(0, core.Quick(row.batch == "Quick Fat16" ? kFat16 : kCard, kContext));
        const Received* batch = recorder.Last(row.batch);
        ASSERT_TRUE(batch) << recorder.Dump();
        ASSERT_EQ(1u, batch->value);
        // The count reported to the callback and the number of records copied must both be 1
        // before quick[0] is read.
        ASSERT_EQ(1u, batch->quick.size());
        EXPECT_EQ(row.expected, batch->quick[0]) << recorder.Dump();
    }
}

TEST_F(Relay, QuickFat12BatchCopiesTheArrayAndReleasesIt) {
    // A found item lists name, folder, first cluster, long name, size and sectors. Unlike the
    // Fat32 batch, the short name stays in the name field beside the long one, and the sector
    // count is taken over as given: 10 for the first file, 0 for the second.
    script.Write({"quick|Quick Fat12|3=t|found=PHOTO.JPG;/DCIM/;5;Holiday.jpg;5000;10|found=B.TXT;/;7;;0;0"});
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, core.Quick(kFat12, kContext));
    const std::string printed = testing::internal::GetCapturedStdout();
    const Received* batch = recorder.Last("Quick Fat12");
    ASSERT_TRUE(batch) << recorder.Dump();
    EXPECT_EQ(2u, batch->value);
    EXPECT_EQ("t", batch->text);
    EXPECT_EQ((std::vector<QuickCopy>{{"PHOTO.JPG", "/DCIM/", "Holiday.jpg", 5, 0, 5000, 10},
                                      {"B.TXT", "/", "", 7, 0, 0, 0}}),
              batch->quick);
    // The count is printed once and then three lines follow for each record, in array order. The
    // exact comparison also rules out any other output during the scan.
    EXPECT_EQ("Number of elements in array : 2\n"
              "File Name : PHOTO.JPG\nFile size : 5000\nFinished in Coredll\n"
              "File Name : B.TXT\nFile size : 0\nFinished in Coredll\n",
              printed);
    // The leak check at the end of the process finds the array released.
}

// The records of a "finished scan" array, made by the plug-in, still read the same after the next scan
// request unloaded that plug-in: no string and no device path points into it any more.
TEST_F(Relay, NormalBatchRecordsOutliveTheirPlugIn) {
    script.Write({"file|finished scan|3=done|found=A.JPG;/DCIM/;5;;100;1|"
                  "found=Long name.txt;/DCIM/Sub/;9;Long name.txt;2000;4"});
    ASSERT_EQ(0, core.Normal(kCard, kContext));
    const Received* batch = recorder.Last("finished scan");
    ASSERT_TRUE(batch) << recorder.Dump();
    ASSERT_EQ(2u, batch->found.size());
    EXPECT_EQ("done", batch->text);
    EXPECT_EQ("A.JPG", batch->found[0].name);
    EXPECT_EQ("/DCIM/Sub/", batch->found[1].folderPath);
    EXPECT_EQ(9u, batch->found[1].firstCluster);
    EXPECT_EQ(2000u, batch->found[1].size);
    EXPECT_EQ(4u, batch->found[1].sectorCount);
    // kCard is mounted from sdz1 in SetUp, and the record names that device.
    EXPECT_EQ("/dev/sdz1", batch->found[0].devicePath);
    // Copies the contents and the record addresses before the next request, so the comparison
    // relies neither on the recorder's storage nor on the batch pointer.
    const std::vector<testsupport::FoundFile> before = batch->found;
    const std::vector<const _FindFileStructs*> at = batch->foundAt;

    const std::string fake = app.BundleFolder("Fat32") + "/Contents/Linux/Fat32.so";
    ASSERT_EQ(0, core.Normal(kNowhere, kContext)) << "unloads the plug-in and loads none for an unknown path";
    // RTLD_NOLOAD only asks whether the library is loaded and never loads it. This check gives the
    // loop below its meaning: with the fake still in memory, a pointer left into it would read
    // correctly and hide the error.
    ASSERT_EQ(nullptr, dlopen(fake.c_str(), RTLD_NOW | RTLD_NOLOAD)) << "the fake is gone";
    for (size_t i = 0; i < at.size(); ++i) {
        // Reads the record again through its old address; the copy in before shows what it held
        // while the plug-in was loaded.
        const testsupport::FoundFile now = testsupport::CopyFound(*at[i]);
        EXPECT_EQ(before[i].name, now.name);
        EXPECT_EQ(before[i].folderPath, now.folderPath);
        EXPECT_EQ(before[i].longName, now.longName);
        EXPECT_EQ(before[i].deletionMarker, now.deletionMarker);
        EXPECT_EQ(before[i].firstText, now.firstText);
        EXPECT_EQ(before[i].secondText, now.secondText);
        EXPECT_EQ(before[i].sourceName, now.sourceName);
        EXPECT_EQ(before[i].devicePath, now.devicePath);
        EXPECT_EQ(before[i].size, now.size);
    }
}

// Quick and signature records of a batch still read the same after later batches replaced them and after
// their plug-in is gone.
TEST_F(Relay, EarlierQuickAndSignatureRecordsStayReadable) {
    // One script serves both requests, since the quick scan takes the "quick" line and the
    // signature scan the "adv" line.
    script.Write({"quick|Quick Fat32|4=512|entry=PHOTO   JPG;0x20;5000;0;3;/Folder0/;Holiday.jpg",
                  "adv|finished adv Scan|carved=1.JPEG;0x100000002;4096|carved=2.PNG;7;300"});
    ASSERT_EQ(0, core.Quick(kCard, kContext));
    ASSERT_EQ(0, core.Sector(kCard, kContext));
    // Copied by value because the later requests add messages to the recorder. The copy keeps both
    // the contents and the addresses of the first records.
    const Received quick = *recorder.Last("Quick Fat32");
    const Received scanned = *recorder.Last("finished adv Scan");
    // The 64-bit position is split into a low and a high 32-bit half: 0x100000002 becomes 2 and 1,
    // while 7 becomes 7 and 0. The last number is the size.
    EXPECT_EQ((std::vector<ScannedCopy>{{"1.JPEG", 2, 1, 4096}, {"2.PNG", 7, 0, 300}}), scanned.scanned);

    // Different names and numbers make a reused record show up, as its old address would then read
    // OTHER.TXT or 9.ZIP.
    script.Write({"quick|Quick Fat32|4=512|entry=OTHER   TXT;0x20;1;0;4;/;",
                  "adv|finished adv Scan|carved=9.ZIP;9;9"});
    ASSERT_EQ(0, core.Quick(kCard, kContext));
    ASSERT_EQ(0, core.Sector(kCard, kContext));
    ASSERT_EQ(0, core.Normal(kNowhere, kContext)) << "unloads the plug-in and loads none";
    // Goes through the addresses from the first batch, not the records of the second one.
    for (size_t i = 0; i < quick.quickAt.size(); ++i)
        EXPECT_EQ(quick.quick[i], coretest::CopyOf(*quick.quickAt[i]));
    for (size_t i = 0; i < scanned.scannedAt.size(); ++i)
        EXPECT_EQ(scanned.scanned[i], coretest::CopyOf(*scanned.scannedAt[i]));
}

// A request without a callback stores none: the plug-in's messages reach nobody, also not the callback of
// an earlier request, and handed-over arrays are released (the leak check would tell).
TEST_F(Relay, WithoutAStoredCallbackNothingIsSent) {
    // Gives each of the three receivers a plain message and at least one batch, so that each path
    // is tried without a callback.
    script.Write({"file|No of Files|8=1", "file|finished scan|found=A.JPG;/;5;;100;1",
                  "quick|No of Files|8=1", "quick|Quick Fat32|4=512|entry=A       JPG;0x20;1;0;3;/;",
                  "quick|Quick Fat12|found=B.JPG;/;5;;100;1", "adv|No of Files|3=1",
                  "adv|finished adv Scan|carved=1.JPEG;9;9"});
    // First a request with a callback, so there is an earlier one that could wrongly be used
    // again. The check after it proves that this callback really received something.
    ASSERT_EQ(0, core.Normal(kCard, kContext));
    ASSERT_FALSE(recorder.Messages().empty());
    recorder.Clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, core.Normal(kCard, kContext, nullptr));
    EXPECT_EQ(0, core.Quick(kCard, kContext, nullptr));
    EXPECT_EQ(0, core.Quick(kFat12, kContext, nullptr));
    EXPECT_EQ(0, core.Sector(kCard, kContext, nullptr));
    EXPECT_EQ(0, core.Physical(3, 10, kContext, nullptr));
    // Building a Quick Fat12 batch prints its count and file names, as the FAT12 test shows, so
    // empty output means that batch was not built at all.
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "no batch was built";
    EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
}

TEST_F(Relay, ReleaseExportsAnswerAsTheirRecordsStand) {
    // Both exports are called before any scan, when there is nothing to release, and must still
    // answer 0.
    EXPECT_EQ(0, core.freeMemory()) << "no detail block is ever set";
    EXPECT_EQ(0, core.freeQuickMemory()) << "no quick batch yet";
    script.Write({"quick|Quick Fat32|4=512|entry=A       JPG;0x20;1;0;3;/;"});
    ASSERT_EQ(0, core.Quick(kCard, kContext));
    EXPECT_EQ(0, core.freeQuickMemory());
    // The second call in a row finds the batch gone and has to return 0 without releasing it
    // twice.
    EXPECT_EQ(0, core.freeQuickMemory()) << "already released";
    recorder.Clear();
    // The same script runs again, so the batch has to be built anew after the release and deliver
    // A.JPG once more.
    ASSERT_EQ(0, core.Quick(kCard, kContext));
    ASSERT_TRUE(recorder.Last("Quick Fat32"));
    EXPECT_EQ("A.JPG", recorder.Last("Quick Fat32")->quick.at(0).name) << "a new batch after the release";
    EXPECT_EQ(0, core.freeMemory());
}

} // namespace
