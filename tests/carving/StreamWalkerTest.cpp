// The GIF and EXE stream walkers on crafted files: block and sub-block walks, colour tables, the byte
// limit and the step counter of the GIF walk; the PE section table, its bounds and the sector budget of
// the EXE walk. Lengths are exact: the offset behind the trailer, the end of the last section, never padded
// to the sector. Run under AddressSanitizer, the truncated and hostile rows show that no byte outside the
// growing buffer is read.
#include "CarvingFixture.h"
#include "GeneratedSamples.h"

#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using carving::CarvingState;
using carvingtest::Append;
using carvingtest::CarvingImage;
using carvingtest::Hex;

constexpr uint64_t kS = 5;
constexpr uint32_t kB = 512;

// --- GIF --------------------------------------------------------------------------------------------------

// "GIF89a", the logical screen descriptor with `packed`, and the global colour table it announces.
std::vector<uint8_t> GifHead(uint8_t packed) {
    std::vector<uint8_t> g = carvingtest::Bytes("GIF89a");
    Append(g, Hex("28 00 1E 00"));
    g.push_back(packed);
    Append(g, Hex("00 00"));
    if (packed & 0x80) g.resize(g.size() + (3u << ((packed & 7) + 1)), 0x40);
    return g;
}

// Sub-blocks holding `bytes` bytes, `per` bytes at most in each, and the terminator.
std::vector<uint8_t> SubBlocks(size_t bytes, size_t per = 255) {
    std::vector<uint8_t> s;
    while (bytes > 0) {
        size_t n = std::min(bytes, per);
        s.push_back(uint8_t(n));
        s.insert(s.end(), n, 0x3B); // data bytes that look like a trailer
        bytes -= n;
    }
    s.push_back(0);
    return s;
}

std::vector<uint8_t> Image(size_t dataBytes, uint8_t packed = 0, size_t per = 255) {
    std::vector<uint8_t> b = Hex("2C 00 00 00 00 28 00 1E 00");
    b.push_back(packed);
    if (packed & 0x80) b.resize(b.size() + (3u << ((packed & 7) + 1)), 0x21);
    b.push_back(0x02); // LZW minimum code size
    Append(b, SubBlocks(dataBytes, per));
    return b;
}

const std::vector<uint8_t> kGce = Hex("21 F9 04 00 0A 00 00 00");

// A GIF of exactly `total` bytes: head, graphic control extension, one image whose data fills the rest.
std::vector<uint8_t> GifOfSize(size_t total, uint8_t packed = 0x80) {
    std::vector<uint8_t> g = GifHead(packed);
    Append(g, kGce);
    const size_t room = total > g.size() ? total - g.size() : 0;
    for (size_t per : {255, 254, 200}) { // one of them lands exactly on `total`
        // The image takes 13 + data + ceil(data / per) bytes with the trailer: start just below `room`.
        size_t first = room > room / per + 14 ? room - room / per - 14 : 0;
        for (size_t data = first; g.size() + Image(data, 0, per).size() + 1 <= total; ++data) {
            if (g.size() + Image(data, 0, per).size() + 1 != total) continue;
            Append(g, Image(data, 0, per));
            g.push_back(0x3B);
            return g;
        }
    }
    ADD_FAILURE() << "no GIF of " << total << " bytes";
    return g;
}

struct GifRun {
    uint32_t result;
    uint32_t allFileSize;
    uint8_t overLimit;
};

// `trailer`: other data right behind the file, as on a used medium (else zeros follow it).
GifRun WalkGif(const std::vector<uint8_t>& file, uint32_t limit, bool trailer = true, uint32_t B = kB) {
    CarvingImage image(B, carvingtest::SectorsFor(B, kS, file.size(), 16));
    image.PlaceFile(kS, file);
    if (trailer) image.Place(kS, file.size(), carvingtest::OtherData(2 * B));
    CarvingState& st = image.State();
    st.ByteRead = B;
    st.PresentSectorNo = kS;
    st.FileOverLimit = 0;
    uint32_t result = carving::check_GIF(st, limit);
    EXPECT_GE(st.buf.size(), st.ByteRead) << "buf stays allocated for the caller";
    EXPECT_EQ(kS + st.ByteRead / B, st.PresentSectorNo);
    return {result, st.ALLFileSize, st.FileOverLimit};
}

TEST(GifWalk, LengthEndsJustBehindTheTrailer) {
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> noTable = GifHead(0x00);
    Append(noTable, Image(300));
    noTable.push_back(0x3B);
    std::vector<uint8_t> local = GifHead(0x00);
    Append(local, kGce);
    Append(local, Image(700, 0x82)); // local table of 24 bytes
    Append(local, Hex("21 FE"));     // comment extension
    Append(local, SubBlocks(40));
    local.push_back(0x3B);
    std::vector<uint8_t> twoImages = GifHead(0x87); // global table of 768 bytes: two sectors appended
    Append(twoImages, Image(1500, 0, 100));
    Append(twoImages, kGce);
    Append(twoImages, Image(2000));
    twoImages.push_back(0x3B);
    const Row rows[] = {
        {"1,000 bytes", GifOfSize(1000)},
        {"1,024 bytes", GifOfSize(1024)},
        {"1,025 bytes", GifOfSize(1025)},
        {"no global colour table", noTable},
        {"local colour table and a comment", local},
        {"two images behind a large global table", twoImages},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GifRun run = WalkGif(row.file, 64 * kB);
        EXPECT_EQ(row.file.size(), run.result);
        EXPECT_EQ(row.file.size(), run.allFileSize);
        EXPECT_EQ(0, run.overLimit);
    }
}

// A GIF ends at its trailer: the other data behind it in the same sector is not carved with it. The room
// given is the file's own sectors and no more, as when the next header follows in the next sector.
TEST(GifWalk, TrailerMidSectorCarvesToTheExactLengthNotAWholeSector) {
    for (uint32_t B : {512u, 4096u}) {
        for (size_t size :
             {size_t(300), size_t(B) + 1, size_t(B) + B / 2, 3 * size_t(B) - 1, 3 * size_t(B)}) {
            SCOPED_TRACE("B = " + std::to_string(B) + ", " + std::to_string(size) + " bytes");
            std::vector<uint8_t> file = GifOfSize(size);
            ASSERT_EQ(size, file.size());
            uint32_t room = uint32_t((size + B - 1) / B * B);
            GifRun run = WalkGif(file, room, true, B);
            EXPECT_EQ(size, run.result);
            EXPECT_EQ(size, run.allFileSize);
            EXPECT_EQ(0, run.overLimit);
        }
    }
}

TEST(GifWalk, RejectedWalks) {
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t limit;
        bool trailer;
        uint8_t overLimit;
    };
    std::vector<uint8_t> badIntroducer = GifHead(0x80);
    Append(badIntroducer, Image(100));
    badIntroducer.push_back(0x99);
    // The image ends exactly at the end of the first sector; the next introducer needs a second sector,
    // which a limit of one sector does not allow.
    std::vector<uint8_t> atSectorEnd = GifOfSize(kB);
    atSectorEnd.pop_back();
    Append(atSectorEnd, kGce);
    Append(atSectorEnd, Image(10));
    atSectorEnd.push_back(0x3B);
    std::vector<uint8_t> tooManySteps = GifHead(0x80);
    Append(tooManySteps, Image(2100, 0, 1)); // 2,100 sub-blocks of one byte
    tooManySteps.push_back(0x3B);
    std::vector<uint8_t> cut = GifOfSize(3000);
    cut.resize(1700); // the rest of the medium is zeros
    const Row rows[] = {
        {"unknown block introducer", badIntroducer, 64 * kB, true, 0},
        {"a fetch past the byte limit", atSectorEnd, kB, true, 1},
        {"more than 2,000 steps", tooManySteps, 64 * kB, true, 0},
        {"truncated file followed by zeros", cut, 64 * kB, false, 0},
        {"limit inside the image data: its sub-blocks stop, no introducer follows", GifOfSize(3000), 100,
         true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GifRun run = WalkGif(row.file, row.limit, row.trailer);
        EXPECT_EQ(0u, run.result);
        EXPECT_EQ(0u, run.allFileSize);
        EXPECT_EQ(row.overLimit, run.overLimit);
    }
}

TEST(GifWalk, StepCounterAllowsALongButBoundedWalk) {
    std::vector<uint8_t> file = GifHead(0x80);
    Append(file, Image(1900, 0, 1));
    file.push_back(0x3B);
    EXPECT_EQ(file.size(), WalkGif(file, 64 * kB).result);
}

// --- EXE --------------------------------------------------------------------------------------------------

struct Pe {
    uint32_t e = 128;        // e_lfanew
    uint16_t optional = 224; // size of the optional header
    uint16_t sections = 4;
    uint32_t lastPointer = 0x4000;
    uint32_t lastSize = 0x1200;
    bool signature = true;
};

std::vector<uint8_t> Exe(const Pe& pe) {
    std::vector<uint8_t> x = carvingtest::Bytes("MZ");
    carvingtest::PutLE32(x, 60, pe.e);
    x.resize(uint64_t(pe.e) + 24, 0);
    if (pe.signature) {
        x[pe.e] = 'P';
        x[pe.e + 1] = 'E';
    }
    carvingtest::PutLE16(x, pe.e + 4, 0x8664);
    carvingtest::PutLE16(x, pe.e + 6, pe.sections);
    carvingtest::PutLE16(x, pe.e + 20, pe.optional);
    uint64_t table = uint64_t(pe.e) + 24 + pe.optional;
    x.resize(table + 40u * pe.sections, 0);
    for (uint32_t i = 0; i + 1 < pe.sections; ++i) {
        carvingtest::PutLE32(x, table + 40 * i + 16, 0x200);
        carvingtest::PutLE32(x, table + 40 * i + 20, 0x400 + 0x200 * i);
    }
    // The last section header, or with no sections the 40 bytes before the table.
    uint64_t last = table + 40u * pe.sections - 40;
    carvingtest::PutLE32(x, last + 16, pe.lastSize);
    carvingtest::PutLE32(x, last + 20, pe.lastPointer);
    return x;
}

struct ExeRun {
    uint32_t result;
    uint64_t sectorsRead;
};

ExeRun WalkExe(const std::vector<uint8_t>& file, uint32_t B = kB) {
    CarvingImage image(B, carvingtest::SectorsFor(B, kS, file.size(), 8));
    image.PlaceFile(kS, file);
    CarvingState& st = image.State();
    st.ByteRead = B;
    st.PresentSectorNo = kS;
    st.ALLFileSize = 7;
    uint32_t result = carving::check_EXE(st);
    EXPECT_TRUE(st.buf.empty()) << "released";
    EXPECT_EQ(0u, st.ByteRead);
    EXPECT_EQ(result ? result : 7u, st.ALLFileSize);
    return {result, st.PresentSectorNo - kS};
}

TEST(ExeWalk, LengthOfTheLastSection) {
    struct Row {
        const char* what;
        Pe pe;
        uint32_t expected;
    };
    const Row rows[] = {
        {"aligned end", {}, 0x5200},
        {"end inside a sector", {.lastSize = 0x1210}, 0x5210},
        {"header offset 65,534", {.e = 65534}, 0x5200},
        {"header over a sector end", {.e = 510}, 0x5200},
        {"254 sections", {.sections = 254}, 0x5200},
        {"no sections: the end of the optional header",
         {.sections = 0, .lastPointer = 0x800, .lastSize = 0x10},
         0x810},
        {"no optional header", {.optional = 0}, 0x5200},
        {"header offset 65,535", {.e = 65535}, 0},
        {"255 sections", {.sections = 255}, 0},
        {"no PE signature", {.signature = false}, 0},
        {"pointer and size past 4 GiB", {.lastPointer = 0xFFFFF000, .lastSize = 0x2000}, 0},
        {"end one byte below 4 GiB", {.lastPointer = 0xFFFFFE00, .lastSize = 0x1FF}, 0xFFFFFFFF},
        {"end at 4 GiB", {.lastPointer = 0xFFFFFE00, .lastSize = 0x200}, 0},
        {"an empty last section at 0", {.lastPointer = 0, .lastSize = 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.expected, WalkExe(Exe(row.pe)).result);
    }
}

// An executable ends with the raw data of its last section, wherever in a sector that is.
TEST(ExeWalk, SectionEndMidSectorCarvesToTheExactLengthNotAWholeSector) {
    for (uint32_t B : {512u, 4096u}) {
        SCOPED_TRACE("B = " + std::to_string(B));
        EXPECT_EQ(0x5210u, WalkExe(Exe({.lastSize = 0x1210}), B).result);
        EXPECT_EQ(0x4001u, WalkExe(Exe({.lastSize = 1}), B).result);
        EXPECT_EQ(0x5000u + B - 1, WalkExe(Exe({.lastSize = 0x1000 + B - 1}), B).result);
    }
}

TEST(ExeWalk, ReadsTheSectorsItNeeds) {
    EXPECT_EQ(1u, WalkExe(Exe({.sections = 1})).sectorsRead); // table ends at 416
    EXPECT_EQ(2u, WalkExe(Exe({})).sectorsRead);              // table ends at 536
    // e + 24 past the first sector: ceil((e + 24) / B) more sectors, as many as the walk asks for.
    EXPECT_EQ(1u + (65534 + 24 + 511) / 512, WalkExe(Exe({.e = 65534, .sections = 1})).sectorsRead);
}

TEST(ExeWalk, SectorBudgetAtSmallSectors) {
    // With 32-byte sectors, reaching a PE header at 65,534 needs 2,049 more sectors: over the budget.
    EXPECT_EQ(0u, WalkExe(Exe({.e = 65534}), 32).result);
    EXPECT_EQ(0x5200u, WalkExe(Exe({.e = 1024}), 32).result);
}

} // namespace
