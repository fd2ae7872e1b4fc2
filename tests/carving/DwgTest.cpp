// The DWG end finder: the sentinel and length of each version, the two stages of version 14 with the next
// drawing's header ending it, sentinels across a sector end, unknown versions, and the shared samples
// (versions the finder does not size).
#include "CarvingFixture.h"
#include "Skips.h"
#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using carvingtest::CarvingImage;
using carvingtest::Hex;

// Sectors before this one stay zero. Offsets in the rows and the lengths returned count from this
// sector's first byte, not from the start of the image.
constexpr uint64_t kStart = 4;

const std::vector<uint8_t> kV9 = Hex("72 2E B6 56 8C E0 15 66 21 CD 06 B2 F5 1F E6");
const std::vector<uint8_t> kV12 = Hex("2B C9 D7 D7 62 A8 35 C0 62 BB EF D4");
// The last twelve bytes are the version 12 sentinel, with four more in front; the whole sixteen
// count towards the length.
const std::vector<uint8_t> kV14Stage1 = Hex("E0 DA 92 F8 2B C9 D7 D7 62 A8 35 C0 62 BB EF D4");
const std::vector<uint8_t> kV15 = Hex("2B 84 DE 31 D7 6C 60 40 AC DB BF F6 ED C3 55 FE");
// These two tell the finder's versions apart: four bytes behind kV15 count towards a version 15
// length whatever they hold, while version 14 takes kV15 as its second stage only with zeros
// there.
const std::vector<uint8_t> kZeros4 = Hex("00 00 00 00");
const std::vector<uint8_t> kJunk4 = Hex("01 02 03 04");

struct Placed {
    std::function<uint64_t(uint32_t)> offset; // from the candidate's first byte, for sector size B
    std::vector<uint8_t> bytes;
};

auto At(uint64_t offset) {
    return [offset](uint32_t) { return offset; };
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An expected length of 0 means that no end was found. Offsets and lengths are functions of the
// sector size, so one row can plant bytes around a sector end at each size.
struct Row {
    const char* name;
    uint32_t version;
    std::vector<Placed> bytes;
    std::function<uint32_t(uint32_t)> expected;
    uint64_t sectors = 64; // image size; the cap rows need 2,200,000 bytes of sectors
};

auto Is(uint32_t v) {
    return [v](uint32_t) { return v; };
}

class DwgTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }
};

TEST_P(DwgTest, Table) {
    // The division rounds down and the eight extra sectors make up for it: at 512 bytes this is
    // 4296 + 8 = 4304 sectors, or 2,203,648 bytes.
    const uint64_t capSectors = 2200000 / B() + 8;
    const auto nextDrawing = [](uint32_t b) { return uint64_t(b) * 20; }; // "AC1014" at sector S + 20
    // Sentinels inside that next drawing, which the search must never reach.
    const Placed nextStage1{[](uint32_t b) { return uint64_t(b) * 20 + 64; }, kV14Stage1};
    // A search that ran on into the next drawing would show up as a wrong length: at 512 bytes it
    // would end at 10240 + 200 + 20 = 10460 instead of 716.
    const Placed nextStage2{[](uint32_t b) { return uint64_t(b) * 20 + 200; }, Cat(kV15, kZeros4)};
    // Expected lengths are the sentinel's offset plus its size, plus four trailing bytes for kV15:
    // 1000 + 12 = 1012, 5000 + 16 + 4 = 5020, and 700 + 16 = 716 when only stage 1 counts. In the
    // straddling row at 512 bytes, stage 1 starts at 503 and stage 2 at 1021, so the end is 1041.
    const std::vector<Row> rows = {
        {"v12 at 1000", 12, {{At(1000), kV12}}, Is(1012)},
        {"v15 at 2000", 15, {{At(2000), Cat(kV15, kJunk4)}}, Is(2020)},
        {"v14 both stages", 14, {{At(700), kV14Stage1}, {At(5000), Cat(kV15, kZeros4)}}, Is(5020)},
        {"v14 stage 1 then the next drawing",
         14,
         {{At(700), kV14Stage1}, {nextDrawing, carvingtest::Bytes("AC1014")}, nextStage2},
         Is(716)},
        {"v14 stage 1 up to the cap", 14, {{At(700), kV14Stage1}}, Is(716), capSectors},
        {"v14 nothing, then the next drawing",
         14,
         {{nextDrawing, carvingtest::Bytes("AC1014")}, nextStage1, nextStage2},
         Is(0)},
        {"v14 nothing up to the cap", 14, {}, Is(0), capSectors},
        {"v14 stage 2 without its zero bytes is no end",
         14,
         {{At(700), kV14Stage1},
          {At(3000), Cat(kV15, kJunk4)},
          {nextDrawing, carvingtest::Bytes("AC1014")},
          nextStage2},
         Is(716)},
        {"v14 stage 2 before stage 1 does not count",
         14,
         {{At(300), Cat(kV15, kZeros4)}, {At(700), kV14Stage1}, {At(3000), Cat(kV15, kZeros4)}},
         Is(3020)},
        {"v14 stage 1 straddling, stage 2 straddling the next sector end",
         14,
         {{[](uint32_t b) { return uint64_t(b) - 9; }, kV14Stage1},
          {[](uint32_t b) { return 2 * uint64_t(b) - 3; }, Cat(kV15, kZeros4)}},
         [](uint32_t b) { return 2 * b - 3 + 20; }},
        {"v15 ends at the sixteen bytes whatever follows", 15, {{At(3000), Cat(kV15, kZeros4)}}, Is(3020)},
        {"v9 split across a sector end",
         9,
         {{[](uint32_t b) { return uint64_t(b) - 8; }, kV9}},
         [](uint32_t b) { return b - 8 + 15; }},
        {"v9 at 0", 9, {{At(0), kV9}}, Is(15)},
        {"v12 sentinel of another version is no end", 12, {{At(100), kV9}}, Is(0)},
        {"unknown version 0", 0, {{At(100), kV12}}, Is(0)},
        {"unknown version 13", 13, {{At(100), kV12}}, Is(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new image for each row keeps one row's sentinels from ending the next row's search.
        CarvingImage image(B(), kStart + row.sectors);
        // Written before the row's own bytes, because the row with a sentinel at 0 has to
        // overwrite it.
        image.Place(kStart, 0, carvingtest::Bytes("AC10"));
        for (const Placed& p : row.bytes)
            image.Place(kStart, p.offset(B()), p.bytes);
        // The version is set directly in the state, so the rows do not depend on the header text;
        // "AC10" alone would give version 0.
        image.State().g_uiDWGVer = row.version;
        EXPECT_EQ(row.expected(B()), carving::Check_DWG(image.State(), MakeULarge(kStart)));
    }
}

// No sentinel is planted, so the single recorded call shows that the message does not depend on
// finding an end.
TEST_P(DwgTest, SendsCode163OnlyForAKnownVersion) {
    CarvingImage image(B(), 16);
    image.State().g_uiDWGVer = 12;
    carving::Check_DWG(image.State(), MakeULarge(kStart));
    ASSERT_EQ(1u, carvingtest::RecordedCalls().size());
    EXPECT_EQ(163u, carvingtest::RecordedCalls()[0].fourth);

    // The image clears the recorder only when constructed, so the call from version 12 must be
    // removed before version 11 is tried.
    carvingtest::RecordedCalls().clear();
    image.State().g_uiDWGVer = 11;
    carving::Check_DWG(image.State(), MakeULarge(kStart));
    EXPECT_TRUE(carvingtest::RecordedCalls().empty());
}

// The same offset falls differently at each size: byte 2000 is in the candidate's fourth sector at
// 512 bytes but in its first at 4096.
INSTANTIATE_TEST_SUITE_P(SectorSizes, DwgTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

TEST(DwgVersionTest, HeaderTexts) {
    struct Case {
        const char* header;
        uint32_t version;
    };
    // The whole six-character text decides: "AC2014" differs from "AC1014" in one character and
    // gives 0, as does the cut-off "AC10".
    const Case cases[] = {{"AC1009", 9}, {"AC1012", 12}, {"AC1014", 14}, {"AC1015", 15}, {"AC1018", 0},
                          {"AC1021", 0}, {"AC1024", 0},  {"AC1013", 0},  {"AC2014", 0},  {"AC10", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::string sector(c.header);
        EXPECT_EQ(c.version, carving::DwgVersionOf(reinterpret_cast<const uint8_t*>(sector.data()),
                                                   uint32_t(sector.size())));
    }
}

// The shared drawings are of versions 2007 and 2010 (AC1021, AC1024): recognised by no version, so the
// finder never sizes them.
TEST(DwgSampleTest, NewerVersionsAreNoHit) {
    for (const char* name : {"dwg/drawing-a.dwg", "dwg/drawing-b.dwg"}) {
        SCOPED_TRACE(name);
        std::string path = carvingtest::SamplePath(name);
        if (path.empty()) QUENLO_SKIP_FOR_MISSING() << "the shared sample " << name << " is missing";
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(file.size(), 6u);
        EXPECT_EQ(0u, carving::DwgVersionOf(file.data(), uint32_t(file.size())));

        // The file starts at sector 8, and the image leaves at least seven sectors behind it even
        // when the last one is partly filled: 1000 bytes give 17 sectors, of which 8 and 9 hold
        // the file.
        CarvingImage image(512, 16 + file.size() / 512);
        image.PlaceFile(8, file);
        image.State().g_uiDWGVer = carving::DwgVersionOf(file.data(), uint32_t(file.size()));
        EXPECT_EQ(0u, carving::Check_DWG(image.State(), MakeULarge(8)));
        EXPECT_TRUE(carvingtest::RecordedCalls().empty());
    }
}

} // namespace
