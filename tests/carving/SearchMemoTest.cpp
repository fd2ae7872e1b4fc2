// The look-ahead search memo: a stream of candidates, every sector through every memo-using checker, gives
// the same lengths, the same PresentSectorNo steps and the same last sector read through Nm_Sector with the
// memo on as with it off, over crafted images (markers straddling sectors, on both sides of a window end,
// many headers, seeded random bytes); and a flood of header sectors without an end costs linear reads.
#include "CarvingFixture.h"
#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using carving::CarvingState;
using carvingtest::Bytes;
using carvingtest::CarvingImage;
using carvingtest::Hex;

using Checker = uint32_t (*)(CarvingState&, _ULARGE_INTEGER);

const Checker kCheckers[] = {carving::Check_Png, carving::Check_Jpg,  carving::Check_Zip,
                             carving::Check_Xmp, carving::Check_Html, carving::Check_MP3ID3,
                             carving::Check_Rar};

const std::vector<uint8_t> kPngHeader = Hex("89504E470D0A1A0A");
const std::vector<uint8_t> kIend = Hex("49454E44AE426082");
// SOI, a 16-byte APP0 "JFIF" segment, then a start of scan with an 8-byte header: the walk reaches the scan.
const std::vector<uint8_t> kJpegToScan =
    Hex("FFD8FFE00010 4A46494600 0101000001000100 00 FFDA0008 0103001100 3F00");
// SOI and APP0 "JFIF" followed by a byte that is no marker: the walk fails, the older rule holds.
const std::vector<uint8_t> kJpegBroken = Hex("FFD8FFE00010 4A46494600 0101000001000100 00 12");
const std::vector<uint8_t> kEoi = Hex("FFD9");
const std::vector<uint8_t> kZipHeader = Hex("504B030414");
const std::vector<uint8_t> kZipEnd = Hex("504B0506 00");
const std::vector<uint8_t> kRarEnd = Hex("C43D7B00400700");

struct Outcome {
    uint32_t length;
    uint64_t present;    // PresentSectorNo step
    uint64_t lastSector; // Nm_Sector's remembered sector afterwards
    bool operator==(const Outcome&) const = default;
};

// Every sector in [0, count) through every checker, in the scan's order.
std::vector<Outcome> RunStream(CarvingImage& image, bool memo, uint64_t count) {
    CarvingState& state = image.State();
    state.searchMemo.Clear();
    state.searchMemo.enabled = memo;
    state.PresentSectorNo = 0;
    std::vector<Outcome> out;
    for (uint64_t s = 0; s < count; ++s) {
        for (Checker checker : kCheckers) {
            uint64_t before = state.PresentSectorNo;
            uint32_t length = checker(state, MakeULarge(s));
            out.push_back({length, state.PresentSectorNo - before, state.Nm_Sector.m_LastSector.QuadPart});
        }
    }
    return out;
}

// Lengths equal with the memo on and off; returns the number of accepted candidates.
size_t ExpectSameStream(CarvingImage& image, uint64_t count) {
    std::vector<Outcome> off = RunStream(image, false, count);
    std::vector<Outcome> on = RunStream(image, true, count);
    EXPECT_EQ(off.size(), on.size());
    size_t accepted = 0;
    for (size_t i = 0; i < off.size() && i < on.size(); ++i) {
        EXPECT_EQ(off[i], on[i]) << "sector " << i / std::size(kCheckers) << ", checker "
                                 << i % std::size(kCheckers) << ": length " << off[i].length << " vs "
                                 << on[i].length;
        accepted += off[i].length != 0;
    }
    return accepted;
}

struct Row {
    const char* name;
    uint32_t bps;
    uint64_t sectors;
    std::function<void(CarvingImage&)> build;
    uint64_t candidates; // sectors [0, candidates) are offered; 0: all
};

void PlaceAll(CarvingImage& image, std::initializer_list<uint64_t> sectors, const std::vector<uint8_t>& bytes,
              uint64_t offset = 0) {
    for (uint64_t s : sectors)
        image.Place(s, offset, bytes);
}

// Headers of every type in consecutive sectors from `first`.
void HeaderRun(CarvingImage& image, uint64_t first) {
    image.Place(first, 0, kPngHeader);
    image.Place(first + 1, 0, kJpegToScan);
    image.Place(first + 2, 0, kJpegBroken);
    image.Place(first + 3, 0, kZipHeader);
    image.Place(first + 4, 0, "<x:xmpmeta");
    image.Place(first + 5, 0, "<html>");
    image.Place(first + 6, 0, "ID3");
    image.Place(first + 7, 0, "Rar!\x1A");
}

// Every end marker of the checkers at byte `offset` of `sector` (the ZIP record with a comment length).
void EndRun(CarvingImage& image, uint64_t sector, uint64_t offset) {
    uint64_t at = sector * image.BytesPerSector() + offset;
    auto put = [&](const std::vector<uint8_t>& bytes) {
        image.Place(at / image.BytesPerSector(), at % image.BytesPerSector(), bytes);
        at += bytes.size() + 3;
    };
    put(kIend);
    put(kEoi);
    put(Hex("504B0506 0000 0000 0000 0000 00000000 00000000 0500"));
    put(Bytes("</x:xmpmeta>"));
    put(Bytes("</HTML>"));
    put(Bytes("TAG"));
    put(kRarEnd);
}

void RandomBytes(CarvingImage& image, uint64_t sectors, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> sector(image.BytesPerSector());
    for (uint64_t s = 0; s < sectors; ++s) {
        for (auto& b : sector)
            b = uint8_t(gen());
        image.Place(s, 0, sector);
    }
}

const std::vector<std::vector<uint8_t>> kMarkers = {
    kIend, kEoi, kZipEnd, Bytes("</x:xmp"), Bytes("</html>"), Bytes("TAG"), kRarEnd};
const std::vector<std::vector<uint8_t>> kHeaders = {kPngHeader,   kJpegToScan,         kJpegBroken,
                                                    kZipHeader,   Bytes("<x:xmpmeta"), Bytes("<HTML>"),
                                                    Bytes("ID3"), Bytes("Rar!\x1A")};

// Headers at sector starts and markers anywhere (straddling sector ends included), at seeded places.
void RandomPlan(CarvingImage& image, uint64_t sectors, uint32_t seed, int headers, int markers) {
    std::mt19937 gen(seed);
    uint32_t bps = image.BytesPerSector();
    for (int i = 0; i < headers; ++i)
        image.Place(gen() % sectors, 0, kHeaders[gen() % kHeaders.size()]);
    for (int i = 0; i < markers; ++i) {
        const auto& m = kMarkers[gen() % kMarkers.size()];
        uint64_t at = gen() % (sectors * bps - 32);
        if (gen() % 2) at = (at / bps + 1) * bps - 1 - gen() % m.size(); // straddles a sector end
        image.Place(at / bps, at % bps, m);
    }
}

const Row kRows[] = {
    {"StraddlingMarkers", 512, 300,
     [](CarvingImage& image) {
         for (uint64_t s : {1, 12, 30, 31, 33, 60, 200})
             HeaderRun(image, s);
         EndRun(image, 25, 512 - 3);  // IEND straddles 25/26, the rest follow in 26
         EndRun(image, 40, 512 - 1);  // IEND begins in the last byte of 40
         EndRun(image, 45, 500);      // the ZIP comment length straddles
         EndRun(image, 120, 0);       // at a sector start
         EndRun(image, 120, 512 - 8); // twice in a row
     },
     0},
    {"MarkerInTheHeaderSector", 512, 120,
     [](CarvingImage& image) {
         for (uint64_t s : {2, 4, 6}) {
             image.Place(s, 0, kPngHeader);
             image.Place(s, 7, kIend); // the first offset the search tests
         }
         image.Place(3, 0, kPngHeader);
         image.Place(3, 6, kIend); // one byte too early for its own search
         image.Place(8, 0, kPngHeader);
         image.Place(20, 100, kIend);
         image.Place(9, 0, "<x:xmpmeta");
         image.Place(9, 4, "</x:xmp"); // below the first offset 5
         image.Place(9, 5, "</x:xmp");
     },
     0},
    {"BeforeAndAfterTheWindow4096", 4096, 1100,
     [](CarvingImage& image) {
         // The XMP window is S and 1,000 sectors after it.
         for (uint64_t s : {0, 1, 2, 3, 50})
             image.Place(s, 0, "<x:xmpmeta");
         image.Place(1001, 4096 - 2, "</x:xmp"); // begins in the last window sector of S = 1, straddles
         image.Place(1003, 0, "</x:xmp");        // past the window of S = 2, inside that of S = 3
         HeaderRun(image, 5);
         EndRun(image, 900, 4096 - 5);
     },
     60},
    {"WindowEnd512", 512, 20540,
     [](CarvingImage& image) {
         // Past the windows of S = 1, 2 and 3, a few sectors inside those of S = 20 and 21.
         PlaceAll(image, {1, 2, 3, 20, 21}, kPngHeader);
         image.Place(20488, 0, kIend);
         // At the last window start of S = 30, straddling the sector end.
         PlaceAll(image, {30, 31}, Bytes("<html>"));
         image.Place(30 + 20480, 509, "</html>");
         PlaceAll(image, {40, 41}, kJpegBroken);
         image.Place(40 + 20480, 511, kEoi);
     },
     45},
    {"ManyHeaders", 512, 700,
     [](CarvingImage& image) {
         for (uint64_t s = 0; s < 200; ++s)
             image.Place(s, 0, kHeaders[s % kHeaders.size()]);
         EndRun(image, 650, 511);
         image.Place(420, 0, kIend);
         image.Place(300, 0, kPngHeader);
     },
     0},
    {"RandomBytes512", 512, 400,
     [](CarvingImage& image) {
         RandomBytes(image, 400, 7);
         RandomPlan(image, 400, 11, 120, 60);
     },
     0},
    {"RandomPlan4096", 4096, 300, [](CarvingImage& image) { RandomPlan(image, 300, 23, 150, 40); }, 0},
    {"RandomPlanSparseMarkers", 512, 500, [](CarvingImage& image) { RandomPlan(image, 500, 5, 300, 8); }, 0},
};

class SearchMemoStream : public ::testing::TestWithParam<Row> {};

TEST_P(SearchMemoStream, SameLengthsWithAndWithoutTheMemo) {
    const Row& row = GetParam();
    CarvingImage image(row.bps, row.sectors);
    row.build(image);
    size_t accepted = ExpectSameStream(image, row.candidates ? row.candidates : row.sectors);
    EXPECT_GT(accepted, 0u); // the image ends some candidates
}

INSTANTIATE_TEST_SUITE_P(Images, SearchMemoStream, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A rewritten image drops the memo: the next search sees the new bytes.
TEST(SearchMemo, RewrittenSourceIsSearchedAgain) {
    CarvingImage image(512, 200);
    CarvingState& state = image.State();
    PlaceAll(image, {1, 2}, kPngHeader);
    EXPECT_EQ(carving::Check_Png(state, MakeULarge(1)), 0u);
    image.Place(100, 0, kIend);
    EXPECT_EQ(carving::Check_Png(state, MakeULarge(2)), 98u * 512 + 8);
}

// Header sectors without an end: each search of the flood reads a few sectors beyond what an earlier one
// covered; without the memo every one reads its whole window.
TEST(SearchMemo, FloodOfHeadersReadsLinearly) {
    constexpr uint64_t kHeaders = 400, kSectors = kHeaders + 20481 + 8;
    for (const auto& header : {kPngHeader, kJpegBroken, kJpegToScan}) {
        CarvingImage image(512, kSectors);
        CarvingState& state = image.State();
        for (uint64_t s = 0; s < kHeaders; ++s)
            image.Place(s, 0, header);
        state.LookAheadReads = 0;
        for (uint64_t s = 0; s < kHeaders; ++s) {
            uint32_t length =
                (header == kPngHeader ? carving::Check_Png : carving::Check_Jpg)(state, MakeULarge(s));
            EXPECT_EQ(length, header == kPngHeader ? 0u : 512u * 20481);
        }
        EXPECT_LE(state.LookAheadReads, kSectors + 12 * kHeaders);
    }
}

// The flood's first candidates, memo on and off: the same lengths, steps and last sectors.
TEST(SearchMemo, FloodGivesTheSameResults) {
    constexpr uint64_t kHeaders = 24, kSectors = kHeaders + 20481 + 8;
    CarvingImage image(512, kSectors);
    for (uint64_t s = 0; s < kHeaders; ++s)
        image.Place(s, 0, s % 3 == 0 ? kJpegBroken : kPngHeader);
    image.Place(kHeaders + 20470, 0, kIend);
    ExpectSameStream(image, kHeaders + 1);
}

} // namespace
