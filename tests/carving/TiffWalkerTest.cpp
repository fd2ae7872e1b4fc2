// The TIFF walker and the TIFF-based raw sizer at 512- and 4096-byte sectors: crafted raws through the
// maker table, the walker's limits, hostile directories that must end, and real TIFFs written by
// ImageMagick sized to their exact file length.
#include "carving/TiffWalker.h"
#include "CarvingFixture.h"
#include "RawFixtures.h"
#include "Skips.h"
#include "TempDir.h"
#include "ToolRunner.h"
#include "carving/StreamReader.h"
#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using carving::CarvingState;
using carvingtest::CarvingImage;
using carvingtest::RecordedCalls;
using rawfix::Bytes;
using rawfix::IfdEntry;
using rawfix::kAscii;
using rawfix::kByte;
using rawfix::kLong;
using rawfix::kShort;
using rawfix::PutIfd;
using rawfix::PutTiffHeader;

constexpr uint64_t kStart = 2; // candidates never start at sector 0, which the sector cache never keeps

// Rounds the file up to whole sectors and leaves four more behind it, so a length that comes out
// too long shows as a wrong number instead of being cut by the medium's end. 1,000 bytes at 512
// give 2 + 2 + 4 = 8 sectors, at 4,096 they give 2 + 1 + 4 = 7.
uint64_t SectorsFor(uint64_t bytes, uint32_t bps) {
    return kStart + (bytes + bps - 1) / bps + 4;
}

// Filters the recorded calls and keeps their order, so a test can compare the whole list and also
// notice a code too many. The table tests expect just the current row's codes, which needs a
// record that starts empty for each candidate.
std::vector<uint32_t> CheckFileCodes() {
    std::vector<uint32_t> codes;
    for (const auto& call : RecordedCalls())
        if (call.message == "CHECK_FILE") codes.push_back(call.fourth);
    return codes;
}

// The parameter is the sector size in bytes. Tests that need the final length, subtype or codes go
// through Check_NefE5700. Those that look at the recorded pairs or at make use Walk, which stops
// before the maker table is applied.
class TiffWalkerTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }

    // The recording walk over `file` placed at kStart, as Check_NefE5700 runs it.
    void Walk(CarvingState& st) {
        // The order matters: the stream stands at the candidate and the walk state is reset before
        // parse_tiff1 records anything. The tests then read the_iCount, struoffset and make as
        // this one parse left them, with offsets counted from the start of the candidate, not of
        // the medium.
        carving::OpenStream(st, kStart, 0);
        carving::ResetTiffWalk(st);
        carving::parse_tiff1(st);
    }
};

// --- Crafted TIFF-based raws through Check_NefE5700 --------------------------------------------------------

struct MakerRow {
    const char* name;
    rawfix::TiffSpec spec;
    // 0 is no sign of rejection by itself: the Canon row with sub-directories has subtype 0 and a
    // valid length, the unlisted maker has subtype 0 and length 0. Only the length tells them
    // apart.
    uint32_t subType;
    bool normal;    // k_isNormalTiff after the walk
    int64_t addend; // the length is the extent's end plus this; -1: rejected
    uint32_t code;  // "CHECK_FILE" code, 0 for none
};

// The same make can lead to two subtypes: Nikon is 1 and Olympus 5 with sub-directories, and both
// fall back to 7 without them. k_isNormalTiff is expected in just those rows whose spec has
// sub-directories.
TEST_P(TiffWalkerTest, MakerTableGivesSubtypeAndLength) {
    auto spec = [](std::string make, bool sub, bool little = true, bool cr2 = false) {
        rawfix::TiffSpec s;
        s.make = make;
        s.subIfds = sub;
        s.little = little;
        s.cr2 = cr2;
        return s;
    };
    // "nikon" in lower case has no sub-directories, so a match gives 7. Without a match it would
    // be rejected like SAMSUNG, which is how this row proves that case is ignored.
    const MakerRow rows[] = {
        {"NikonWithSubIfds", spec("NIKON CORPORATION", true), 1, true, 0, 0},
        {"NikonWithoutSubIfds", spec("NIKON CORPORATION", false), 7, false, 0, 0},
        {"NikonBigEndian", spec("NIKON", true, false), 1, true, 0, 0},
        {"NoMake", spec("", false), 7, false, 0, 0},
        {"CanonWithSubIfds", spec("Canon", true), 0, true, 0, 0},
        {"LeicaAddsSix", spec("Leica Camera AG", false), 21, false, 6, 0},
        {"Pentax", spec("PENTAX Corporation", false), 3, false, 0, 0},
        {"OlympusWithSubIfds", spec("OLYMPUS IMAGING CORP.", true), 5, true, 0, 0},
        {"OlympusWithoutSubIfds", spec("OLYMPUS IMAGING CORP.", false), 7, false, 0, 0},
        {"EastmanKodak", spec("EASTMAN KODAK COMPANY", false), 6, false, 0, 0},
        {"Kodak", spec("Kodak", false), 8, false, 0, 0},
        {"MakerCaseIgnored", spec("nikon", false), 7, false, 0, 0},
        {"UnlistedMaker", spec("SAMSUNG", false), 0, false, -1, 0},
        {"Cr2PathWhateverTheMaker", spec("Canon", false, true, true), 4, false, 0, 20},
    };
    for (const MakerRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> file = rawfix::CraftTiff(row.spec);
        CarvingImage image(B(), SectorsFor(file.size(), B()));
        image.PlaceFile(kStart, file);
        CarvingState& st = image.State();
        const uint32_t got = carving::Check_NefE5700(st, MakeULarge(kStart));
        // Signed 64-bit arithmetic keeps the -1 marker apart from real addends. A rejected row
        // wants 0, the Leica row wants the crafted length plus 6, the others the crafted length
        // itself.
        const int64_t want = row.addend < 0 ? 0 : int64_t(rawfix::CraftTiffLength(row.spec)) + row.addend;
        EXPECT_EQ(want, got);
        EXPECT_EQ(row.subType, st.mRawSubType);
        EXPECT_EQ(row.normal, st.k_isNormalTiff != 0);
        // Code 0 stands for an empty list, so a row without a code fails if any "CHECK_FILE" call
        // is recorded. The braces around row.code build a list of one element, not a list of that
        // many zeros.
        EXPECT_EQ(row.code ? std::vector<uint32_t>{row.code} : std::vector<uint32_t>{}, CheckFileCodes());
    }
}

// The string comparison runs to the terminator, so a fifth letter left in make would fail here.
// Code that compares make after the walk has to use "NIKO", since the full "NIKON" can't match.
TEST_P(TiffWalkerTest, NikonMakeIsItsFirstFourLetters) {
    rawfix::TiffSpec spec;
    spec.make = "NIKON CORPORATION";
    spec.subIfds = true;
    const std::vector<uint8_t> file = rawfix::CraftTiff(spec);
    CarvingImage image(B(), SectorsFor(file.size(), B()));
    image.PlaceFile(kStart, file);
    Walk(image.State());
    EXPECT_STREQ("NIKO", image.State().make);
    EXPECT_EQ(1, image.State().k_isNormalTiff);
}

// The file ends where the farthest structure ends, wherever it lies in offset order, and a directory
// counts 2 + 12n + 4 bytes, sub-directories included.
TEST_P(TiffWalkerTest, FileEndIsTheFarthestEndOfAnyStructure) {
    struct Row {
        const char* name;
        uint64_t want;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // each fills an empty buffer that the loop below owns.
        void (*build)(Bytes&);
    };
    // In the first row the text at 400 has the highest offset but ends at 406, while the strip
    // from 100 ends at 60,100. Taking the end of the last pair in offset order would give 406. In
    // the next two rows a directory is the farthest structure: 5,000 + 42 = 5,042 and 9,000 + 18 =
    // 9,018.
    const Row rows[] = {
        {"LowStripRunsPastLaterValues", 100 + 60000,
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             b.PutText(400, "Tool");
             PutIfd(b, 8, {{305, kAscii, 6, 400}, {273, kLong, 1, 100}, {279, kLong, 1, 60000}}, 0);
             b.Resize(60100);
         }},
        {"DirectoryLastInTheFile", 5000 + 2 + 12 * 3 + 4,
         [](Bytes& b) {
             PutTiffHeader(b, 5000);
             PutIfd(b, 5000, {{256, kShort, 1, 8}, {273, kLong, 1, 8}, {279, kLong, 1, 64}}, 0);
         }},
        {"SubDirectoryLastInTheFile", 9000 + 2 + 12 + 4,
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             PutIfd(b, 8, {{273, kLong, 1, 100}, {279, kLong, 1, 200}, {330, kLong, 1, 9000}}, 0);
             PutIfd(b, 9000, {{256, kShort, 1, 8}}, 0);
         }},
        {"EqualOffsetsTakeTheLongerPair", 3000 + 500, // the strip, recorded later, is the shorter one
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             PutIfd(b, 8, {{273, kLong, 1, 3000}, {279, kLong, 1, 10}, {305, kAscii, 500, 3000}}, 0);
             b.Resize(3500);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b;
        row.build(b);
        // The extra 100,000 bytes keep the end of the medium well behind the wanted lengths, so it
        // has no part in the result.
        CarvingImage image(B(), SectorsFor(b.Size() + 100000, B()));
        image.PlaceFile(kStart, b.Data());
        EXPECT_EQ(row.want, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
        // No row has a make tag (271), so even the one with a sub-directory comes out as a plain
        // TIFF.
        EXPECT_EQ(7u, image.State().mRawSubType);
    }
}

// 513 is the smallest count that is refused. The refused directory leaves no pair of its own, and
// what was recorded before it still sizes the file: the first directory ends at 38, its strip at
// 200 + 100 = 300.
TEST_P(TiffWalkerTest, EntryCountOver512EndsTheWalkKeepingEarlierPairs) {
    Bytes b;
    PutTiffHeader(b, 8);
    PutIfd(b, 8, {{273, kLong, 1, 200}, {279, kLong, 1, 100}}, 1000);
    b.Put16(1000, 513); // the second directory claims 513 entries
    PutIfd(b, 2000, {{273, kLong, 1, 50000}, {279, kLong, 1, 100}}, 0);
    CarvingImage image(B(), SectorsFor(60000, B()));
    image.PlaceFile(kStart, b.Data());
    Walk(image.State());
    EXPECT_EQ(2, image.State().the_iCount); // the first directory and its strip
    EXPECT_EQ(300u, carving::TiffExtentEnd(image.State()));
}

TEST_P(TiffWalkerTest, MainChainReadsOneThousandDirectories) {
    // 1001 empty directories of 6 bytes, each naming the next.
    Bytes b;
    PutTiffHeader(b, 8);
    // Directory i lies at 8 + 6i and the last one ends the chain with 0, so the chain is finite
    // and exactly one longer than the limit. Having no entries, the directories add no strips, and
    // the_iCount counts directories alone.
    for (uint32_t i = 0; i < 1001; ++i)
        PutIfd(b, 8 + 6 * i, {}, i + 1 < 1001 ? 8 + 6 * (i + 1) : 0);
    CarvingImage image(B(), SectorsFor(b.Size(), B()));
    image.PlaceFile(kStart, b.Data());
    Walk(image.State());
    EXPECT_EQ(1000, image.State().the_iCount);
    // The thousandth directory starts at 8 + 6 x 999 = 6,002 and ends at 6,008. Reading the last
    // one too would give 6,014.
    EXPECT_EQ(8u + 6 * 1000, carving::TiffExtentEnd(image.State()));
}

TEST_P(TiffWalkerTest, JpegTagsOverwriteTheFirstStrip) {
    // Three strips, then JPEGInterchangeFormat/Length: both tags write their arrays from index 0, so the
    // pending pairs are the JPEG's, strips 1 and 2, and the empty slot 3.
    Bytes b;
    PutTiffHeader(b, 8);
    // Three longs don't fit in an entry, so both strip tags point to arrays of 12 bytes. These
    // arrays are structures of the file themselves and appear among the pairs below as {200, 12}
    // and {300, 12}.
    b.Put32(200, 1000), b.Put32(204, 2000), b.Put32(208, 3000);
    b.Put32(300, 10), b.Put32(304, 20), b.Put32(308, 30);
    PutIfd(b, 8, {{273, kLong, 3, 200}, {279, kLong, 3, 300}, {513, kLong, 1, 4000}, {514, kLong, 1, 40}}, 0);
    CarvingImage image(B(), SectorsFor(8000, B()));
    image.PlaceFile(kStart, b.Data());
    CarvingState& st = image.State();
    Walk(st);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (int i = 0; i < st.the_iCount; ++i)
        pairs.emplace_back(st.struoffset[i].offset, st.struoffset[i].count);
    // The pairs are in ascending order of offset, which puts the empty slot {0, 0} first. The
    // strip {1000, 10} is missing because {4000, 40} took its place, and that pair also sets the
    // extent's end, 4,040.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {0, 0}, {8, 2 + 12 * 4 + 4}, {200, 12}, {300, 12}, {2000, 20}, {3000, 30}, {4000, 40}};
    EXPECT_EQ(want, pairs);
    EXPECT_EQ(4040u, carving::TiffExtentEnd(st));
}

TEST_P(TiffWalkerTest, DngTagStopsTheChainAfterTheCurrentDirectory) {
    Bytes b;
    PutTiffHeader(b, 8);
    // 50706 comes first, yet the rest of the directory (its strip) is still read; the next one is not.
    PutIfd(b, 8, {{50706, kByte, 4, 0x01040000}, {273, kLong, 1, 500}, {279, kLong, 1, 100}}, 1000);
    // If this directory were read, its strip would move the end to 90,100. The 600 expected below
    // is the strip of the first directory, 500 + 100.
    PutIfd(b, 1000, {{273, kLong, 1, 90000}, {279, kLong, 1, 100}}, 0);
    CarvingImage image(B(), SectorsFor(100000, B()));
    image.PlaceFile(kStart, b.Data());
    Walk(image.State());
    EXPECT_EQ(600u, carving::TiffExtentEnd(image.State()));
}

// Tag 34310 stands behind tag 271 in the directory, so a make has already been read when it is
// met. The two rounds differ in the text at 400 alone.
TEST_P(TiffWalkerTest, Tag34310EmptiesAnyMakeButPkts) {
    for (const char* make : {"NIKON", "PKTS"}) {
        SCOPED_TRACE(make);
        Bytes b;
        PutTiffHeader(b, 8);
        b.PutText(400, make);
        PutIfd(b, 8,
               {{271, kAscii, 6, 400}, {273, kLong, 1, 500}, {279, kLong, 1, 100}, {34310, kLong, 1, 0}}, 0);
        CarvingImage image(B(), SectorsFor(1000, B()));
        image.PlaceFile(kStart, b.Data());
        Walk(image.State());
        EXPECT_STREQ(std::strcmp(make, "PKTS") == 0 ? "PKTS" : "", image.State().make);
    }
}

TEST_P(TiffWalkerTest, SoftwareOfAConverterEmptiesTheMake) {
    Bytes b;
    PutTiffHeader(b, 8);
    b.PutText(400, "NIKON");
    b.PutText(420, "Adobe Photoshop");
    PutIfd(b, 8, {{271, kAscii, 6, 400}, {273, kLong, 1, 500}, {279, kLong, 1, 100}, {305, kAscii, 16, 420}},
           0);
    CarvingImage image(B(), SectorsFor(1000, B()));
    image.PlaceFile(kStart, b.Data());
    // Emptying the make leaves the sizing as it was: the software text ends at 436, and the strip
    // still sets the length with 500 + 100.
    EXPECT_EQ(600u, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
    EXPECT_EQ(7u, image.State().mRawSubType); // an empty make is a plain TIFF
}

TEST_P(TiffWalkerTest, PktsIsSizedByItsGeometryAndImaconIsRejected) {
    struct Row {
        const char* name;
        std::vector<IfdEntry> entries;
        uint32_t want;
        uint32_t subType;
    };
    // The PKTS row gives 2,048 + 120,000 = 122,048, where the strip's own byte count would end the
    // file at 2,058. The medium made below has room for 200,000 bytes, enough for the computed
    // length.
    const Row rows[] = {
        // data_offset 2,048 + 300 x 200 x 2, whatever the strip's byte count says.
        {"PKTS",
         {{256, kLong, 1, 300},
          {257, kLong, 1, 200},
          {271, kAscii, 5, 400},
          {273, kLong, 1, 2048},
          {279, kLong, 1, 10}},
         2048 + 300 * 200 * 2,
         20},
        // Tag 46275 names the maker "Imacon", which the maker table does not know.
        {"Imacon", {{273, kLong, 1, 2048}, {279, kLong, 1, 10}, {46275, kByte, 4, 0}}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b;
        PutTiffHeader(b, 8);
        // The text is written for both rows, but the Imacon row has no tag 271 pointing to it, so
        // there the maker comes from tag 46275 alone.
        b.PutText(400, "PKTS");
        PutIfd(b, 8, row.entries, 0);
        CarvingImage image(B(), SectorsFor(200000, B()));
        image.PlaceFile(kStart, b.Data());
        EXPECT_EQ(row.want, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
        EXPECT_EQ(row.subType, image.State().mRawSubType);
    }
}

// --- Hostile directories: every walk ends, nothing is written out of bounds
// ---------------------------------

TEST_P(TiffWalkerTest, HostileDirectoriesEnd) {
    // There is no expected length here. What counts is that the call returns and that the counters
    // stay within their limits, so the loop ignores the result.
    struct Row {
        const char* name;
        void (*build)(Bytes&);
    };
    const Row rows[] = {
        {"SubIfdNamingItself",
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             b.PutText(400, "NIKON");
             PutIfd(b, 8,
                    {{271, kAscii, 6, 400}, {273, kLong, 1, 500}, {279, kLong, 1, 10}, {330, kLong, 1, 8}},
                    0);
         }},
        {"SubIfdCountAllOnes",
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             PutIfd(b, 8, {{273, kLong, 1, 500}, {279, kLong, 1, 10}, {330, kLong, 0xFFFFFFFF, 1000}}, 0);
             for (uint32_t i = 0; i < 200; ++i)
                 b.Put32(1000 + 4 * i, 8); // every offset names the directory itself
         }},
        {"DngPrivateDataNamingItself",
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             PutIfd(b, 8, {{273, kLong, 1, 500}, {279, kLong, 1, 10}, {50740, kByte, 4, 8}}, 0);
         }},
        {"FiveThousandStripCounts",
         [](Bytes& b) {
             // Both arrays hold 5,000 longs, 20,000 bytes each: the offsets run from 100 to
             // 20,100, the counts from there to 40,100. The resize makes them real zero bytes of
             // the file. The counts tag comes first in the directory, so the counts are met before
             // the offsets.
             PutTiffHeader(b, 8);
             PutIfd(b, 8, {{279, kLong, 5000, 20100}, {273, kLong, 5000, 100}}, 0);
             b.Resize(40200);
         }},
        {"MainChainLoop",
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             // The next pointer is 8, the directory's own offset. This chain has no last
             // directory, so only a limit in the walk can end it.
             PutIfd(b, 8, {{273, kLong, 1, 500}, {279, kLong, 1, 10}}, 8);
         }},
        {"SonySr2SubIfdNamingItself",
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             PutIfd(b, 8, {{273, kLong, 1, 500}, {330, kLong, 2, 300}}, 0);
             // Two offsets don't fit in the entry, so they lie in an array at 300, and both lead
             // back to the directory. "SONY" at 262 lies between the directory, which ends at 38,
             // and this array, so neither is overwritten.
             b.Put32(300, 8), b.Put32(304, 8);
             b.PutText(262, "SONY");
         }},
        {"SonySr2DngPrivateDataNamingItself",
         [](Bytes& b) {
             PutTiffHeader(b, 8);
             PutIfd(b, 8, {{273, kLong, 1, 500}, {50740, kByte, 4, 8}}, 0);
             b.PutText(262, "SONY");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes b;
        row.build(b);
        CarvingImage image(B(), SectorsFor(b.Size() + 1000, B()));
        image.PlaceFile(kStart, b.Data());
        CarvingState& st = image.State();
        carving::Check_NefE5700(st, MakeULarge(kStart));
        // The counters may stand one past their constants but no further. A higher value would
        // mean that the walk went on counting after its limit.
        EXPECT_LE(st.the_iCount, carving::kTiffMaxPairs + 1);
        EXPECT_LE(st.the_iCount1, carving::kTiffMaxPendingStrips + 1);
    }
}

// The loop through the sub-directory must not cost the file its length, 500 + 1,500 = 2,000.
// Subtype 1 rather than 7 shows that a sub-directory naming its own parent still counts as one for
// the Nikon rule.
TEST_P(TiffWalkerTest, SelfReferencingSubIfdStillSizesTheFile) {
    Bytes b;
    PutTiffHeader(b, 8);
    b.PutText(400, "NIKON");
    PutIfd(b, 8, {{271, kAscii, 6, 400}, {273, kLong, 1, 500}, {279, kLong, 1, 1500}, {330, kLong, 1, 8}}, 0);
    CarvingImage image(B(), SectorsFor(4000, B()));
    image.PlaceFile(kStart, b.Data());
    EXPECT_EQ(2000u, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
    EXPECT_EQ(1u, image.State().mRawSubType);
}

// --- Sony paths ------------------------------------------------------------------------------------------

// An SR2-like TIFF: "SONY" at 262, the image at data_offset with width x height 16-bit samples.
std::vector<uint8_t> Sr2(bool geometry, uint32_t dataOffset) {
    Bytes b;
    PutTiffHeader(b, 8);
    std::vector<IfdEntry> entries;
    // Without geometry the width and height tags are left out altogether, not set to 0. The length
    // is then the data offset alone, as long as no width or height is left over from an earlier
    // candidate.
    if (geometry) entries = {{256, kLong, 1, 100}, {257, kLong, 1, 50}};
    entries.push_back({273, kLong, 1, dataOffset});
    PutIfd(b, 8, entries, 0);
    // The directory ends at 50 at the latest, so the text at 262 stands clear of it. No tag points
    // to it; the position itself is what counts.
    b.PutText(262, "SONY");
    return b.Take();
}

TEST_P(TiffWalkerTest, Sr2IsDataOffsetPlusTheImage) {
    CarvingImage image(B(), SectorsFor(20000, B()));
    image.PlaceFile(kStart, Sr2(true, 1000));
    CarvingState& st = image.State();
    EXPECT_EQ(1000u + 100 * 50 * 2, carving::Check_NefE5700(st, MakeULarge(kStart)));
    EXPECT_EQ(2u, st.mRawSubType);
    EXPECT_EQ(std::vector<uint32_t>{3}, CheckFileCodes());
}

TEST_P(TiffWalkerTest, Sr2PastTheMediumIsRejected) {
    CarvingImage image(B(), kStart + 3);
    image.PlaceFile(kStart, Sr2(true, 1000)); // 11,000 bytes do not fit in 3 sectors of 512
    const uint32_t got = carving::Check_NefE5700(image.State(), MakeULarge(kStart));
    // The computed length is 1,000 + 10,000. Three sectors hold 1,536 bytes at 512, too few, but
    // 12,288 at 4,096, so the same file is accepted there.
    EXPECT_EQ(B() == 512 ? 0u : 11000u, got);
}

TEST_P(TiffWalkerTest, GeometryOfAnEarlierCandidateDoesNotLeak) {
    CarvingImage image(B(), 64 + SectorsFor(20000, B()));
    image.PlaceFile(kStart, Sr2(true, 1000));
    // This file has no width or height. With the 100 x 50 of the first one still in the state it
    // would come out as 11,200 instead of 1,200, which is why both are sized through one
    // CarvingState.
    image.PlaceFile(kStart + 32, Sr2(false, 1200));
    CarvingState& st = image.State();
    EXPECT_EQ(11000u, carving::Check_NefE5700(st, MakeULarge(kStart)));
    EXPECT_EQ(1200u, carving::Check_NefE5700(st, MakeULarge(kStart + 32)));
}

TEST_P(TiffWalkerTest, SrfNeedsAKnownModel) {
    struct Row {
        const char* model;
        uint32_t want; // base + 100 x 50 x 2
        uint32_t subType;
        std::vector<uint32_t> codes;
    };
    // The start of the image depends on the model, as the directory has no strip tag to give it.
    // The last two rows each break one half of the name: a known prefix with an unknown model, and
    // a known model behind a wrong prefix. Both must end without a length, a subtype or a code.
    const Row rows[] = {
        {"DSC-F828", 862144 + 10000, 10, {30}},
        {"DSC-V3", 787392 + 10000, 10, {30}},
        {"DSC-X", 0, 0, {}},
        {"DSX-F828", 0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        Bytes b;
        PutTiffHeader(b, 8);
        PutIfd(b, 8, {{256, kLong, 1, 100}, {257, kLong, 1, 50}}, 0);
        b.PutText(268, "SONY");
        b.PutText(274, row.model);
        // The larger of the two lengths is 862,144 + 10,000 = 872,144, so 900,000 bytes hold
        // either image.
        CarvingImage image(B(), SectorsFor(900000, B()));
        image.PlaceFile(kStart, b.Data());
        EXPECT_EQ(row.want, carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
        EXPECT_EQ(row.subType, image.State().mRawSubType);
        EXPECT_EQ(row.codes, CheckFileCodes());
    }
}

// --- Real TIFFs
// ----------------------------------------------------------------------------------------------

struct ConvertRow {
    const char* name;
    std::vector<std::string> options;
};

TEST_P(TiffWalkerTest, ImageMagickTiffsAreSizedExactly) {
    if (testsupport::FindTool("convert").empty())
        QUENLO_SKIP_FOR_MISSING() << "ImageMagick's convert is not installed";
    // With 48 rows of pixels, 8 rows per strip make 6 strips, and 5 per strip make 10, the last
    // with 3 rows. The other rows vary compression and byte order, since neither may change how
    // the end is found.
    const ConvertRow rows[] = {
        {"plain", {}},
        {"lzw", {"-compress", "lzw"}},
        {"zip", {"-compress", "zip"}},
        {"big-endian", {"-define", "tiff:endian=msb"}},
        {"six-strips-short-counts", {"-define", "tiff:rows-per-strip=8"}},
        {"lzw-big-endian-strips",
         {"-compress", "lzw", "-define", "tiff:endian=msb", "-define", "tiff:rows-per-strip=5"}},
    };
    testsupport::TempDir dir("quenlo-tiff-");
    for (const ConvertRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = dir.Join(std::string(row.name) + ".tif");
        std::vector<std::string> argv = {"convert", "-size", "64x48", "gradient:red-blue"};
        // The options go between the input and the output name, because ImageMagick applies
        // settings in command-line order and these must be in force when the TIFF is written.
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back(out);
        auto result = testsupport::RunTool(argv, testsupport::EnvironmentWith({}));
        // A fatal check, because there would be no usable file to read after a failed conversion.
        // It also ends the rows that are left.
        ASSERT_EQ(0, result.exitCode) << result.err;
        const std::vector<uint8_t> file = testsupport::ReadFileBytes(out);

        CarvingImage image(B(), SectorsFor(file.size(), B()));
        image.PlaceFile(kStart, file);
        EXPECT_EQ(file.size(), carving::Check_NefE5700(image.State(), MakeULarge(kStart)));
        EXPECT_EQ(7u, image.State().mRawSubType);
    }
}

// Two candidates back to back on 4 KiB sectors, sized in either order: nothing of one reaches the other.
TEST(TiffWalkerSequence, TwoCandidatesOn4096ByteSectors) {
    rawfix::TiffSpec nikon;
    nikon.make = "NIKON CORPORATION";
    nikon.subIfds = true;
    const std::vector<uint8_t> first = rawfix::CraftTiff(nikon);
    const std::vector<uint8_t> second = Sr2(true, 3000);
    // Rounds the first file up to whole sectors, so the second begins in the very next sector. The
    // eight sectors from there hold 32,768 bytes, enough for its 13,000.
    const uint64_t secondAt = kStart + (first.size() + 4095) / 4096;
    CarvingImage image(4096, secondAt + 8);
    image.PlaceFile(kStart, first);
    image.PlaceFile(secondAt, second);
    CarvingState& st = image.State();
    // The second round is what tests the other order: the Nikon file is then sized right after the
    // SR2 one, with the geometry and subtype of that walk still behind it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(rawfix::CraftTiffLength(nikon), carving::Check_NefE5700(st, MakeULarge(kStart)));
        EXPECT_EQ(1u, st.mRawSubType);
        EXPECT_EQ(3000u + 10000, carving::Check_NefE5700(st, MakeULarge(secondAt)));
        EXPECT_EQ(2u, st.mRawSubType);
        EXPECT_EQ(4096, st.NmBytesPerSec); // the walk never changes the sector size
    }
}

// The generator turns the sector size into the suffix B512 or B4096, so a failing test names its
// size. GoogleTest allows no spaces or dashes in these suffixes.
INSTANTIATE_TEST_SUITE_P(SectorSizes, TiffWalkerTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
