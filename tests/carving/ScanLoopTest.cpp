// The chunked scan loop on its own, over carving images: each candidate sized with the DWG version of its
// own header, the range examined once with the last chunk clamped, sector sizes given by the caller, and
// the sector buffer left one sector long on every return.
#include "carving/ScanLoop.h"
#include "CarvingFixture.h"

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
    ~Loop() { sector.m_Dio.Close(); }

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
    std::list<_DatRecord> headers; // no records: the built-in rows alone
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

} // namespace
