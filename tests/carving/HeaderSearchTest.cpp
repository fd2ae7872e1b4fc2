// The plain header-checked end searches (MP3, XMP, HTML, ZIP, PNG, RAR) on crafted candidates: one table
// row per edge, at 512- and 4096-byte sectors. A marker is found wherever it lies: inside the start
// sector, in a later one, straddling any sector end including the start sector's, and up to the last
// window that begins in the last sector searched.
#include "CarvingFixture.h"
#include "GeneratedSamples.h"

#include "checkers/Checkers.h"

#include <gtest/gtest.h>

namespace {

using carving::CarvingState;
using carvingtest::Bytes;
using carvingtest::CarvingImage;
using carvingtest::Hex;

using Checker = uint32_t (*)(CarvingState&, _ULARGE_INTEGER);

struct Format {
    const char* name;
    Checker check;
    uint32_t code;
    std::vector<uint8_t> header;
    std::vector<uint8_t> marker;
    uint64_t addition;     // length = marker offset + addition
    uint64_t sectorsAfter; // sectors after S searched
};

const std::vector<Format>& Formats() {
    static const std::vector<Format> formats = {
        {"MP3", carving::Check_MP3ID3, 80, Bytes("ID3\x03"), Bytes("TAG"), 128, 20480},
        {"XMP", carving::Check_Xmp, 11, Bytes("<x:xmpmeta xmlns:x='adobe:ns:meta/'>"), Bytes("</x:xmp"), 13,
         1000},
        {"HTML", carving::Check_Html, 11, Bytes("<html><body>"), Bytes("</html>"), 7, 20480},
        {"ZIP", carving::Check_Zip, 7, Hex("50 4B 03 04 14 00"), Hex("50 4B 05 06 00 00 00 00 01 00 01 00"),
         22, 20480},
        {"PNG", carving::Check_Png, 8, Hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"),
         Hex("49 45 4E 44 AE 42 60 82"), 8, 20480},
        {"RAR", carving::Check_Rar, 6, Hex("52 61 72 21 1A 07 00"), Hex("C4 3D 7B 00 40 07 00"), 7, 40960},
    };
    return formats;
}

class HeaderSearchTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }
};

constexpr uint64_t kS = 3;

// Offsets are file offsets of the marker's first byte, written as sector k and byte i of it.
TEST_P(HeaderSearchTest, MarkerFoundWhereverItLies) {
    struct Row {
        const char* what;
        uint64_t sector;           // k, counted from S
        int64_t byte;              // i in sector k; negative counts from the sector's end
        bool lastByteOver = false; // instead: all but the marker's last byte in sector k
    };
    const Row rows[] = {
        {"inside S", 0, 200},
        {"in S + 1", 1, 200},
        {"straddling S and S + 1", 0, -2},
        {"straddling S and S + 1, only its last byte in S + 1", 0, 0, true},
        {"straddling S + 5 and S + 6, only its last byte in S + 6", 5, 0, true},
        {"beginning in the last byte of a sector", 6, -1},
        {"at the start of a later sector", 7, 0},
    };
    for (const Format& f : Formats()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(f.name) + ": " + row.what);
            CarvingImage image(B(), 40);
            image.Place(kS, 0, f.header);
            uint64_t at = row.sector * B() + (row.byte < 0 ? B() + row.byte : uint64_t(row.byte));
            if (row.lastByteOver) at = (row.sector + 1) * B() - (f.marker.size() - 1);
            image.Place(kS, at, f.marker);
            CarvingState& st = image.State();
            st.PresentSectorNo = kS;
            EXPECT_EQ(at + f.addition, f.check(st, MakeULarge(kS)));
            EXPECT_EQ(kS + row.sector, st.PresentSectorNo) << "one per sector searched after S";
        }
    }
}

TEST_P(HeaderSearchTest, SearchEndsWithTheLastWindowOfItsLastSector) {
    for (const Format& f : Formats()) {
        if (f.sectorsAfter > 1000 && B() > 512) continue; // the long searches once, at 512
        SCOPED_TRACE(f.name);
        uint64_t last = f.sectorsAfter; // the last sector searched, counted from S
        CarvingImage image(B(), kS + last + 4);
        image.Place(kS, 0, f.header);
        CarvingState& st = image.State();
        // Begins in the last byte of the last sector searched: found, reading on into the next sector.
        uint64_t at = (last + 1) * B() - 1;
        image.Place(kS, at, f.marker);
        EXPECT_EQ(at + f.addition, f.check(st, MakeULarge(kS)));
        // Begins one byte later: outside the search.
        image.Place(kS, at, std::vector<uint8_t>(1, 0));
        image.Place(kS, at + 1, f.marker);
        st.PresentSectorNo = 0;
        EXPECT_EQ(0u, f.check(st, MakeULarge(kS)));
        EXPECT_EQ(last, st.PresentSectorNo);
    }
}

TEST_P(HeaderSearchTest, FailedHeaderRejectsAfterTheMessage) {
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        CarvingImage image(B(), 8);
        std::vector<uint8_t> header = f.header;
        header[1] ^= 0x20;
        image.Place(kS, 0, header);
        image.Place(kS, 100, f.marker);
        CarvingState& st = image.State();
        st.ulFileCount = 11;
        EXPECT_EQ(0u, f.check(st, MakeULarge(kS)));
        ASSERT_EQ(1u, carvingtest::RecordedCalls().size());
        const auto& call = carvingtest::RecordedCalls()[0];
        EXPECT_EQ("CHECK_FILE", call.message);
        EXPECT_EQ(12u, call.second);
        EXPECT_EQ(f.code, call.fourth);
        EXPECT_FALSE(call.hasList);
    }
}

TEST_P(HeaderSearchTest, EndTableOfTheStartSectorAndTheNext) {
    // The marker at offset 200 (MP3), 100 (XMP), 300 (ZIP) or 37 (PNG) of S, and at the same offset of S + 1.
    struct Row {
        const char* what;
        Checker check;
        std::vector<uint8_t> bytes; // placed at 0 of S
        uint64_t markerAt;
        std::vector<uint8_t> marker;
        uint64_t inS; // the length with the marker in S; in S + 1 it is B more
    };
    const Row rows[] = {
        {"MP3 TAG", carving::Check_MP3ID3, Bytes("ID3"), 200, Bytes("TAG"), 328},
        {"MP3 frame FF FB 90 40", carving::Check_MP3ID3, Hex("FF FB 90 40 00"), 200, Bytes("TAG"), 328},
        {"MP3 frame FF FB A0 64", carving::Check_MP3ID3, Hex("FF FB A0 64 00"), 200, Bytes("TAG"), 328},
        {"XMP closing tag + 13", carving::Check_Xmp, Bytes("<x:xmpmeta"), 100, Bytes("</x:xmpmeta>\n"), 113},
        {"ZIP without comment", carving::Check_Zip, Hex("50 4B 03 04 0A 00"), 300,
         Hex("50 4B 05 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), 322},
        {"ZIP with a 9-byte comment", carving::Check_Zip, Hex("50 4B 03 04 14 00"), 300,
         Hex("50 4B 05 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09 00"), 331},
        {"PNG IEND", carving::Check_Png, Hex("89 50 4E 47 0D 0A 1A 0A"), 37, Hex("49 45 4E 44 AE 42 60 82"),
         45},
        {"HTML upper-case tag", carving::Check_Html, Bytes("<HTML>"), 64, Bytes("</HTML>"), 71},
        {"HTML doctype, lower-case tag", carving::Check_Html, Bytes("<!DOCTYPE html>"), 64, Bytes("</html>"),
         71},
    };
    for (const Row& row : rows) {
        for (uint64_t k : {0, 1}) {
            SCOPED_TRACE(std::string(row.what) + (k ? " in S + 1" : " in S"));
            CarvingImage image(B(), 8);
            image.Place(kS, 0, row.bytes);
            image.Place(kS + k, row.markerAt, row.marker);
            EXPECT_EQ(row.inS + k * B(), row.check(image.State(), MakeULarge(kS)));
        }
    }
}

TEST_P(HeaderSearchTest, HeaderEdges) {
    struct Row {
        const char* what;
        Checker check;
        std::vector<uint8_t> header;
        bool accepted;
    };
    const Row rows[] = {
        {"MP3 x = 64 is not a listed channel byte", carving::Check_MP3ID3, Hex("FF FB 90 64 00"), false},
        {"MP3 x = 74", carving::Check_MP3ID3, Hex("FF FB 90 74 00"), true},
        {"MP3 byte 4 must be 0", carving::Check_MP3ID3, Hex("FF FB 90 40 01"), false},
        {"MP3 A0 needs 64", carving::Check_MP3ID3, Hex("FF FB A0 40 00"), false},
        {"ZIP version byte 0A", carving::Check_Zip, Hex("50 4B 03 04 0A"), true},
        {"ZIP version byte 2D", carving::Check_Zip, Hex("50 4B 03 04 2D"), false},
        {"HTML mixed-case tag is no header", carving::Check_Html, Bytes("<Html>"), false},
        {"HTML doctype needs the blank", carving::Check_Html, Bytes("<!DOCTYPEhtml"), false},
        {"RAR needs 1A", carving::Check_Rar, Bytes("Rar!\x1B"), false},
        {"XMP", carving::Check_Xmp, Bytes("<x:xmpmet"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CarvingImage image(B(), 8);
        image.Place(kS, 0, row.header);
        // Every marker once, past any header, so only the header decides.
        image.Place(kS, 100, Bytes("TAG </x:xmp </html> "));
        image.Place(kS, 140, Hex("50 4B 05 06 00"));
        image.Place(kS, 170, Hex("C4 3D 7B 00 40 07 00"));
        EXPECT_EQ(row.accepted, row.check(image.State(), MakeULarge(kS)) != 0);
    }
}

TEST_P(HeaderSearchTest, HtmlOnlyAllOneCaseClosesThePage) {
    CarvingImage image(B(), 8);
    image.Place(kS, 0, Bytes("<html>"));
    image.Place(kS, 50, Bytes("</Html> </hTML>"));
    image.Place(kS, 90, Bytes("</HTML>"));
    EXPECT_EQ(97u, carving::Check_Html(image.State(), MakeULarge(kS)));
}

TEST_P(HeaderSearchTest, ZipCommentLengthStraddlingIntoTheNextSector) {
    // The record begins 12 bytes before the end of S: its comment length (at +20) lies in S + 1.
    CarvingImage image(B(), 8);
    image.Place(kS, 0, Hex("50 4B 03 04 14 00"));
    std::vector<uint8_t> record = Hex("50 4B 05 06 00 00 00 00 01 00 01 00 33 00 00 00 20 00 00 00 04 01");
    image.Place(kS, B() - 12, record);
    EXPECT_EQ(B() - 12 + 22 + 0x104, carving::Check_Zip(image.State(), MakeULarge(kS)));
}

TEST_P(HeaderSearchTest, SearchStopsAtTheEndOfTheMedium) {
    // A 10-sector medium: no marker, no read past its end, rejected.
    CarvingImage image(B(), 10);
    image.Place(kS, 0, Bytes("ID3"));
    CarvingState& st = image.State();
    st.PresentSectorNo = 0;
    EXPECT_EQ(0u, carving::Check_MP3ID3(st, MakeULarge(kS)));
    EXPECT_EQ(10 - kS - 1, st.PresentSectorNo);
}

TEST(HeaderSearch, ZeroSectorSizeRejects) {
    CarvingImage image(512, 8);
    image.Place(kS, 0, Bytes("ID3 TAG"));
    CarvingState& st = image.State();
    st.NmBytesPerSec = 0;
    for (const Format& f : Formats())
        EXPECT_EQ(0u, f.check(st, MakeULarge(kS))) << f.name;
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, HeaderSearchTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
