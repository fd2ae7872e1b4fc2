// The sector stream readers at 512- and 4096-byte sectors: byte order, reads crossing a sector end,
// negative and 2^31 positions, and a first block served by a sector other than initialsec.
#include "carving/StreamReader.h"
#include "CarvingFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using carving::CarvingState;
using carvingtest::CarvingImage;
using carvingtest::Hex;

class StreamReaderTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }
};

TEST_P(StreamReaderTest, ByteOrderDecidesTheValue) {
    struct Row {
        uint16_t order;
        uint16_t two;
        uint32_t four;
    };
    const Row rows[] = {
        {0x4949, 0x0201, 0x04030201},
        {0x4D4D, 0x0102, 0x01020304},
        {0x0000, 0x0102, 0x01020304},
        {0x4948, 0x0102, 0x01020304}, // anything but exactly 0x4949 is big-endian
    };
    CarvingImage image(B(), 8);
    image.Place(2, 0, Hex("01 02 03 04"));
    CarvingState& st = image.State();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.order);
        carving::OpenStream(st, 2, row.order);
        EXPECT_EQ(row.two, carving::get2seek(st));
        EXPECT_EQ(2, st.seekpt);
        carving::SeekTo(st, 0);
        EXPECT_EQ(row.four, carving::get4seek(st));
        EXPECT_EQ(4, st.seekpt);
        carving::SeekTo(st, 0);
        EXPECT_EQ(1u, carving::get1seek(st));
        EXPECT_EQ(1, st.seekpt);
    }
}

TEST_P(StreamReaderTest, ReadsCrossingASectorEndTakeTheTailFromTheNextSector) {
    CarvingImage image(B(), 8);
    // Stream at sector 3: the last two bytes of sector 3 and the first two of sector 4.
    image.Place(3, B() - 2, Hex("AA BB"));
    image.Place(4, 0, Hex("CC DD"));
    CarvingState& st = image.State();
    carving::OpenStream(st, 3, 0x4D4D);

    carving::SeekTo(st, B() - 2);
    EXPECT_EQ(0xAABBCCDDu, carving::get4seek(st));
    EXPECT_EQ(int32_t(B() + 2), st.seekpt);
    // The stream buffer keeps the earlier sector.
    EXPECT_EQ(0xAA, st.mStreamBuffer[B() - 2]);

    carving::SeekTo(st, B() - 1);
    EXPECT_EQ(0xBBCC, carving::get2seek(st));
    EXPECT_EQ(int32_t(B() + 1), st.seekpt);

    carving::SeekTo(st, B() - 1);
    EXPECT_EQ(0xBBu, carving::get1seek(st));
}

TEST_P(StreamReaderTest, NegativePositionsReadAllOnes) {
    struct Row {
        uint32_t position;
    };
    const Row rows[] = {{0xFFFFFFFFu}, {0x80000000u}, {0xFFFFFFFCu}};
    CarvingImage image(B(), 4);
    CarvingState& st = image.State();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        carving::OpenStream(st, 1, 0x4949);
        carving::SeekTo(st, row.position);
        const int32_t start = st.seekpt;
        ASSERT_LT(start, 0);
        EXPECT_EQ(0xFFu, carving::get1seek(st));
        EXPECT_EQ(start, st.seekpt);
        EXPECT_EQ(0xFFFFFFFFu, carving::get4seek(st));
        EXPECT_EQ(start, st.seekpt);
        EXPECT_FALSE(carving::get4Mov(st));
        EXPECT_EQ(start, st.seekpt);
        carving::GetMaker(st);
        EXPECT_EQ(0, std::memcmp(st.make, "\xFF\xFF\xFF\xFF", 5));
        EXPECT_EQ(0xFFFF, carving::get2seek(st)); // only the two-byte reader still advances
        EXPECT_EQ(int32_t(uint32_t(start) + 2), st.seekpt);
    }
    // -1 moved on by two lands on 1.
    carving::SeekTo(st, 0xFFFFFFFFu);
    carving::get2seek(st);
    EXPECT_EQ(1, st.seekpt);
}

TEST_P(StreamReaderTest, AdvancingPast2To31WrapsToANegativePosition) {
    CarvingImage image(B(), 4);
    CarvingState& st = image.State();
    carving::OpenStream(st, 0, 0x4949);
    carving::SeekTo(st, 0x7FFFFFFEu);
    carving::SeekBy(st, 4);
    EXPECT_EQ(int32_t(0x80000002u), st.seekpt);
    EXPECT_EQ(0xFFFFFFFFu, carving::get4seek(st));
}

TEST_P(StreamReaderTest, FirstBlockComesFromCurrentSecTheRestFromInitialsec) {
    CarvingImage image(B(), 16);
    image.FillSector(5, 0x55); // CurrentSec
    image.FillSector(9, 0x99); // initialsec
    image.FillSector(10, 0xA0);
    image.FillSector(11, 0xB0);
    CarvingState& st = image.State();
    carving::OpenStream(st, 9, 0x4949);
    st.CurrentSec = 5;

    struct Row {
        uint32_t position;
        int width;
        uint32_t value;
    };
    const Row rows[] = {
        {0, 4, 0x55555555u},          // wholly in the first block
        {B() - 4, 4, 0x55555555u},    // the last four-byte read of the first block
        {B() - 3, 4, 0xA0999999u},    // not wholly inside: initialsec, crossing into initialsec + 1
        {B() - 1, 2, 0xA099u},        // a two-byte read at B - 1 is not a first-block read
        {B() - 1, 1, 0x55u},          // but a one-byte read there is
        {B(), 1, 0xA0u},              // second block: initialsec + 1
        {2 * B() + 7, 4, 0xB0B0B0B0u} // initialsec + 2
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        carving::SeekTo(st, row.position);
        uint32_t v = row.width == 4   ? carving::get4seek(st)
                     : row.width == 2 ? carving::get2seek(st)
                                      : carving::get1seek(st);
        EXPECT_EQ(row.value, v);
        EXPECT_EQ(int32_t(row.position + row.width), st.seekpt);
    }

    // GetMaker always maps through initialsec, even inside the first block, and does not move.
    carving::SeekTo(st, 0);
    carving::GetMaker(st);
    EXPECT_EQ(0, std::memcmp(st.make, "\x99\x99\x99\x99", 5));
    EXPECT_EQ(0, st.seekpt);
}

TEST_P(StreamReaderTest, MovieAtomNamesAreTestedAcrossSectorEnds) {
    struct Row {
        const char* name;
        bool atom;
    };
    const Row rows[] = {{"moov", true}, {"free", true}, {"skip", true},  {"mdat", true},  {"pnot", true},
                        {"PICT", true}, {"wide", true}, {"MOOV", false}, {"ftyp", false}, {"junk", false}};
    CarvingImage image(B(), 8);
    CarvingState& st = image.State();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        image.Place(2, B() - 2, std::string_view(row.name, 4));
        carving::OpenStream(st, 2, 0);
        carving::SeekTo(st, B() - 2);
        EXPECT_EQ(row.atom, carving::get4Mov(st));
        EXPECT_EQ(int32_t(B() + 2), st.seekpt);
    }
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, StreamReaderTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
