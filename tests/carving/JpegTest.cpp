// The JPEG end search on crafted files: the marker-segment walk (segments skipped by their lengths, fill
// bytes, standalone markers, an end marker straddling a sector end) and each way the walk can fail, after
// which the rule of the 51,200-byte threshold and the B x 20,481 default holds.
#include "CarvingFixture.h"
#include "GeneratedSamples.h"

#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using carving::CarvingState;
using carvingtest::Append;
using carvingtest::CarvingImage;
using carvingtest::Hex;

constexpr uint64_t kS = 2;
constexpr uint32_t kB = 512;

std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> s = {0xFF, marker, 0, 0};
    carvingtest::PutBE16(s, 2, uint16_t(payload.size() + 2));
    Append(s, payload);
    return s;
}

std::vector<uint8_t> Jfif() {
    return Segment(0xE0, Hex("4A 46 49 46 00 01 01 00 00 01 00 01 00 00"));
}

// Entropy-coded data of `count` bytes: no FF but the stuffed FF 00 and a restart marker now and then.
std::vector<uint8_t> Entropy(size_t count) {
    std::vector<uint8_t> e;
    for (size_t i = 0; e.size() < count; ++i) {
        if (i % 97 == 50) {
            Append(e, Hex("FF 00"));
        } else if (i % 211 == 100) {
            e.push_back(0xFF);
            e.push_back(uint8_t(0xD0 + i % 8));
        } else {
            e.push_back(uint8_t(i * 7 % 0xFF));
        }
    }
    e.resize(count);
    if (!e.empty() && e.back() == 0xFF) e.back() = 0x11;
    return e;
}

// SOI, JFIF, an APP1 that embeds a complete little JPEG (with its own FF D9), a quantisation table,
// SOS and `entropy` bytes of scan data, then EOI.
std::vector<uint8_t> Crafted(size_t entropy, const std::vector<uint8_t>& beforeSos = {}) {
    std::vector<uint8_t> j = Hex("FF D8");
    Append(j, Jfif());
    std::vector<uint8_t> app1 = carvingtest::Bytes(std::string_view("Exif\0\0", 6));
    Append(app1, Hex("FF D8 FF DB 00 04 01 02 FF DA 00 02 33 44 FF D9"));
    Append(j, Segment(0xE1, app1));
    Append(j, Segment(0xDB, std::vector<uint8_t>(65, 0x08)));
    Append(j, beforeSos);
    Append(j, Segment(0xDA, Hex("01 01 00 00 3F 00")));
    Append(j, Entropy(entropy));
    Append(j, Hex("FF D9"));
    return j;
}

uint32_t Carve(CarvingImage& image) {
    CarvingState& st = image.State();
    st.PresentSectorNo = kS;
    return carving::Check_Jpg(st, MakeULarge(kS));
}

TEST(JpegSearch, WalkFindsTheEndAtAnySize) {
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
    };
    const Row rows[] = {
        {"one sector", Crafted(200)},
        {"30,000 bytes", Crafted(30000)},
        {"above 51,200 bytes", Crafted(70000)},
        {"fill bytes before a marker", Crafted(900, Hex("FF FF FF"))},
        {"standalone markers between segments", Crafted(900, Hex("FF 01 FF D3"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CarvingImage image(kB, carvingtest::SectorsFor(kB, kS, row.file.size(), 200));
        carvingtest::PlaceFollowed(image, kS, row.file);
        // A later end marker past 51,200, where the older rule would have cut the file.
        image.Place(kS, std::max<uint64_t>(60000, row.file.size() + 5000), Hex("FF D9"));
        EXPECT_EQ(row.file.size(), Carve(image));
    }
}

TEST(JpegSearch, EndMarkerStraddlingASectorEnd) {
    for (uint64_t sectorEnd : {1, 3, 130}) {
        SCOPED_TRACE(sectorEnd);
        // Scan data sized so that FF is the last byte of a sector and D9 the first of the next.
        size_t fixed = Crafted(0).size() - 2;
        std::vector<uint8_t> file = Crafted(sectorEnd * kB - 1 - fixed);
        ASSERT_EQ(sectorEnd * kB + 1, file.size());
        CarvingImage image(kB, carvingtest::SectorsFor(kB, kS, file.size(), 8));
        carvingtest::PlaceFollowed(image, kS, file);
        EXPECT_EQ(file.size(), Carve(image));
    }
}

TEST(JpegSearch, FailedWalkFallsBackToTheThresholdRule) {
    std::vector<uint8_t> head = Hex("FF D8");
    Append(head, Jfif());
    auto with = [&](const std::vector<uint8_t>& tail) {
        std::vector<uint8_t> v = head;
        Append(v, tail);
        return v;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
    };
    const Row rows[] = {
        {"a byte that must be FF is not", with(Hex("12 34 FF D9"))},
        {"a segment length below 2", with(Hex("FF DB 00 01 FF D9"))},
        {"no SOS before the end of image", with(Hex("FF DB 00 04 01 02 FF D9"))},
        {"FF 00 where a marker must stand", with(Hex("FF 00 FF D9"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The straddle case: FF last byte of S + 120, D9 first byte of S + 121.
        CarvingImage image(kB, kS + 200);
        carvingtest::PlaceFollowed(image, kS, row.file);
        image.Place(kS, 30000, Hex("FF D9")); // before 51,200: passed over
        image.Place(kS + 120, kB - 1, Hex("FF D9"));
        EXPECT_EQ(61953u, Carve(image));
    }
}

TEST(JpegSearch, WithoutAnyEndTheDefaultLength) {
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> openScan = Hex("FF D8");
    Append(openScan, Jfif());
    Append(openScan, Segment(0xDA, Hex("01 01 00 00 3F 00")));
    Append(openScan, Entropy(4000));
    std::vector<uint8_t> longSegment = Hex("FF D8");
    Append(longSegment, Jfif());
    Append(longSegment, Hex("FF E2 FF F0")); // skips 65,520 bytes, then no marker
    const Row rows[] = {
        {"scan data that never ends", openScan},
        {"a segment running into zeros", longSegment},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CarvingImage image(kB, kS + 20490);
        carvingtest::PlaceFollowed(image, kS, row.file);
        CarvingState& st = image.State();
        st.PresentSectorNo = kS;
        EXPECT_EQ(kB * 20481u, carving::Check_Jpg(st, MakeULarge(kS)));
        EXPECT_EQ(kS + 20480, st.PresentSectorNo);
    }
}

TEST(JpegSearch, ThresholdRuleAtOtherSectorSizes) {
    // 51,200 is a multiple of 512 and 1,024 but not of 4,096: there the first counted sector starts at
    // 53,248 (S + 13).
    struct Row {
        uint32_t B;
        uint64_t at;
        uint32_t expected;
    };
    const Row rows[] = {
        {1024, 51199, 0},     {1024, 51200, 51202},    {4096, 53247, 0},
        {4096, 53248, 53250}, {4096, 53247 - 4095, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.B << " at " << row.at);
        CarvingImage image(row.B, kS + 100);
        std::vector<uint8_t> file = Hex("FF D8");
        Append(file, Jfif());
        Append(file, Hex("00"));
        image.PlaceFile(kS, file);
        image.Place(kS, row.at, Hex("FF D9"));
        image.Place(kS, 90000, Hex("FF D9"));
        EXPECT_EQ(row.expected ? row.expected : 90002u, carving::Check_Jpg(image.State(), MakeULarge(kS)));
    }
}

TEST(JpegSearch, HeaderTestAndMessages) {
    struct Row {
        const char* what;
        std::vector<uint8_t> head;
        bool accepted;
    };
    const Row rows[] = {
        {"JFIF in APP0", Hex("FF D8 FF E0 00 10 4A 46 49 46 00"), true},
        {"Exif in APP1", Hex("FF D8 FF E1 00 10 45 78 69 66 00"), true},
        {"Exif in APP0", Hex("FF D8 FF E0 00 10 45 78 69 66 00"), true},
        {"APP2", Hex("FF D8 FF E2 00 10 4A 46 49 46 00"), false},
        {"no start of image", Hex("FF D9 FF E0 00 10 4A 46 49 46 00"), false},
        {"JFIF misspelt", Hex("FF D8 FF E0 00 10 4A 46 49 47 00"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CarvingImage image(kB, 16);
        image.PlaceFile(kS, row.head);
        CarvingState& st = image.State();
        st.ulFileCount = 4;
        EXPECT_EQ(row.accepted, carving::Check_Jpg(st, MakeULarge(kS)) != 0);
        ASSERT_EQ(2u, carvingtest::RecordedCalls().size()) << "sent twice";
        for (const auto& call : carvingtest::RecordedCalls()) {
            EXPECT_EQ("CHECK_FILE", call.message);
            EXPECT_EQ(5u, call.second);
            EXPECT_EQ(9u, call.fourth);
        }
    }
}

} // namespace
