// Every checker that ends a file at a fixed marker, one row each, called through the checker table by its
// type text: the marker planted inside a sector, straddling a sector end, at the last byte the search's cap
// covers and just past it, at 512- and 4096-byte sectors. Each expected length is worked out from where
// the marker was planted and the bytes its format keeps behind the marker.
#include "CarvingFixture.h"

#include "checkers/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using carvingtest::CarvingImage;
using carvingtest::Hex;

constexpr uint64_t kStart = 2;       // the candidate's first sector
constexpr uint8_t kFiller = 0x11;    // a byte no marker holds, so only planted bytes can end a file
constexpr uint64_t kEarlier = 16;    // where the occurrences before the one that ends the file go...
constexpr uint64_t kEarlierGap = 40; // ...one after the other, this far apart

struct Row {
    const char* type; // the type text the checker table serves
    std::vector<uint8_t> marker;
    int32_t tail;             // bytes of the file behind the marker's end (negative: it ends inside it)
    uint64_t cap;             // bytes searched, counted from the first searched sector
    uint32_t nth = 1;         // the occurrence that ends the file
    uint64_t firstSector = 0; // the search starts at S + firstSector
    bool toSectorEnd = false; // the file ends with the sector that holds the marker's first byte
};

std::vector<uint8_t> Text(std::string_view s) {
    return carvingtest::Bytes(s);
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Zeros(size_t n) {
    return std::vector<uint8_t>(n, 0);
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"ARJ", Hex("60 EA 00 00"), 0, 20480},
        {"MP1", Hex("23 0D 0A 1A"), 0, 20480},
        {"M1V", Hex("00 00 01 B7"), 0, 2200000},
        {"FBX", Hex("F8 5A 8C 6A DE F5 D9 7E EC E9 0C E3 75 8F 29 0B"), 0, 20971520, 2},
        {"EML", Text("Issue"), 56, 40000, 2},
        {"HLP", Hex("10 00"), 0, 20000},
        {"LWP", Join(Text("CM"), Join(Hex("A5"), Text("Hdr"))), 17, 8500000},
        {"M4B", Join(Text("free"), Hex("00")), 2, 36000000, 2},
        {"LSO", Hex("00 1D 00 00 1A"), 12, 150000},
        {"ASX", Text("</ASX>"), 1, 150000},
        {"ASX", Text("</asx>"), 1, 150000},
        {"BKF", Text("SFMB"), 1020, 4000000, 3},
        {"JAR", Hex("50 4B 05 06 00 00 00 00"), 14, 20971520},
        // The file ends where the sixth pair begins.
        {"GZ", Hex("00 00"), -2, 4000000, 6},
        // The pair's offset counted from S + 1, plus that sector and four bytes: 4 past the pair's offset.
        {"GZIP", Hex("00 00"), 2, 4000000, 1, 1},
        {"RM", Hex("00 00 14 00 00 00 00 00 00 00 01 00 00 00 00"), 0, 20971520},
        {"MIDI", Hex("00 FF 2F 00"), 0, 2200000},
        {"MBX", Join(Hex("0D 0A"), Join(Text("</html>"), Hex("0D 0A"))), 0, 2200000},
        {"VSD", Join(Hex("60"), Zeros(12)), 0, 20971520, 1, 0, true},
        {"RA", Join(Text("ra4"), Hex("00 00 00 08")), 8, 20971520},
        {"AI", Join(Text("%%EOF"), Hex("0D")), 0, 20971520},
        {"3GPP", Text("END-VENDOR"), 6, 20971520},
        {"3GPP2", Text("END-VENDOR"), 7, 20971520},
        // The file ends before the marker's last (zero) byte.
        {"PRM", Join(Text("6i 6.5i"), Hex("0A 00")), -1, 2200000},
        {"EMF", Hex("10 00 00 00 14 00 00 00"), 0, 220000},
        {"FH11", Text("FlateDecode"), 25, 220000},
        {"JP2", Hex("80 FF D9"), 0, 700000},
        {"FH9", Text("PRVWAGD2"), 4, 220000},
        {"FH8", Text("PRVWAGD2"), 4, 220000},
        // The second search, run from S again when the first finds no "PRVWAGD2".
        {"FH8", Hex("41 01 1D FF FF FF FF"), 0, 220000},
        {"XAR", Join(Zeros(10), Join(Hex("03"), Zeros(7))), 0, 220000},
    };
    return rows;
}

std::string Name(const Row& row) {
    std::string name = row.type;
    for (uint8_t b : row.marker) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        name += hex;
    }
    return name;
}

class EndMarkerCheckersTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }

    // Sectors the search of `row` covers: it goes on while the offset of the next sector is below the cap.
    uint64_t SearchedSectors(const Row& row) const { return (row.cap + B() - 1) / B(); }

    // The file offset of the first byte past the search.
    uint64_t PastTheCap(const Row& row) const { return (row.firstSector + SearchedSectors(row)) * B(); }

    uint64_t ExpectedLength(const Row& row, uint64_t offset) const {
        if (row.toSectorEnd) return (offset / B() + 1) * B();
        return uint64_t(int64_t(offset + row.marker.size()) + row.tail);
    }

    // An image of `sectors` sectors from S on, filled with the filler byte.
    std::unique_ptr<CarvingImage> Image(uint64_t sectors) const {
        auto image = std::make_unique<CarvingImage>(B(), kStart + sectors);
        image->Place(kStart, 0, std::vector<uint8_t>(sectors * B(), kFiller));
        return image;
    }

    // Plants the occurrences before the n-th in the first searched sector and the n-th at `offset`, runs
    // the row's checker on S, and puts the filler back.
    uint32_t Carve(CarvingImage& image, const Row& row, uint64_t offset) const {
        std::vector<uint64_t> planted;
        for (uint32_t i = 0; i + 1 < row.nth; ++i)
            planted.push_back(row.firstSector * B() + kEarlier + i * kEarlierGap);
        planted.push_back(offset);
        for (uint64_t at : planted)
            image.Place(kStart, at, row.marker);

        const carving::CheckerRow* checker = carving::FindChecker(row.type);
        EXPECT_NE(nullptr, checker);
        uint32_t length = 0;
        if (checker && checker->bySector) {
            EXPECT_EQ(carving::CheckerSetup::kNone, checker->setup);
            carvingtest::RecordedCalls().clear();
            length = checker->bySector(image.State(), MakeULarge(kStart));
        }

        const std::vector<uint8_t> filler(row.marker.size(), kFiller);
        for (uint64_t at : planted)
            image.Place(kStart, at, filler);
        return length;
    }
};

TEST_P(EndMarkerCheckersTest, EndAfterAMarkerInsideASector) {
    auto image = Image(8);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(Name(row));
        const uint64_t offset = 2 * B() + 100;
        EXPECT_EQ(ExpectedLength(row, offset), Carve(*image, row, offset));
    }
}

TEST_P(EndMarkerCheckersTest, EndAfterAMarkerStraddlingASectorEnd) {
    auto image = Image(8);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(Name(row));
        // At least one byte of the marker on each side of the end of sector S + 2.
        const uint64_t offset = 3 * B() - std::max<uint64_t>(1, row.marker.size() / 2);
        EXPECT_EQ(ExpectedLength(row, offset), Carve(*image, row, offset));
    }
}

// A marker that begins at the last byte the cap covers (it runs on into the next sector) ends the file; one
// that begins at the next byte is not found, and the candidate is rejected.
TEST_P(EndMarkerCheckersTest, SearchUpToTheirCapAndNoFurther) {
    uint64_t sectors = 0;
    for (const Row& row : Rows())
        sectors = std::max(sectors, row.firstSector + SearchedSectors(row) + 2);
    auto image = Image(sectors);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(Name(row));
        const uint64_t last = PastTheCap(row) - 1;
        EXPECT_EQ(ExpectedLength(row, last), Carve(*image, row, last)) << "at the last covered byte";
        EXPECT_EQ(0u, Carve(*image, row, PastTheCap(row))) << "past the cap";
    }
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, EndMarkerCheckersTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
