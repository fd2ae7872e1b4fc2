// The header-field sizers: the edges of each length rule on crafted sectors (64-bit arithmetic before the
// caps, the medium bound of the uncapped ones), the all-zero sector, the byte-order word they leave, and
// the hexadecimal text helpers.
#include "CarvingFixture.h"
#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using carving::CarvingState;
using carvingtest::CarvingImage;
using carvingtest::Hex;

using Checker = uint32_t (*)(CarvingState&, _ULARGE_INTEGER);

// Rows place their bytes from sector 3, which is byte 1,536 of the image at 512-byte sectors, so
// 61 sectors are left up to the medium's end.
constexpr uint64_t kStart = 3;
// The medium holds 32,768 bytes, far less than some lengths LengthEdges expects (1,048,576 for
// WMF). Those rows pass only while the capped sizers compare with their cap and not with the
// medium.
constexpr uint64_t kSectors = 64;

// The offset may run past the start sector: at 512-byte sectors, 512 + 4 is byte 4 of sector S +
// 1.
struct Placed {
    uint64_t offset; // from the first byte of sector kStart
    std::vector<uint8_t> bytes;
};

struct Row {
    const char* name;
    Checker checker;
    std::vector<Placed> bytes;
    // Zero stands for a refused candidate, and also for a size rule that comes to nothing.
    uint32_t expected;
};

// Most significant byte first: 179,999 is 0x0002BF1F and gives 00 02 BF 1F.
std::vector<uint8_t> BE(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
// Least significant byte first: 31,232 is 0x7A00 and gives 00 7A 00 00.
std::vector<uint8_t> LE(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> T(std::string_view s) {
    return carvingtest::Bytes(s);
}

// EXPECT_EQ lets the remaining rows run after a mismatch, and the trace names the row that failed.
void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh image for each row keeps bytes and carving state from reaching the next one.
        CarvingImage image(512, kSectors);
        for (const Placed& p : row.bytes)
            image.Place(kStart, p.offset, p.bytes);
        EXPECT_EQ(row.expected, row.checker(image.State(), MakeULarge(kStart)));
    }
}

// A zero size field still leaves the fixed part some formats add: 12 bytes for RPT, 8 for AIF and
// AIFF, 1,024 for DVF and VSS. MDX multiplies its field by 512 and adds nothing, so it comes to 0.
TEST(HeaderFieldsTest, AllZeroSector) {
    RunRows({
        {"RPT", carving::Check_Rpt, {}, 12},
        {"AIF", carving::Check_Aif, {}, 8},
        {"AIFF", carving::Check_Aiff, {}, 8},
        {"DVF", carving::Check_Dvf, {}, 1024},
        {"VSS", carving::Check_Vss, {}, 1024},
        {"NSF", carving::Check_Nsf, {}, 0},
        {"MDX", carving::Check_Mdx, {}, 0},
        {"WRI", carving::Check_Wri, {}, 0},
        {"VST", carving::Check_Vst, {}, 0},
        {"URL", carving::Check_Url, {}, 0},
        {"WMF", carving::Check_Wmf, {}, 0},
        {"CAB", carving::Check_Cab, {}, 0},
        {"DBX", carving::Check_Dbx, {}, 0},
        {"CDR", carving::Check_CDR, {}, 0},
        {"SWF", carving::Check_SWF, {}, 0},
    });
}

// Pairs of rows sit on the two sides of a limit. VSS counts 512-byte blocks and adds 1,024: 1,755
// blocks give 898,560 + 1,024 = 899,584, and one block more is refused. VST does the same with the
// count in the four bytes before its FE FF run: 486 * 512 + 1,024 = 249,856. That is why a run
// before offset 4 has no count to read within the sector. WRI halves its field, 179,999 giving
// 89,999.
TEST(HeaderFieldsTest, LengthEdges) {
    // The field at offset 6 counts 16-bit words: 00 00 08 00 is 524,288 words, or 1,048,576 bytes,
    // the largest length taken.
    const std::vector<uint8_t> wmf = Hex("01 00 09 00");
    // The placeable form puts 22 bytes before the plain header, so the word count moves from
    // offset 6 to 28 and the length grows by 22: 100 words give 200 + 22 = 222.
    const std::vector<uint8_t> placeable = Hex("D7 CD C6 9A 00 00");
    // The wrapping rows hold sizes that 32-bit arithmetic would turn into small, acceptable
    // lengths: 0x80000001 words doubled would leave 2 bytes, and 0x00800000 VSS blocks times 512
    // would leave 0, plus 1,024. Both must be refused. For URL, "Modified" at 100 ends the file 29
    // bytes on, at 129; without it the end is just after the second CR LF, 60 + 2 = 62.
    RunRows({
        {"WMF 1,048,576 accepted", carving::Check_Wmf, {{0, wmf}, {6, Hex("00 00 08 00")}}, 1048576},
        {"WMF 1,048,578 refused", carving::Check_Wmf, {{0, wmf}, {6, Hex("01 00 08 00")}}, 0},
        {"WMF words that wrap in 32 bits", carving::Check_Wmf, {{0, wmf}, {6, LE(0x80000001u)}}, 0},
        {"WMF placeable form", carving::Check_Wmf, {{0, placeable}, {28, LE(100)}}, 222},
        {"WMF placeable form at the cap", carving::Check_Wmf, {{0, placeable}, {28, LE(524277)}}, 1048576},
        {"WMF placeable form past the cap", carving::Check_Wmf, {{0, placeable}, {28, LE(524278)}}, 0},
        {"WMF wrong header", carving::Check_Wmf, {{0, Hex("01 00 09 01")}, {6, LE(100)}}, 0},

        {"WRI 179,999", carving::Check_Wri, {{94, BE(179999)}}, 89999},
        {"WRI 180,000", carving::Check_Wri, {{94, BE(180000)}}, 0},
        {"RPT 89,999", carving::Check_Rpt, {{8, LE(89999)}}, 90011},
        {"RPT 90,000", carving::Check_Rpt, {{8, LE(90000)}}, 0},
        {"AIF at the cap", carving::Check_Aif, {{4, BE(8999991)}}, 8999999},
        {"AIF past the cap", carving::Check_Aif, {{4, BE(8999992)}}, 0},
        {"AIFF size that wraps in 32 bits", carving::Check_Aiff, {{4, BE(0xFFFFFFFCu)}}, 0},
        {"DVF at the cap", carving::Check_Dvf, {{156, BE(8998975)}}, 8999999},
        {"DVF past the cap", carving::Check_Dvf, {{156, BE(8998976)}}, 0},
        {"DVF size that wraps in 32 bits", carving::Check_Dvf, {{156, BE(0xFFFFFFFFu)}}, 0},

        {"VSS at the cap", carving::Check_Vss, {{512 + 4, LE(1755)}}, 899584},
        {"VSS past the cap", carving::Check_Vss, {{512 + 4, LE(1756)}}, 0},
        {"VSS blocks that wrap in 32 bits", carving::Check_Vss, {{512 + 4, LE(0x00800000u)}}, 0},
        {"VSS reads S + 1, not S", carving::Check_Vss, {{4, LE(10)}}, 1024},
        {"MDX at the cap", carving::Check_Mdx, {{32, LE(488)}}, 249856},
        {"MDX past the cap", carving::Check_Mdx, {{32, LE(489)}}, 0},
        {"MDX blocks that wrap in 32 bits", carving::Check_Mdx, {{32, LE(0x00800000u)}}, 0},
        {"VST run at offset 100",
         carving::Check_Vst,
         {{512 + 96, LE(486)}, {512 + 100, Hex("FE FF FF FF FF FF")}},
         249856},
        {"VST past the cap",
         carving::Check_Vst,
         {{512 + 96, LE(487)}, {512 + 100, Hex("FE FF FF FF FF FF")}},
         0},
        {"VST run at the last offset, B - 7",
         carving::Check_Vst,
         {{512 + 501, LE(3)}, {512 + 505, Hex("FE FF FF FF FF FF")}},
         2560},
        {"VST run one byte later is not seen",
         carving::Check_Vst,
         {{512 + 502, LE(3)}, {512 + 506, Hex("FE FF FF FF FF FF")}},
         0},
        {"VST run before offset 4 is not seen", carving::Check_Vst, {{512 + 3, Hex("FE FF FF FF FF FF")}}, 0},

        {"NSF byte 90 zero: LE24 at 87", carving::Check_Nsf, {{87, Hex("40 42 0F 00")}}, 1000000},
        {"NSF byte 90 set: LE24 at 88", carving::Check_Nsf, {{87, Hex("40 42 0F 01")}}, 0x010F42},
        {"NSF at the cap", carving::Check_Nsf, {{87, Hex("3F 4B 4C 00")}}, 4999999},
        {"NSF past the cap", carving::Check_Nsf, {{87, Hex("40 4B 4C 00")}}, 0},

        {"SWF reads three bytes", carving::Check_SWF, {{0, T("FWS")}, {4, Hex("10 00 00 01")}}, 16},
        {"SWF wrong header", carving::Check_SWF, {{0, T("CWS")}, {4, Hex("10 00 00 00")}}, 0},
        {"CDR 4,096 + 8", carving::Check_CDR, {{0, T("RIFF")}, {4, Hex("00 10 00 00")}}, 4104},
        {"CDR wrong header", carving::Check_CDR, {{0, T("RIXF")}, {4, Hex("00 10 00 00")}}, 0},

        {"URL Modified at 100", carving::Check_Url, {{100, T("Modified")}}, 129},
        {"URL Modified straddling the sector end falls back to CR LF",
         carving::Check_Url,
         {{20, T("\r\n")}, {60, T("\r\n")}, {508, T("Modified")}},
         62},
        {"URL second CR LF", carving::Check_Url, {{20, T("\r\n")}, {50, T("\r\n")}}, 52},
        {"URL a single CR LF", carving::Check_Url, {{20, T("\r\n")}}, 0},
    });
}

// The sizers the format leaves uncapped keep a length inside the scanned medium (kSectors sectors here).
TEST(HeaderFieldsTest, UncappedSizesEndInsideTheMedium) {
    // 61 sectors of 512 bytes, 31,232 in all. A length equal to this is still accepted; one more
    // byte is refused.
    const uint32_t room = uint32_t((kSectors - kStart) * 512);
    // CDR adds 8 to its size field, so its edge rows store room - 8 and room - 7, while CAB, DBX
    // and SWF take the field as the whole length.
    RunRows({
        {"CAB ending at the medium's end", carving::Check_Cab, {{0, T("MSCF")}, {8, LE(room)}}, room},
        {"CAB one byte past it", carving::Check_Cab, {{0, T("MSCF")}, {8, LE(room + 1)}}, 0},
        {"CAB of 4 GiB", carving::Check_Cab, {{0, T("MSCF")}, {8, LE(0xFFFFFFFFu)}}, 0},
        {"DBX ending at the medium's end",
         carving::Check_Dbx,
         {{0, Hex("CF AD 12 FE")}, {124, LE(room)}},
         room},
        {"DBX one byte past it", carving::Check_Dbx, {{0, Hex("CF AD 12 FE")}, {124, LE(room + 1)}}, 0},
        {"CDR ending at the medium's end", carving::Check_CDR, {{0, T("RIFF")}, {4, LE(room - 8)}}, room},
        {"CDR one byte past it", carving::Check_CDR, {{0, T("RIFF")}, {4, LE(room - 7)}}, 0},
        {"CDR size that wraps in 32 bits", carving::Check_CDR, {{0, T("RIFF")}, {4, LE(0xFFFFFFF8u)}}, 0},
        {"SWF one byte past the end", carving::Check_SWF, {{0, T("FWS")}, {4, LE(room + 1)}}, 0},
    });
}

// The headers stand alone with no size field set, so the returned length says nothing here and is
// ignored; only the byte-order word is compared.
TEST(HeaderFieldsTest, WmfCabAndDbxSetLittleEndianOnlyWhenTheirHeaderMatches) {
    struct Case {
        const char* name;
        Checker checker;
        std::vector<uint8_t> header;
        uint16_t byteOrder;
    };
    const Case cases[] = {
        {"WMF", carving::Check_Wmf, Hex("01 00 09 00"), 0x4949},
        {"WMF placeable", carving::Check_Wmf, Hex("D7 CD C6 9A 00 00"), 0x4949},
        {"CAB", carving::Check_Cab, T("MSCF"), 0x4949},
        {"DBX", carving::Check_Dbx, Hex("CF AD 12 FE"), 0x4949},
        {"WMF mismatch", carving::Check_Wmf, T("MSCF"), 0x1234},
        {"CAB mismatch", carving::Check_Cab, T("MSCE"), 0x1234},
        {"DBX mismatch", carving::Check_Dbx, Hex("CF AD 12 FF"), 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarvingImage image(512, kSectors);
        image.Place(kStart, 0, c.header);
        // Set before the call to a value other than 0x4949, so a mismatch that still wrote the
        // word would show.
        image.State().Byteorder = 0x1234;
        c.checker(image.State(), MakeULarge(kStart));
        EXPECT_EQ(c.byteOrder, image.State().Byteorder);
    }
}

// One image serves three candidates, at sectors 1, 4 and 6, whose bytes don't overlap.
TEST(HeaderFieldsTest, SectorSizeOf4096) {
    CarvingImage image(4096, 16);
    image.Place(1, 4096 + 4, LE(7)); // VSS reads sector S + 1
    // The block stays 512 bytes when the sector is 4,096: 7 * 512 + 1,024 = 4,608.
    EXPECT_EQ(7u * 512 + 1024, carving::Check_Vss(image.State(), MakeULarge(1)));
    image.Place(4, 0, T("FWS"));
    image.Place(4, 4, Hex("00 20 00"));
    EXPECT_EQ(8192u, carving::Check_SWF(image.State(), MakeULarge(4)));
    // Offset 3,000 lies within one 4,096-byte sector, so the search must cover the whole sector
    // and not just its first 512 bytes.
    image.Place(6, 3000, T("Modified"));
    EXPECT_EQ(3029u, carving::Check_Url(image.State(), MakeULarge(6)));
}

TEST(HeaderFieldsTest, HexTextHelpers) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // A character that is no hex digit, a blank or sign included, makes the whole result -1, while
    // empty text gives 0.
    const Case cases[] = {
        {"1A", 26},
        {"ff", 255},
        {"", 0},
        {"1G", -1},
        {"0", 0},
        {"00001000", 4096},
        {"7FFFFFFF", INT32_MAX},
        {"80000000", INT32_MIN}, // no signed overflow on the way
        {"100000000", 0},        // a ninth digit is beyond 32 bits
        {" 1", -1},
        {"-1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, carving::HToI(c.text));
    }
    // The second argument is the digit's place counted from the right, four bits each: 10 << 4 =
    // 160.
    EXPECT_EQ(160, carving::HCharToI('a', 1));
    EXPECT_EQ(0xF00, carving::HCharToI('F', 2));
    EXPECT_EQ(-1, carving::HCharToI('z', 0));
    // Place 8 would need a shift by 32 bits, which C++ leaves undefined for a 32-bit value, so the
    // digit must count as 0. This agrees with "100000000" giving 0 above.
    EXPECT_EQ(0, carving::HCharToI('1', 8));
}

} // namespace
