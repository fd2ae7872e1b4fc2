// The windowed end-marker search, through the checkers that are rows of it: straddling markers, a marker
// at offset 0, overlapping pairs, the n-th occurrence, "not followed by", alternatives, the end-of-sector
// result, the second search, and the cap edges; at 512- and 4096-byte sectors.
#include "carving/EndMarkerSearch.h"
#include "CarvingFixture.h"
#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using carving::CarvingState;
using carvingtest::CarvingImage;
using carvingtest::Hex;

using Checker = uint32_t (*)(CarvingState&, _ULARGE_INTEGER);

// Offsets in the tables count from this sector, so file offset 0 lies at image byte 2 * B: 1024
// for 512-byte sectors.
constexpr uint64_t kStart = 2; // the candidate's first sector in every image

// Bytes placed at a file offset counted from the candidate's first byte; B is filled in per run.
struct Piece {
    // Takes B as its argument because one table serves both sector sizes, and a straddling
    // position is known only once B is.
    std::function<uint64_t(uint32_t)> offset;
    std::vector<uint8_t> bytes;
};

struct Row {
    const char* name;
    Checker checker;
    std::vector<Piece> pieces;
    // The file length the checker must return, counted from the candidate's first byte; 0 stands
    // for no end found, as in the row without pieces.
    std::function<uint32_t(uint32_t)> expected; // of B
};

auto At(uint64_t offset) {
    return [offset](uint32_t) { return offset; };
}
// FromSectorEnd(2) gives 510 for 512-byte sectors and 4094 for 4096, so a piece longer than `back`
// bytes runs on into the second sector.
auto FromSectorEnd(int64_t back) {
    return [back](uint32_t b) { return uint64_t(int64_t(b) - back); };
}
auto Is(uint32_t length) {
    return [length](uint32_t) { return length; };
}

std::vector<uint8_t> Text(std::string_view s) {
    return carvingtest::Bytes(s);
}

class EndMarkerSearchTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }

    // An image whose candidate area is filled with 0x11, so that only the placed bytes can form markers.
    std::unique_ptr<CarvingImage> Image(uint64_t sectors) {
        auto image = std::make_unique<CarvingImage>(B(), sectors);
        // Starts at kStart, so the sectors before the candidate keep what the image was created
        // with.
        for (uint64_t s = kStart; s < sectors; ++s)
            image->FillSector(s, 0x11);
        return image;
    }
};

// Runs each row on an image of its own and compares only the returned length. A row needs no
// search settings here, since those belong to the checker it names.
TEST_P(EndMarkerSearchTest, Table) {
    // Results are a marker's offset plus what its checker adds. JP2 at B - 2 with three bytes
    // gives B + 1, and the third SFMB at 5000 gives 5000 + 1024. Seven zeros at 40 hold six
    // overlapping pairs, the sixth at 45; six zeros hold only five, so the pair at 1000 becomes
    // the sixth. VSD rounds up to the end of the sector in which its marker begins. The first FH8
    // row shows that PRVWAGD2 at 5000 wins over the other marker at 3000, so the searches run one
    // after the other and not side by side.
    const std::vector<Row> rows = {
        {"JP2 marker straddling two sectors",
         carving::Check_JP2,
         {{FromSectorEnd(2), Hex("80 FF D9")}},
         [](uint32_t b) { return b + 1; }},
        {"JP2 marker inside a sector", carving::Check_JP2, {{At(300), Hex("80 FF D9")}}, Is(303)},
        {"LSO marker at offset 0", carving::Check_Lso, {{At(0), Hex("00 1D 00 00 1A")}}, Is(17)},
        {"GZ counts overlapping zero pairs",
         carving::Check_Gz,
         {{At(40), Hex("00 00 00 00 00 00 00")}},
         Is(45)},
        {"GZ five pairs are not enough",
         carving::Check_Gz,
         {{At(40), Hex("00 00 00 00 00 00")}, {At(1000), Hex("00 00")}},
         Is(1000)},
        {"BKF ends at the third SFMB",
         carving::Check_Bkf,
         {{At(100), Text("SFMB")}, {At(600), Text("SFMB")}, {At(5000), Text("SFMB")}},
         Is(6024)},
        {"BKF straddling third SFMB",
         carving::Check_Bkf,
         {{At(8), Text("SFMB")}, {At(20), Text("SFMB")}, {FromSectorEnd(1), Text("SFMB")}},
         [](uint32_t b) { return b - 1 + 1024; }},
        {"MIDI skips an end of track followed by MTrk",
         carving::Check_Midi,
         {{At(200), Hex("00 FF 2F 00 4D 54 72 6B")}, {At(700), Hex("00 FF 2F 00")}},
         Is(704)},
        {"MIDI: MTrk straddling the sector end still skips",
         carving::Check_Midi,
         {{FromSectorEnd(6), Hex("00 FF 2F 00 4D 54 72 6B")}, {At(9000), Hex("00 FF 2F 00")}},
         Is(9004)},
        {"MBX stops at an end not followed by From",
         carving::Check_Mbx,
         {{At(50), Text("\r\n</html>\r\nFrom")}, {At(900), Text("\r\n</html>\r\nX")}},
         Is(911)},
        {"ASX upper case", carving::Check_Asx, {{At(64), Text("</ASX>")}}, Is(71)},
        {"ASX lower case", carving::Check_Asx, {{At(64), Text("</asx>")}}, Is(71)},
        {"ASX mixed case is no end",
         carving::Check_Asx,
         {{At(64), Text("</Asx>")}, {At(3000), Text("</asx>")}},
         Is(3007)},
        {"EML second Issue",
         carving::Check_Eml,
         {{At(10), Text("Issue")}, {At(4000), Text("Issue")}},
         Is(4061)},
        {"VSD marker in the last 12 bytes ends that sector",
         carving::Check_Vsd,
         {{FromSectorEnd(5), Hex("60 00 00 00 00")},
          {[](uint32_t b) { return uint64_t(b); }, Hex("00 00 00 00 00 00 00 00")}},
         [](uint32_t b) { return b; }},
        {"VSD marker in the second sector",
         carving::Check_Vsd,
         {{[](uint32_t b) { return uint64_t(b) + 40; }, Hex("60 00 00 00 00 00 00 00 00 00 00 00 00")}},
         [](uint32_t b) { return 2 * b; }},
        {"FH8 first search",
         carving::Check_FH8,
         {{At(3000), Hex("41 01 1D FF FF FF FF")}, {At(5000), Text("PRVWAGD2")}},
         Is(5012)},
        {"FH8 second search when the first finds nothing",
         carving::Check_FH8,
         {{At(3000), Hex("41 01 1D FF FF FF FF")}},
         Is(3007)},
        {"GZIP counts from S + 1 and adds B + 4",
         carving::Check_Gzip,
         {{At(0), Hex("00 00")}, {[](uint32_t b) { return uint64_t(b) + 10; }, Hex("00 00")}},
         [](uint32_t b) { return 10 + b + 4; }},
        {"FBX second marker",
         carving::Check_Fbx,
         {{At(100), Hex("F8 5A 8C 6A DE F5 D9 7E EC E9 0C E3 75 8F 29 0B")},
          {FromSectorEnd(7), Hex("F8 5A 8C 6A DE F5 D9 7E EC E9 0C E3 75 8F 29 0B")}},
         [](uint32_t b) { return b - 7 + 16; }},
        {"XAR 18-byte marker straddling",
         carving::Check_XAR,
         {{FromSectorEnd(17), Hex("00 00 00 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00")}},
         [](uint32_t b) { return b - 17 + 18; }},
        {"ARJ", carving::Check_Arj, {{At(333), Hex("60 EA 00 00")}}, Is(337)},
        {"nothing before the cap", carving::Check_Hlp, {}, Is(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Forty sectors leave 38 behind kStart, 19456 bytes at the smaller size, which holds the
        // farthest piece (offset 9000). A new image per row keeps one row's markers out of the
        // next.
        auto image = Image(40);
        for (const Piece& p : row.pieces)
            image->Place(kStart, p.offset(B()), p.bytes);
        EXPECT_EQ(row.expected(B()), row.checker(image->State(), MakeULarge(kStart)));
    }
}

// The search covers the windows that begin in the first ceil(cap / B) sectors (the last ones reach into
// the next sector) and no further.
TEST_P(EndMarkerSearchTest, CapEdges) {
    const uint32_t cap = 20480; // ARJ
    // Rounds up, giving 40 sectors at 512 bytes and 5 at 4096.
    const uint64_t sectors = (cap + B() - 1) / B();
    struct Edge {
        const char* name;
        uint64_t offset;
        uint32_t expected;
    };
    // At 512 bytes the offsets are 19978, 20478 and 20480. The second marker starts inside the cap
    // and ends at 20482, so it is still found; the third starts exactly at the cap and gives 0.
    const Edge edges[] = {
        {"in the last searched sector", (sectors - 1) * B() + 10, uint32_t((sectors - 1) * B() + 14)},
        {"straddling into the first unsearched sector", sectors * B() - 2, uint32_t(sectors * B() + 2)},
        {"in the first unsearched sector", sectors * B(), 0},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.name);
        // The four spare sectors make sure the marker in the first unsearched sector really is on
        // the medium, so that 0 comes from the cap and not from the image ending.
        auto image = Image(kStart + sectors + 4);
        image->Place(kStart, e.offset, Hex("60 EA 00 00"));
        EXPECT_EQ(e.expected, carving::Check_Arj(image->State(), MakeULarge(kStart)));
    }
}

TEST_P(EndMarkerSearchTest, AWindowLongerThanASectorFindsNothing) {
    CarvingImage image(B(), 8);
    std::string marker(B() + 1, 'x');
    // The marker is present in full at offset 0, so a result of 0 can only come from its length of
    // B + 1 bytes.
    image.Place(kStart, 0, marker);
    carving::EndMarkerRow row = carving::Marker(marker, 0, 100000);
    EXPECT_EQ(0u, carving::SearchEndMarker(image.State(), MakeULarge(kStart), row));
}

TEST_P(EndMarkerSearchTest, SendsItsTypeCodeOnce) {
    CarvingImage image(B(), 8);
    // The message must carry this count plus one, the number the file would get if accepted, hence
    // the 42 below.
    image.State().ulFileCount = 41;
    // The returned length is ignored; only the message sent on the way matters.
    carving::Check_Arj(image.State(), MakeULarge(kStart));
    // Asserted and not merely expected, because element 0 is read next and would not exist in an
    // empty list.
    ASSERT_EQ(1u, carvingtest::RecordedCalls().size());
    const auto& call = carvingtest::RecordedCalls()[0];
    EXPECT_EQ("CHECK_FILE", call.message);
    EXPECT_EQ(1u, call.first);
    EXPECT_EQ(42u, call.second);
    EXPECT_EQ(1u, call.third);
    EXPECT_EQ(121u, call.fourth);
    EXPECT_EQ(1u, call.fifth);
    EXPECT_FALSE(call.hasList);
}

// The name generator yields suffixes such as B512, so a failure shows its sector size.
INSTANTIATE_TEST_SUITE_P(SectorSizes, EndMarkerSearchTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
