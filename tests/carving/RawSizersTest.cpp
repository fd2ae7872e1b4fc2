// The camera raw sizers at 512- and 4096-byte sectors: CR2 and the JPEG after a Canon TIFF, CRW, X3F, MRW
// and RAF on crafted structures, and the shared raw samples sized as their structures give.
#include "CarvingFixture.h"
#include "RawFixtures.h"
#include "Skips.h"
#include "TempDir.h"
#include "carving/TiffWalker.h"
#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using carving::CarvingState;
using carvingtest::CarvingImage;
using carvingtest::RecordedCalls;

// The sector where the crafted files begin. Position p of a file lies at kStart * B + p on the
// medium, so file and medium positions differ.
constexpr uint64_t kStart = 2;
// The largest extent the Canon TIFF tests expect to be accepted: ending exactly here gives the
// length, and 280 bytes more give 0. It is a multiple of 4096, as PlaceCanonWithJpeg needs.
constexpr uint64_t kMakeTableCap = 104857600;

// Rounds the file up to whole sectors and adds four spare ones, so that the medium's end does not
// decide the result. 30,000,000 bytes at 512 give 2 + 58,594 + 4 = 58,600.
uint64_t SectorsFor(uint64_t bytes, uint32_t bps) {
    return kStart + (bytes + bps - 1) / bps + 4;
}

// Collects the fourth argument of the recorded CHECK_FILE calls in order. An empty result means
// none was sent. Tests that expect one code per row rely on the record starting empty for each
// row.
std::vector<uint32_t> CheckFileCodes() {
    std::vector<uint32_t> codes;
    for (const auto& call : RecordedCalls())
        if (call.message == "CHECK_FILE") codes.push_back(call.fourth);
    return codes;
}

// The parameter is the sector size. Row positions are written in terms of B(), so each case hits
// the same sector boundary at both sizes.
class RawSizersTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }
};

// --- CR2
// ------------------------------------------------------------------------------------------------------

TEST_P(RawSizersTest, Cr2EndsAtItsFarthestPairWithoutACap) {
    rawfix::TiffSpec spec;
    spec.cr2 = true;
    spec.make = "Canon";
    spec.stripOffset = 29000000;
    spec.stripSize = 1000000;
    // The strip ends at 30,000,000, but none of it is written. The expected length can therefore
    // come only from the directory's offset and count, and the crafted file stays a few hundred
    // bytes long.
    spec.fillStrips = false;
    const std::vector<uint8_t> head = rawfix::CraftTiff(spec);
    struct Row {
        const char* name;
        uint64_t sectors;
        uint32_t want;
    };
    // The second medium ends just short of the strip: at 512 bytes, 58,592 sectors hold 29,999,104
    // bytes. The subtype and the CHECK_FILE code are expected in both rows, so a rejected length
    // does not undo them.
    const Row rows[] = {
        {"fits", SectorsFor(30000000, B()), 30000000},
        {"runs past the medium", kStart + 30000000 / B() - 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CarvingImage image(B(), row.sectors);
        image.PlaceFile(kStart, head);
        EXPECT_EQ(row.want, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
        EXPECT_EQ(4u, image.State().mRawSubType);
        EXPECT_EQ(std::vector<uint32_t>{20}, CheckFileCodes());
    }
}

// --- The JPEG after a Canon TIFF
// ------------------------------------------------------------------------------

// A Canon TIFF without SubIFDs whose extent ends at `end` (a multiple of 4096) and, 80 bytes later, `jpeg`.
void PlaceCanonWithJpeg(CarvingImage& image, uint64_t end, const std::vector<uint8_t>& jpeg) {
    rawfix::TiffSpec spec;
    spec.make = "Canon";
    spec.stripOffset = 1024;
    // Makes the strip end exactly at `end`, which must lie above 1024 and fit in 32 bits. Since
    // `end` is a multiple of 4096, it also starts a sector at both sizes.
    spec.stripSize = uint32_t(end - 1024);
    spec.fillStrips = false;
    image.PlaceFile(kStart, rawfix::CraftTiff(spec));
    // An empty `jpeg` leaves the bytes at end + 80 as they are on the medium.
    if (!jpeg.empty()) image.Place(kStart, end + 80, jpeg);
}

// Runs the TIFF sizing and the JPEG search behind it through Check_NefE5700. The found case gives
// 8192 + 80 + 200 = 8472. The last two rows show that the cap applies to the sum: the TIFF alone
// may reach it, but any JPEG added takes it over.
TEST_P(RawSizersTest, JpegAfterCanonTiffAddsItsEnd) {
    struct Row {
        const char* name;
        uint64_t end;
        std::vector<uint8_t> jpeg;
        uint32_t want;
    };
    const std::vector<uint8_t> jpeg = rawfix::CraftJpeg(200);
    const Row rows[] = {
        // The JPEG ends 80 + 200 bytes after the TIFF: its FF D9 is found by the byte scan.
        {"jpeg found", 8192, jpeg, 8192 + 80 + 200},
        {"no FF D8: the TIFF alone", 8192, {}, 8192},
        {"TIFF at the cap alone", kMakeTableCap, {}, uint32_t(kMakeTableCap)},
        {"TIFF at the cap plus a JPEG", kMakeTableCap, jpeg, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The 4096 extra bytes hold the JPEG, which ends 280 bytes after the TIFF, so a 0 in the
        // cap row is not due to the medium's end.
        CarvingImage image(B(), SectorsFor(row.end + 4096, B()));
        PlaceCanonWithJpeg(image, row.end, row.jpeg);
        EXPECT_EQ(row.want, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
        EXPECT_EQ(7u, image.State().mRawSubType);
        EXPECT_TRUE(CheckFileCodes().empty());
    }
}

TEST_P(RawSizersTest, JpegWithoutEndStopsPastTheScanLimit) {
    // FF D8, an APP0 segment, then data without FF D9 on a zero-filled medium: the byte scan returns the
    // first position past 20,971,520.
    const std::vector<uint8_t> jpeg = carvingtest::Hex("FF D8 FF E0 00 04 4A 46 11 11 11 11");
    // The medium reaches 21,008,192 bytes past the start, beyond the expected 20,979,713, so the
    // scan stops at its own limit and not at the medium's end.
    CarvingImage image(B(), SectorsFor(8192 + 21000000, B()));
    PlaceCanonWithJpeg(image, 8192, jpeg);
    EXPECT_EQ(8192u + 20971521, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
}

TEST_P(RawSizersTest, JpegMarkerWalkIsBoundedLikeTheByteScan) {
    // All bytes FF: every marker is FF FF with a segment length of 0xFFFF, so the walk jumps 65,537 bytes
    // at a time until it passes 20,971,520 and returns the position it reached there.
    CarvingImage image(B(), SectorsFor(8192 + 21100000, B()));
    // The FF bytes go down first, because placing them after the TIFF would wipe out its directory
    // and the FF D8. They run past the expected end at 20,980,114, so the walk meets nothing else
    // on its way.
    image.Place(kStart, 0, std::vector<uint8_t>(21100000, 0xFF));
    PlaceCanonWithJpeg(image, 8192, carvingtest::Hex("FF D8"));
    // 82 is the gap of 80 plus the two bytes FF D8. Each jump is the two marker bytes plus the
    // length 65,535. After 319 jumps the position is 20,906,385, still within the limit; the 320th
    // gives 20,971,922 and ends the loop.
    uint64_t reached = 82; // after FF D8, counted from the sector holding byte 8192
    while (reached <= 20971520)
        reached += 65537;
    EXPECT_EQ(8192 + reached, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
}

// Calls the JPEG search directly with a TIFF length that is not on a sector boundary. The result
// counts from the start of the sector holding that length: the JPEG covers bytes 100 to 149 there,
// so 150 is returned. The second call looks at byte 100 of the sector before, finds no FF D8 and
// gives 0.
TEST_P(RawSizersTest, CheckForJpegExtReadsItsFirstBlockFromTheGivenSector) {
    // The sector that holds byte L serves positions below B; beyond, positions map from the TIFF's start.
    CarvingImage image(B(), 64);
    image.Place(kStart + 3, 100, rawfix::CraftJpeg(50));
    CarvingState& st = image.State();
    const uint64_t length = 3 * B() + 20; // byte L + 80 is byte 100 of sector S + 3
    EXPECT_EQ(150u, carving::checkForJPEGExt(st, MakeULarge(kStart + 3), MakeULarge(kStart), length));
    EXPECT_EQ(0u, carving::checkForJPEGExt(st, MakeULarge(kStart + 2), MakeULarge(kStart), 2 * B() + 20));
}

// --- CRW
// ------------------------------------------------------------------------------------------------------

TEST_P(RawSizersTest, CrwEndsAfterTheTrailerValue) {
    const uint32_t b = B();
    struct Row {
        const char* name;
        uint32_t marker;
        uint32_t trailer;
        uint32_t want;
    };
    // The marker stays in sector 3 of the file. A trailer in sector 103, 100 sectors on, is still
    // found, and one in sector 104 is not. At 512 bytes the last hit is at 52,744 and gives
    // 52,748. The straddling trailer has two bytes on each side of the boundary and does not
    // count, as a match must lie whole in one sector.
    const Row rows[] = {
        {"trailer in the marker's sector", 3 * b + 100, 3 * b + 300, 3 * b + 304},
        {"trailer in the next sector: B(k + 1) + m + 4", 3 * b + 100, 4 * b + 20, 4 * b + 24},
        {"trailer in the last sector searched", 3 * b + 100, 103 * b + 8, 103 * b + 12},
        {"trailer beyond the search", 3 * b + 100, 104 * b + 8, 0},
        {"trailer straddling a sector end", 3 * b + 100, 4 * b - 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The medium goes on behind the trailer in each row, so the rows that want 0 fail by the
        // search rules and not for lack of sectors.
        CarvingImage image(b, SectorsFor(row.trailer + 8, b));
        image.PlaceFile(kStart, rawfix::CraftCrw(row.marker, row.trailer));
        EXPECT_EQ(row.want, carving::Check_crw(image.State(), MakeULarge(kStart)));
        EXPECT_EQ(std::vector<uint32_t>{0}, CheckFileCodes());
    }
}

TEST_P(RawSizersTest, CrwNeedsItsHeapSignature) {
    std::vector<uint8_t> file = rawfix::CraftCrw(2 * B(), 2 * B() + 40);
    // Replaces the H of "HEAPCCDR". Marker and trailer stay valid and would otherwise give 2B +
    // 44, so the signature alone causes the 0.
    file[6] = 'X';
    CarvingImage image(B(), SectorsFor(file.size(), B()));
    image.PlaceFile(kStart, file);
    EXPECT_EQ(0u, carving::Check_crw(image.State(), MakeULarge(kStart)));
    EXPECT_EQ(std::vector<uint32_t>{0}, CheckFileCodes()); // sent before the test
}

// --- X3F
// ------------------------------------------------------------------------------------------------------

TEST_P(RawSizersTest, X3fEndsAfterItsSectionDirectory) {
    const uint32_t b = B();
    struct Row {
        const char* name;
        uint32_t dir;
        uint32_t entries;
        uint64_t sectors; // 0: enough
        uint32_t want;
    };
    // The wanted length is the directory's position + 16 + 12n. With D = 5b - 9 the count begins
    // at 5b - 1, so one byte lies before the boundary and three after it. In the last row 4b - 136
    // + 16 + 120 is exactly 4b, which shows that a file may fill the medium to its last byte.
    const Row rows[] = {
        {"in the first sector, n = 3: D + 52", 200, 3, 0, 252},
        {"in a later sector", 5 * b + 10, 7, 0, 5 * b + 10 + 16 + 84},
        {"SECd straddling a sector end", 5 * b - 2, 2, 0, 5 * b - 2 + 40},
        {"entry count straddling a sector end", 5 * b - 9, 1, 0, 5 * b - 9 + 28},
        {"runs past the medium", 200, 0x01000000, 0, 0},
        {"ends at the medium's end", 4 * b - 136, 10, kStart + 4, 4 * b},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // At most 16 entries are written; the count field then claims the row's n.
        const std::vector<uint8_t> file = rawfix::CraftX3f(row.dir, std::min<uint32_t>(row.entries, 16));
        CarvingImage image(b, row.sectors ? row.sectors : SectorsFor(file.size(), b));
        image.PlaceFile(kStart, file);
        // Overwrites just the four count bytes. The medium is sized from the file as written, so
        // 0x01000000 entries, about 201 million bytes, run far past it.
        rawfix::Bytes n(true);
        n.PutLE32(0, row.entries);
        image.Place(kStart, row.dir + 8, n.Data());
        EXPECT_EQ(row.want, carving::Check_Raw(image.State(), MakeULarge(kStart)));
        EXPECT_EQ(std::vector<uint32_t>{5}, CheckFileCodes());
    }
}

TEST_P(RawSizersTest, X3fNeedsItsSignatureAndDirectory) {
    CarvingImage image(B(), 64);
    image.Place(kStart, 0, "FOVc");
    EXPECT_EQ(0u, carving::Check_Raw(image.State(), MakeULarge(kStart)));
    // Reuses the same image: the right signature replaces the wrong one, so this call gets past
    // the first test and fails for want of a directory.
    image.Place(kStart, 0, "FOVb"); // no "SECd" anywhere
    EXPECT_EQ(0u, carving::Check_Raw(image.State(), MakeULarge(kStart)));
}

// --- MRW
// ------------------------------------------------------------------------------------------------------

TEST_P(RawSizersTest, MrwIsItsHeaderPlusTheImage) {
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        uint64_t sectors;
        uint32_t want;
    };
    // Each variant breaks one byte of a valid file, so a 0 can be traced to that byte: index 0 is
    // the leading zero, index 2 the R of "MRM".
    std::vector<uint8_t> noZero = rawfix::CraftMrw(1000, 100, 200);
    noZero[0] = 1;
    std::vector<uint8_t> noLetters = rawfix::CraftMrw(1000, 100, 200);
    noLetters[2] = 'X';
    // 1000 + 100 x 200 x 2 + 8 = 41,008. The last row claims 12,884,639,738 bytes, more than 32
    // bits can hold, and must still be seen as past the medium.
    const Row rows[] = {
        {"A + h x w x 2 + 8", rawfix::CraftMrw(1000, 100, 200), SectorsFor(41008, B()), 41008},
        {"first byte not zero", noZero, SectorsFor(41008, B()), 0},
        {"no MRM", noLetters, SectorsFor(41008, B()), 0},
        {"runs past the medium", rawfix::CraftMrw(0xFFFFFFF0, 0xFFFF, 0xFFFF), SectorsFor(41008, B()), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CarvingImage image(B(), row.sectors);
        image.PlaceFile(kStart, row.file);
        EXPECT_EQ(row.want, carving::Check_mrw(image.State(), MakeULarge(kStart)));
        EXPECT_TRUE(CheckFileCodes().empty());
    }
}

// --- RAF
// ------------------------------------------------------------------------------------------------------

TEST_P(RawSizersTest, RafAcceptsUpTo52428800Bytes) {
    const uint32_t b = B();
    struct Row {
        const char* name;
        uint32_t dataOffset;
        uint32_t header;
        uint32_t want;
    };
    // The image is 1000 x 1000 x 2 = 2,000,000 bytes in each row, so the first row ends exactly at
    // 52,428,800. With the header at 3b - 9 the height occupies bytes 3b - 1 and 3b, one on each
    // side of the boundary. In the last row the fields would end at 52,428,801, one byte over the
    // limit.
    const Row rows[] = {
        {"at the limit", 52428800 - 2000000, 200, 52428800},
        {"one byte over", 52428800 - 2000000 + 1, 200, 0},
        {"header fields straddle a sector end", 1000, 3 * b - 9, 2001000},
        {"header offset of 2^31", 1000, 0x80000000u, 0},
        {"header offset past the limit", 1000, 52428800 - 11, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Four sectors larger than the limit, so the row that is one byte over is refused by the
        // limit and not by the medium.
        CarvingImage image(b, SectorsFor(52428800, b));
        // A far header offset is written over a file crafted with its header at 200.
        const bool near = row.header < 100000;
        // CraftRaf grows its buffer to the header offset + 12, so passing 2^31 would build a file
        // of 2 GiB.
        image.PlaceFile(kStart, rawfix::CraftRaf(row.dataOffset, near ? row.header : 200, 1000, 1000));
        rawfix::Bytes hd(false);
        hd.PutBE32(0, row.header);
        image.Place(kStart, 92, hd.Data());
        EXPECT_EQ(row.want, carving::Check_raf(image.State(), MakeULarge(kStart)));
        EXPECT_TRUE(CheckFileCodes().empty());
    }
}

TEST_P(RawSizersTest, RafPastTheMediumIsRejected) {
    CarvingImage image(B(), SectorsFor(1000000, B()));
    image.PlaceFile(kStart, rawfix::CraftRaf(1000, 200, 1000, 1000)); // 2,001,000 bytes claimed
    EXPECT_EQ(0u, carving::Check_raf(image.State(), MakeULarge(kStart)));
}

// --- The shared samples
// ---------------------------------------------------------------------------------------

struct SampleRow {
    const char* file;
    // The sizers share this signature, so one table can drive them all.
    uint32_t (*checker)(CarvingState&, _ULARGE_INTEGER);
    uint64_t extraBytes; // medium beyond the file itself
    uint32_t want;
    int subType; // -1: not a TIFF-based sizer
    const char* why;
};

TEST_P(RawSizersTest, SharedSamplesAreSizedByTheirStructures) {
    // With no extra bytes the medium ends in the file's last sector, and the RAF and MRW samples,
    // which claim more than they hold, give 0. Their second rows add the whole claim as extra
    // room: 38,408 + 12,568,576 = 12,606,984.
    const SampleRow rows[] = {
        {"CanonRaw.cr2", carving::Check_NefE5700, 0, 8706, 4,
         "the last strip ends at 8,706; the file's 18 trailing bytes lie outside every structure"},
        {"CanonRaw.crw", carving::Check_crw, 0, 6256, -1,
         "the first trailer value equal to the heap marker's offset 6,194 ends at 6,256; a 560-byte trailer "
         "follows"},
        {"Sigma.x3f", carving::Check_Raw, 0, 1464, -1, "SECd at 1,388 with 5 entries: 1,388 + 16 + 60"},
        {"Nikon.nef", carving::Check_NefE5700, 0, 6188, 1,
         "NIKON with SubIFDs: the main image strip at 6,170 of 18 bytes ends the file"},
        {"DNG.dng", carving::Check_NefE5700, 0, 13662, 0,
         "Make Canon with SubIFDs gives no subtype; the DNG tags end the chain after the first directory, "
         "whose strip at 13,470 of 192 bytes ends the file"},
        {"FujiFilm.raf", carving::Check_raf, 0, 0, -1, "claims 38,408 + 1,444 x 4,352 x 2 bytes"},
        {"FujiFilm.raf", carving::Check_raf, 12606984, 12606984, -1,
         "the same claim inside a medium large enough for it"},
        {"Minolta.mrw", carving::Check_mrw, 0, 0, -1, "claims 2,572 + 2,456 x 3,272 x 2 + 8 bytes"},
        {"Minolta.mrw", carving::Check_mrw, 16074644, 16074644, -1,
         "the same claim inside a medium large enough for it"},
        {"nikon-d-1.nef", carving::Check_NefE5700, 0, 0, 7, "a JPEG: no TIFF byte order, nothing recorded"},
        {"nikon-d-2.nef", carving::Check_NefE5700, 0, 0, 7, "a JPEG: no TIFF byte order, nothing recorded"},
    };
    for (const SampleRow& row : rows) {
        SCOPED_TRACE(std::string(row.file) + ": " + row.why);
        const std::string path = carvingtest::SamplePath(std::string("raw/") + row.file);
        if (path.empty())
            QUENLO_SKIP_FOR_MISSING()
                << "the shared samples folder " << QUENLO_SAMPLES_DIR << " has no raw/" << row.file;
        const std::vector<uint8_t> file = testsupport::ReadFileBytes(path);
        // Rounds up to whole sectors without the spare ones of SectorsFor, as the rows depend on
        // where the medium ends.
        CarvingImage image(B(), kStart + (file.size() + row.extraBytes + B() - 1) / B());
        image.PlaceFile(kStart, file);
        CarvingState& st = image.State();
        EXPECT_EQ(row.want, row.checker(st, MakeULarge(kStart)));
        // The subtype is read after the sizer has run on this state. The -1 rows must skip the
        // comparison, because the cast would turn -1 into 4,294,967,295.
        if (row.subType >= 0) {
            EXPECT_EQ(uint32_t(row.subType), st.mRawSubType);
        }
    }
}

// Runs each test at both sector sizes, with names ending in B512 or B4096; GoogleTest wants such
// names to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(SectorSizes, RawSizersTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
