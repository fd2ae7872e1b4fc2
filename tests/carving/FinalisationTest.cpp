// Finalisation of a pending candidate over crafted sectors: the declared-size rows with and without the
// distance test, a walked GIF recorded at its exact length, the rows never recorded, the fixed J6I size,
// record texts sized by distance, the stop request, a failed re-read, the DWG version a candidate carries,
// and the names and messages of accepted files.
#include "carving/Finalisation.h"
#include "CarvingFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using carving::Candidate;
using carvingtest::CarvingImage;

constexpr uint32_t kB = 512;
// With the candidate at sector 100, 3996 sectors or 2045952 bytes remain up to the end of the
// medium.
constexpr uint64_t kSectors = 4096;
constexpr uint64_t kP = 100;

std::string Le32(uint32_t v) {
    // Each char() keeps the low byte of the shifted value, so 600000 (0x927C0) becomes C0 27 09
    // 00. The brace list keeps the zero bytes, which a plain C string would cut off.
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A GIF of 30 bytes: header, screen descriptor without a colour table, one image of three data bytes.
const std::string kGif =
    "GIF89a"s + "\x28\0\x1E\0\0\0\0"s + "\x2C\0\0\0\0\x28\0\x1E\0\0"s + "\x02\x03\x01\x02\x03\0"s + "\x3B"s;

// Holds one image, a second reader opened on the same file, and the result list. A test builds a
// candidate with Make, then finalises it with Run and looks at the results, the state and the
// recorded messages.
class Finalise : public ::testing::Test {
protected:
    Finalise() : image(kB, kSectors), reread(const_cast<char*>(image.Path().c_str())) {
        EXPECT_EQ(0, reread.m_Dio.Open());
        reread.UpdateBufferSize(kB);
    }
    ~Finalise() override {
        reread.m_Dio.Close();
        // Done here so that an injected read fault cannot leak into the next test, even when an
        // assertion left the test early.
        unsetenv("QUENLO_FAULT_READ");
    }

    // The candidate a hit of `typeText` in a sector holding `bytes` at P makes.
    Candidate Make(const char* typeText, const std::string& bytes, uint32_t exeSize = 0) {
        // Puts the same bytes on the image and into a memory sector, because recognition sees the
        // sector in memory while finalisation may read it again from the medium. `bytes` must fit
        // into one sector of 512. Clearing the sector first removes what an earlier row left.
        image.FillSector(kP, 0);
        image.Place(kP, 0, bytes);
        reread.UpdateBufferSize(kB); // forget the last sector read
        std::vector<uint8_t> sector(kB, 0);
        std::memcpy(sector.data(), bytes.data(), bytes.size());
        carving::Recognition hit;
        hit.typeText = typeText;
        hit.exeSize = exeSize;
        return carving::MakeCandidate(hit, {sector.data(), kB, kP});
    }

    // `end` is the sector at which the candidate stops, so the distance available to it is (end -
    // kP) * 512 bytes.
    int Run(const Candidate& c, uint64_t end) {
        // The lambda reads `stop` when it is called, so a test only has to set the member before
        // Run.
        carving::FinalisationContext context{image.State(), reread, results, &carvingtest::RecordingCallback,
                                             [this] { return stop; }};
        return carving::FinaliseCandidate(context, c, end);
    }

    // Must stay declared before `reread`: members are built in this order, and the reader takes
    // its path from the image.
    CarvingImage image;
    CSector reread;
    std::vector<_AdvanvedScan> results;
    bool stop = false;
};

TEST_F(Finalise, TypeTextsDecideSizeAndAcceptance) {
    struct Row {
        const char* name;
        const char* typeText;
        std::string sector;
        // Times 512 this is the distance that a declared size is held against, for the types that
        // have such a test.
        uint64_t endAfter;      // S - P in sectors
        const char* recordedAs; // name text, "" when not recorded
        uint32_t size;
        uint32_t exeSize = 0; // what check_EXE answered at recognition
    };
    // 3996 * 512 = 2045952. A RIFF file is its declared size plus 8 bytes, so this one ends 8
    // bytes behind the medium.
    const uint32_t past = uint32_t((kSectors - kP) * kB); // a RIFF size running past the medium
    // The pairs sit on either side of the distance test. BMP 600000 fails against 1000 * 512 =
    // 512000 and passes against 1024000; EXE 2560 equals 5 * 512 and passes, 2561 does not. WAVE
    // is accepted with 100008 bytes at a distance of 512, and J6I keeps 196608 at the same
    // distance. 0xFFFFFFF8 + 8 would be 0 in 32 bits and must be refused.
    const Row rows[] = {
        {"BMP longer than the distance", "BMP", "BM" + Le32(600000), 1000, "", 0},
        {"BMP within the distance", "BMP", "BM" + Le32(600000), 2000, "BMP", 600000},
        {"BMP declaring 0", "BMP", "BM" + Le32(0), 10, "", 0},
        {"AVI longer than the distance", "AVI", "RIFF" + Le32(10000) + "AVI ", 10, "", 0},
        {"AVI within the distance", "AVI", "RIFF" + Le32(10000) + "AVI ", 100, "AVI", 10008},
        {"WAVE: no distance test", "AVI", "RIFF" + Le32(100000) + "WAVE", 1, "WAV", 100008},
        {"RMI: no distance test", "AVI", "RIFF" + Le32(5000) + "RMIDdata", 1, "RMI", 5008},
        {"WAVE running past the medium", "AVI", "RIFF" + Le32(past) + "WAVE", 1, "", 0},
        {"WAVE whose size wraps", "AVI", "RIFF" + Le32(0xFFFFFFF8u) + "WAVE", 1, "", 0},
        {"CorelDRAW inside RIFF", "AVI", "RIFF" + Le32(3000) + "CDR9vrsn", 1, "CDR", 3008},
        {"EXE within the distance", "EXE", "MZ", 10, "EXE", 3000, 3000},
        {"EXE ending at the distance", "EXE", "MZ", 5, "EXE", 2560, 2560},
        {"EXE one byte longer than the distance", "EXE", "MZ", 5, "", 0, 2561},
        {"GIF: the offset behind its trailer", "GIF", kGif, 10, "GIF", 30},
        {"OLE never", "OLE", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 50, "", 0},
        {"XLS never", "XLS", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 50, "", 0},
        {"DXF never", "DXF", "  0\r\nSECTION", 50, "", 0},
        {"EPX never", "EPX", "<?xml ", 50, "", 0},
        {"DBC never", "DBC", "0", 50, "", 0},
        {"J6I fixed", "J6I", "\x80>DSCIM", 1, "J6I", 196608},
        {"record text by distance", "DOC", "\xDB\xA5-", 37, "DOC", 37 * kB},
        {"record text at the end of the medium", "DOC", "\xDB\xA5-", kSectors - kP, "DOC",
         uint32_t((kSectors - kP) * kB)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        results.clear();
        // Restarting the count makes each accepted row file number 1, which the "1." in the name
        // check relies on.
        image.State().ulFileCount = 0;
        const Candidate c = Make(row.typeText, row.sector, row.exeSize);
        // Returns 0 for refused candidates too; a refusal is not an error and shows only in the
        // empty result list.
        EXPECT_EQ(0, Run(c, kP + row.endAfter));
        if (*row.recordedAs == '\0') {
            EXPECT_TRUE(results.empty());
            // A refused candidate must not use up a number.
            EXPECT_EQ(0u, image.State().ulFileCount);
            continue;
        }
        ASSERT_EQ(1u, results.size());
        EXPECT_EQ("1."s + row.recordedAs, results[0].m_strName.GetString());
        EXPECT_EQ(kP, results[0].m_StartSector.QuadPart);
        EXPECT_EQ(row.size, results[0].m_dwSize);
    }
}

TEST_F(Finalise, AcceptedFilesAreNumberedAndAnnounced) {
    // The recorder is shared between tests, so messages from earlier ones would spoil the
    // comparison of counts.
    carvingtest::RecordedCalls().clear();
    EXPECT_EQ(0, Run(Make("J6I", "\x80>DSCIM"), kP + 1));
    // OLE is refused between two accepted files, so DOC must become number 2 and there must be two
    // messages, not three.
    EXPECT_EQ(0, Run(Make("OLE", "\xD0\xCF\x11\xE0"), kP + 1));
    EXPECT_EQ(0, Run(Make("DOC", "x"), kP + 3));
    ASSERT_EQ(2u, results.size());
    EXPECT_STREQ("1.J6I", results[0].m_strName.GetString());
    EXPECT_STREQ("2.DOC", results[1].m_strName.GetString());
    std::vector<uint32_t> counts;
    for (const carvingtest::CallbackCall& call : carvingtest::RecordedCalls()) {
        ASSERT_EQ("No of Files", call.message);
        // One sum checks that the four remaining numbers of the message are zero.
        EXPECT_EQ(0u, call.first + call.third + call.fourth + call.fifth);
        EXPECT_FALSE(call.hasList);
        counts.push_back(call.second);
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), counts);
}

TEST_F(Finalise, StopWithACandidatePendingRecordsNothing) {
    stop = true;
    // Set to a nonzero value so that the last expectation can see it being cleared.
    image.State().FileOverLimit = 1;
    // J6I would otherwise be recorded at this distance, so the empty list is the work of the stop
    // request, which Run reports as 102.
    EXPECT_EQ(102, Run(Make("J6I", "\x80>DSCIM"), kP + 1));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(0u, image.State().ulFileCount);
    EXPECT_EQ(0, image.State().FileOverLimit) << "cleared before the stop is looked at";
}

TEST_F(Finalise, FailedReReadCountsAsNotRiffUnlessTheDeviceIsGone) {
    const std::string wave = "RIFF" + Le32(100) + "WAVE";
    setenv("QUENLO_FAULT_READ", "5@1", 1);
    // With the re-read failing, WAVE is not seen and the candidate stays AVI. Its 100 + 8 = 108
    // bytes fit into the distance of 512, so it is still recorded.
    EXPECT_EQ(0, Run(Make("AVI", wave), kP + 1));
    ASSERT_EQ(1u, results.size());
    EXPECT_STREQ("1.AVI", results[0].m_strName.GetString()) << "the distance test decided";
    EXPECT_EQ(108u, results[0].m_dwSize);

    results.clear();
    setenv("QUENLO_FAULT_READ", "6@1", 1);
    // The same candidate with fault 6 ends the run: the number comes back to the caller and
    // nothing is recorded.
    EXPECT_EQ(6, Run(Make("AVI", wave), kP + 1));
    EXPECT_TRUE(results.empty());
}

TEST_F(Finalise, DwgCandidateIsSizedWithItsOwnVersion) {
    // The sector holds an R14 header; a later R2000 header left 15 in the state.
    Candidate c = Make("DWG", "AC1014");
    // Set by hand, since Make fills in only the type text and the EXE size.
    c.dwgVersion = 14;
    image.State().g_uiDWGVer = 15;
    // The result is ignored; what counts is that the state holds the candidate's 14 afterwards and
    // not the later 15.
    Run(c, kP + 10);
    EXPECT_EQ(14u, image.State().g_uiDWGVer);
}

TEST(CandidateDistance, IsSixtyFourBitAndClamped) {
    struct Row {
        uint32_t bps;
        uint64_t start, end;
        uint32_t distance;
    };
    // 8388607 * 512 = 4294966784 still fits into 32 bits; one sector more is 2^32 and clamps to
    // UINT32_MAX. An end at or before the start gives 0 instead of a wrapped difference.
    const Row rows[] = {
        {512, 0, 1, 512},
        {512, 7, 7, 0},
        {512, 0, 8388607, 4294966784u},
        {512, 0, 8388608, UINT32_MAX}, // 4 GiB
        {512, 1, uint64_t(1) << 40, UINT32_MAX},
        {4096, uint64_t(1) << 40, (uint64_t(1) << 40) + 3, 12288}, // positions past 2^32 sectors
        {512, 9, 3, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.distance, carving::CandidateDistance(r.bps, r.start, r.end)) << r.start << ".." << r.end;
}

TEST(RawSubtypeName, NamesTheKnownSubtypesOnly) {
    const std::pair<uint32_t, const char*> rows[] = {
        {0, ""},    {1, "NEF"}, {2, "SR2"},  {3, "PEF"}, {4, "CR2"},  {5, "ORF"},  {6, "KDC"}, {7, "TIFF"},
        {8, "DCR"}, {9, ""},    {10, "SRF"}, {11, ""},   {20, "MOS"}, {21, "DNG"}, {22, ""},
    };
    // EXPECT_STREQ tells a null pointer from "", so unknown numbers must give an empty string.
    for (const auto& [subtype, name] : rows)
        EXPECT_STREQ(name, carving::RawSubtypeName(subtype)) << subtype;
}

TEST(MakeCandidate, MatchSizesComeFromTheHitSector) {
    std::vector<uint8_t> sector(kB, 0);
    std::memcpy(sector.data(), "RIFF\xF8\xFF\xFF\xFF", 8);
    carving::Recognition hit;
    hit.typeText = "AVI";
    Candidate avi = carving::MakeCandidate(hit, {sector.data(), kB, 0});
    // Start 0 is a valid position, so `pending` and not the start tells whether there is a
    // candidate.
    EXPECT_TRUE(avi.pending) << "a header in sector 0 is a candidate";
    EXPECT_EQ(0u, avi.start);
    // 0xFFFFFFF8 plus the 8 header bytes is exactly 2^32, so the size has to be added up in 64
    // bits.
    EXPECT_EQ(0x100000000ull, avi.matchSize) << "no 32-bit wrap";

    // The bytes 40 42 0F 00 read as 0x000F4240 = 1000000, the size a BMP header declares at offset
    // 2.
    std::memcpy(sector.data(), "BM\x40\x42\x0F\x00", 6);
    hit.typeText = "BMP";
    EXPECT_EQ(1000000u, carving::MakeCandidate(hit, {sector.data(), kB, 5}).matchSize);

    hit.typeText = "DWG";
    hit.dwgVersion = 12;
    Candidate dwg = carving::MakeCandidate(hit, {sector.data(), kB, 5});
    EXPECT_EQ(12u, dwg.dwgVersion);
    // The sector still begins with the BMP header, so 0 shows that the type text, not the content,
    // decides whether a size is read.
    EXPECT_EQ(0u, dwg.matchSize);
}

} // namespace
