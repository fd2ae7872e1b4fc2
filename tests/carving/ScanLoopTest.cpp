// The chunked scan loop on its own, over carving images: each candidate sized with the DWG version of its
// own header, the range examined once with the last chunk clamped, sector sizes given by the caller, the
// sector buffer left one sector long on every return, and real bitmaps and raws found through the shipped
// known headers and named by their type.
#include "carving/ScanLoop.h"
#include "CarvingFixture.h"
#include "GeneratedSamples.h"
#include "GzipFixtures.h"
#include "RawFixtures.h"
#include "carving/KnownHeaders.h"
#include "checkers/gzip_members.h"

#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>

namespace {

using carvingtest::CarvingImage;
using carvingtest::Hex;

const std::vector<uint8_t> kJ6I = Hex("80 3E 44 53 43 49 4D");

struct Loop {
    explicit Loop(CarvingImage& image) : image(image), sector(const_cast<char*>(image.Path().c_str())) {
        EXPECT_EQ(0, sector.m_Dio.Open());
        sector.UpdateSectorSize(image.BytesPerSector());
    }
    ~Loop() {
        carving::FreeListOfHeaders(headers);
        sector.m_Dio.Close();
    }

    uint32_t Run(uint64_t first, uint64_t end, uint32_t chunk, carving::RecognitionOrder order) {
        carvingtest::RecordedCalls().clear();
        results.clear();
        carving::ScanHost host{sector, headers, results, &carvingtest::RecordingCallback, [] { return 0; }};
        carving::ScanPlan plan;
        plan.first = first;
        plan.end = end;
        plan.chunkSectors = chunk;
        plan.bytesPerSector = uint16_t(image.BytesPerSector());
        plan.order = order;
        return carving::RunScanLoop(image.State(), host, plan);
    }

    std::vector<uint64_t> Starts() const {
        std::vector<uint64_t> s;
        for (const _AdvanvedScan& r : results)
            s.push_back(r.m_StartSector.QuadPart);
        return s;
    }
    size_t Steps(uint32_t value) const {
        size_t n = 0;
        for (const carvingtest::CallbackCall& c : carvingtest::RecordedCalls())
            n += c.message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && c.second == value;
        return n;
    }

    CarvingImage& image;
    CSector sector;
    std::list<_DatRecord>
        headers; // no records: the built-in rows alone, unless a test loads the shipped ones
    std::vector<_AdvanvedScan> results;
};

TEST(ScanLoop, TwoDrawingsInARowAreEachSizedWithTheirOwnVersion) {
    CarvingImage image(512, 64);
    image.Place(10, 0, carvingtest::Bytes("AC1012"));
    image.Place(10, 1000, Hex("2B C9 D7 D7 62 A8 35 C0 62 BB EF D4")); // the R12 sentinel
    image.Place(20, 0, carvingtest::Bytes("AC1015"));
    image.Place(20, 2000, Hex("2B 84 DE 31 D7 6C 60 40 AC DB BF F6 ED C3 55 FE 01 02 03 04"));
    Loop loop(image);
    ASSERT_EQ(0u, loop.Run(1, 64, 2048, carving::RecognitionOrder::kVolume));
    ASSERT_EQ(2u, loop.results.size());
    EXPECT_STREQ("1.DWG", loop.results[0].m_strName.GetString());
    EXPECT_EQ(1012u, loop.results[0].m_dwSize) << "sized as R12 though an R2000 header came since";
    EXPECT_EQ(2020u, loop.results[1].m_dwSize);
}

TEST(ScanLoop, RangeIsExaminedOnceWithTheLastChunkClamped) {
    for (uint32_t bps : {512u, 4096u}) {
        SCOPED_TRACE(bps);
        CarvingImage image(bps, 100);
        for (uint64_t s : {2, 3, 9, 10, 16, 17, 49, 50, 51})
            image.Place(s, 0, kJ6I);
        Loop loop(image);
        for (carving::RecognitionOrder order :
             {carving::RecognitionOrder::kVolume, carving::RecognitionOrder::kWholeDisk}) {
            // Chunks of 7 from sector 3: 3..9, 10..16, ..., the last one 45..49 cut at the end 50.
            EXPECT_EQ(0u, loop.Run(3, 50, 7, order));
            EXPECT_EQ((std::vector<uint64_t>{3, 9, 10, 16, 17, 49}), loop.Starts());
            EXPECT_EQ(47u, loop.Steps(1));
            EXPECT_EQ(1u, loop.Steps(0));
            EXPECT_EQ(bps, loop.sector.m_dwBufferSize) << "one sector long again";
            ASSERT_EQ(6u, loop.results.size());
            EXPECT_EQ(196608u, loop.results.back().m_dwSize);
        }
    }
}

TEST(ScanLoop, DeviceFailureEndsTheLoopAtOnceWithTheBufferOneSectorLong) {
    CarvingImage image(512, 100);
    image.Place(5, 0, kJ6I);
    Loop loop(image);
    struct Case {
        const char* fault;
        carving::RecognitionOrder order;
        uint32_t result;
        size_t steps;
    };
    // 55 is a device failure of the whole-disk order only; elsewhere a bad chunk read again sector by sector.
    const Case cases[] = {
        {"6@2", carving::RecognitionOrder::kVolume, 6, 10},
        {"55@2", carving::RecognitionOrder::kVolume, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        setenv("QUENLO_FAULT_READ", c.fault, 1);
        EXPECT_EQ(c.result, loop.Run(1, 100, 10, c.order));
        unsetenv("QUENLO_FAULT_READ");
        EXPECT_EQ(c.steps, loop.Steps(1));
        EXPECT_EQ(512u, loop.sector.m_dwBufferSize);
    }
    carving::ScanHost host{loop.sector, loop.headers, loop.results, nullptr, [] { return 0; }};
    carving::ScanPlan plan;
    plan.first = 1;
    plan.end = 100;
    plan.chunkSectors = 10;
    plan.order = carving::RecognitionOrder::kWholeDisk;
    plan.deviceFailure55 = true;
    setenv("QUENLO_FAULT_READ", "55@2+", 1); // a value of its own: the hook counts anew only on a change
    EXPECT_EQ(55u, carving::RunScanLoop(image.State(), host, plan));
    unsetenv("QUENLO_FAULT_READ");
    EXPECT_EQ(512u, loop.sector.m_dwBufferSize);
}

// Chained one-sector members that each decode a thousand times their size: the scan sizes the first
// candidates by their members until its inflate budget (lowered here) is spent, and every later one by the
// zero-pair rule; the next scan of the same image starts with a full budget and an empty memo.
TEST(ScanLoop, AGzipFloodTakesTheZeroPairRuleOnceTheScanBudgetIsSpentAndEachScanStartsAfresh) {
    constexpr uint32_t kBps = 512;
    uint64_t decodedEach = 0;
    carvingtest::HighRatioFlood(kBps, 1, decodedEach);
    const uint64_t taken = carving::kGzipDecodedBudget / decodedEach; // members one candidate takes whole
    const uint64_t members = taken + 60;
    const std::vector<uint8_t> flood = carvingtest::HighRatioFlood(kBps, members, decodedEach);
    CarvingImage image(kBps, members + 4);
    image.PlaceFile(0, flood);
    image.State().gzipScanBudget.allowance = carving::kGzipDecodedBudget + 20 * decodedEach;
    Loop loop(image);

    std::vector<uint32_t> sizes[2];
    uint64_t inflated[2];
    for (int run = 0; run < 2; ++run) {
        const uint64_t before = image.State().GzipMembersInflated;
        ASSERT_EQ(0u, loop.Run(0, image.Sectors(), 64, carving::RecognitionOrder::kVolume));
        inflated[run] = image.State().GzipMembersInflated - before;
        ASSERT_EQ(members, loop.results.size());
        for (const _AdvanvedScan& r : loop.results)
            sizes[run].push_back(r.m_dwSize);
    }
    size_t decoded = 0;
    while (decoded < members && sizes[0][decoded] == std::min(taken, members - decoded) * kBps)
        ++decoded;
    EXPECT_GT(decoded, 10u);
    ASSERT_LT(decoded, members);
    for (size_t i = decoded; i < members; ++i)
        ASSERT_EQ(carvingtest::GzipRowRule(flood, kBps, i), sizes[0][i]) << "file " << i;
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_EQ(inflated[0], inflated[1]);
    EXPECT_LE(inflated[0], taken + 1 + 2 * decoded);
}

} // namespace

namespace {

// Each file alone at sector 10 of its own image, found by a volume scan with the shipped known headers:
// what the one carved file is named and how long it is.
struct Carved {
    std::string name;
    uint32_t size = 0;
    uint64_t start = 0;
};

Carved ScanAlone(uint32_t bps, const std::vector<uint8_t>& file) {
    CarvingImage image(bps, carvingtest::SectorsFor(bps, 10, file.size(), 8));
    image.PlaceFile(10, file);
    Loop loop(image);
    EXPECT_EQ(0u, carving::CreateListofKnownHeaders(loop.headers));
    EXPECT_EQ(0u, loop.Run(0, image.Sectors(), 64, carving::RecognitionOrder::kVolume));
    if (loop.results.size() != 1) {
        ADD_FAILURE() << loop.results.size() << " files carved";
        return {};
    }
    const _AdvanvedScan& r = loop.results[0];
    return {r.m_strName.GetString(), r.m_dwSize, r.m_StartSector.QuadPart};
}

TEST(ScanLoop, BitmapsWithEachStandardInformationHeaderComeBackWhole) {
    struct Variant {
        std::vector<std::string> options; // the output file goes behind the last one
        uint32_t headerSize;
    };
    const Variant variants[] = {
        {{"BMP3:"}, 40},                         // BITMAPINFOHEADER
        {{"BMP:"}, 124},                         // ImageMagick's default: the version 5 header
        {{"-intent", "Undefined", "BMP:"}, 108}, // without a rendering intent: the version 4 header
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.options.back());
        carvingtest::SampleMaker maker;
        std::vector<std::string> argv = {"convert", "-seed", "9", "-size", "150x90", "plasma:fractal"};
        argv.insert(argv.end(), v.options.begin(), v.options.end() - 1);
        argv.push_back(v.options.back() + maker.Path("p.bmp"));
        carvingtest::Generated bmp = maker.Run(argv, "p.bmp");
        if (!bmp.Ok()) GTEST_SKIP() << bmp.skipReason;
        ASSERT_GE(bmp.bytes.size(), 18u);
        const uint32_t written = uint32_t(bmp.bytes[14]) | uint32_t(bmp.bytes[15]) << 8 |
                                 uint32_t(bmp.bytes[16]) << 16 | uint32_t(bmp.bytes[17]) << 24;
        ASSERT_EQ(v.headerSize, written) << "the header size the tool wrote";
        for (uint32_t bps : {512u, 4096u}) {
            SCOPED_TRACE(bps);
            const Carved c = ScanAlone(bps, bmp.bytes);
            EXPECT_EQ("1.BMP", c.name);
            EXPECT_EQ(10u, c.start);
            EXPECT_EQ(bmp.bytes.size(), c.size);
        }
    }
}

TEST(ScanLoop, ACarvedRawWithoutASubtypeIsNamedByItsFamily) {
    // The DNG sample's maker is "Canon" and it has SubIFDs: no subtype of the maker table, but DNG tags.
    const std::string dng = carvingtest::SamplePath("raw/DNG.dng");
    if (dng.empty()) GTEST_SKIP() << "the shared samples folder has no raw/DNG.dng";
    rawfix::TiffSpec canon;
    canon.make = "Canon";
    canon.subIfds = true;
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
        const char* name;
    };
    const Row rows[] = {
        {"a DNG", testsupport::ReadFileBytes(dng), "1.DNG"},
        {"a Canon TIFF with SubIFDs, no DNG tags", rawfix::CraftTiff(canon), "1.TIFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Carved c = ScanAlone(512, row.file);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.file.size(), c.size);
    }
}

} // namespace
