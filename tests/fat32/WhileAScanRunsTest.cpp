// Operations beside a running scan, in process on the FAT32 engine. A deep or quick scan on one thread is
// paused by its own callback at a given step; the other thread waits for that (the one bounded wait), then
// saves, previews, looks up chains and checks cross-links on the scanned volume (4096-byte sectors) and on
// another one of 512-byte sectors, and tries every operation on the engine's one source. Nothing of the scan
// is disturbed: its pause word still reads 1, its source is open and read-only, the bundle's sector size is
// the scan's, and after continue its files and result equal those of an undisturbed scan.
#include "FAT32FileSystem.h"

#include "DiskAccessApi.h"
#include "FakeCore.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "PauseSignal.h"
#include "PluginHarness.h"
#include "Sha256.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::AdvScanCall;
using testsupport::FakeCore;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatLayout;
using testsupport::FatType;
using testsupport::FileFoundCall;

namespace {

// A J6I header: carved with a fixed size wherever a sector begins with it.
const std::vector<uint8_t> kJ6I = {0x80, '>', 'D', 'S', 'C', 'I', 'M'};

// A file the side operations work on: where it lies, what it holds, its name for the lookup.
struct PlacedFile {
    std::string image;
    std::string name;
    uint32_t cluster = 0;
    std::vector<uint8_t> bytes;
};

PlacedFile PlaceFile(FatByteWriter& w, const std::string& image, const std::string& name, size_t size,
                     uint64_t seed) {
    std::vector<uint8_t> bytes = FatImageBuilder::PseudoRandomBytes(size, seed);
    std::copy(kJ6I.begin(), kJ6I.end(), bytes.begin());
    const FatByteWriter::Placed placed = w.AddFile(FatByteWriter::kRoot, name, bytes);
    return {image, name, placed.clusters[0], bytes};
}

// The scanned volume (4096-byte sectors: a photo in the root, two lost folders for the quick scan; the image
// holds its first 4000 clusters) and another volume of 512-byte sectors.
struct Volumes {
    explicit Volumes(const testsupport::TempDir& dir) {
        FatLayout layout = FatLayout::For(FatType::Fat32);
        layout.bytesPerSector = 4096;
        FatByteWriter scannedWriter(layout);
        scanned = PlaceFile(scannedWriter, dir.Join("scanned.img"), "PHOTO.JPG", 20000, 7);
        for (int f = 0; f < 2; ++f) {
            const FatByteWriter::DirId lost = scannedWriter.AddLostFolder(2);
            for (int i = 0; i < 3; ++i)
                scannedWriter.AddFile(lost, "L" + std::to_string(f) + std::to_string(i) + ".TXT",
                                      testsupport::Bytes(100));
        }
        scannedWriter.SaveTo(scanned.image);
        // The image ends after 4000 clusters: the scans stop at the end of the medium, so they stay short.
        EXPECT_EQ(::truncate(scanned.image.c_str(), off_t(scannedWriter.ClusterOffset(4000))), 0);

        FatByteWriter otherWriter(FatType::Fat32);
        other = PlaceFile(otherWriter, dir.Join("other.img"), "OTHER.BIN", 5000, 9);
        otherWriter.SaveTo(other.image);
    }

    PlacedFile scanned, other;
};

class WhileAScanRuns : public ::testing::Test {
protected:
    // What a scan found, to compare a disturbed run with an undisturbed one.
    struct Outcome {
        int result = -1;
        std::vector<std::string> found;
        bool operator==(const Outcome&) const = default;
    };

    // Runs `scan` on a thread of its own; `pauseHere` (given the callback's call) tells when the callback
    // pauses the scan. While it waits, `beside` runs on this thread; then the scan continues.
    Outcome RunPaused(const std::function<int()>& scan, const std::function<Outcome()>& outcome,
                      const std::function<bool(const std::string&, uint32_t)>& pauseHere,
                      const std::function<void()>& beside) {
        testsupport::PauseSignal signal;
        bool pausedOnce = false;
        const auto hook = [&](const std::string& message, uint32_t value) {
            if (pausedOnce || !pauseHere(message, value)) return;
            pausedOnce = true;
            engine.SetPauseContinueStop(CPluginEngine::kPause);
            scanSource = engine.m_Sector.m_Dio.m_hDevice;
            signal.Paused();
        };
        core.onAdvScan = [&](const AdvScanCall& c) { hook(c.message, c.second); };
        core.onFileFound = [&](const FileFoundCall& c) { hook(c.message, c.value); };
        int result = -1;
        std::thread scanning([&] { result = scan(); });
        if (signal.WaitUntilPaused()) {
            beside();
        } else {
            ADD_FAILURE() << "the scan never reached its pause";
        }
        engine.SetPauseContinueStop(CPluginEngine::kRun);
        scanning.join();
        core.onAdvScan = nullptr;
        core.onFileFound = nullptr;
        Outcome seen = outcome();
        seen.result = result;
        return seen;
    }

    Outcome Carved() const {
        Outcome o;
        for (const AdvScanCall& c : core.AdvScanCalls()) {
            if (c.message != "finished adv Scan") continue;
            o.found.clear();
            for (size_t i = 0; i < c.carved.size(); ++i)
                o.found.push_back(c.carved[i].first + "@" + std::to_string(c.carved[i].second) + "+" +
                                  std::to_string(c.carvedSizes[i]));
        }
        return o;
    }
    Outcome QuickFound() const {
        Outcome o;
        for (const testsupport::QuickRecord& r : testsupport::QuickResults(core, "Quick Fat32"))
            o.found.push_back(r.folderPath + r.shortName + "@" + std::to_string(r.entrySector));
        std::sort(o.found.begin(), o.found.end());
        return o;
    }

    // The scan is as its pause left it: the word reads 1, its source is the same read-only descriptor,
    // its sector size and the bundle's are the scanned volume's.
    void ExpectUndisturbed(const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(engine.PauseContinueStop(), CPluginEngine::kPause);
        EXPECT_TRUE(engine.ScanRunning());
        EXPECT_EQ(engine.m_Sector.m_Dio.m_hDevice, scanSource);
        const int flags = ::fcntl(scanSource, F_GETFL);
        ASSERT_NE(flags, -1) << "the scan's source is closed";
        EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
        EXPECT_EQ(engine.m_Sector.m_Dio.m_dwSectorSize, 4096u);
        EXPECT_EQ(g_wBytesPerSector, 4096u);
    }

    // Saves, previews, lookups and checks, on the scanned volume and on the other one.
    void SideOperations() {
        for (const PlacedFile* f : {&volumes.scanned, &volumes.other}) {
            SCOPED_TRACE(f->image);
            std::string image = f->image;
            const uint32_t size = uint32_t(f->bytes.size());
            const std::string saved = dir.Join("saved.bin");
            ::unlink(saved.c_str());
            EXPECT_EQ(engine.RecoverForPreview(MakeULarge(f->cluster), CStringA(saved.c_str()), 0,
                                               image.data(), CStringA(), size),
                      0);
            EXPECT_EQ(testsupport::ReadFileBytes(saved), f->bytes);
            ExpectUndisturbed("RecoverForPreview");

            _ULARGE_INTEGER sector = MakeULarge(0);
            uint32_t offset = 0;
            CStringA chain;
            EXPECT_EQ(engine.GetClusterChain(image.data(), CStringA(f->name.c_str()), sector, offset, chain),
                      0);
            EXPECT_NE(sector.QuadPart, 0u);
            EXPECT_EQ(std::string(chain.GetString()).rfind("- " + std::to_string(f->cluster) + " ", 0), 0u);
            ExpectUndisturbed("GetClusterChain");

            short status = 0;
            uint32_t count = 0;
            EXPECT_EQ(
                engine.CheckCrossLinks(MakeULarge(f->cluster), CStringA(), size, 0, status, chain, count),
                102);
            ExpectUndisturbed("CheckCrossLinks");

            const std::string temp = dir.Join("preview.raf");
            const size_t thumbs = core.ThumbCalls();
            engine.RawFilePreview(MakeULarge(f->cluster), temp.c_str(), 0, 1, image.data(), "", size, 0,
                                  FakeCore::Thumb());
            EXPECT_EQ(core.ThumbCalls(), thumbs + 1);
            EXPECT_NE(::access(temp.c_str(), F_OK), 0) << "the temporary copy is removed";
            ExpectUndisturbed("RawFilePreview");
        }
    }

    // Every operation on the engine's one source answers 101 (a count 0) and changes nothing.
    void RefusedOperations() {
        std::string image = volumes.scanned.image;
        const std::string before = testsupport::Sha256HexOfFile(image);
        const std::string output = dir.Join("refused.bin");
        const char* device = engine.m_pszDevicePath;
        EXPECT_EQ(engine.Initialize(image.data(), nullptr), 101);
        EXPECT_EQ(engine.Initialize(CStringA(image.c_str()), nullptr), 101);
        EXPECT_EQ(engine.Initialize(0, MakeULarge(1), nullptr), 101);
        EXPECT_EQ(engine.InitializePhy(image.data(), 1, 0, nullptr), 101);
        EXPECT_EQ(engine.InitializeRawPreview(image.data(), 0, nullptr), 101);
        EXPECT_EQ(engine.RecoverFromKnownCluster(CStringA(output.c_str()), MakeULarge(0), 0, MakeULarge(300),
                                                 0, 4096),
                  101);
        EXPECT_EQ(engine.PhysicalDriveRecover(image.data(), 1, 0, 512, CStringA(output.c_str()),
                                              MakeULarge(0), 0, MakeULarge(300), 0, 4096),
                  101);
        EXPECT_EQ(::access(output.c_str(), F_OK), -1) << "no output is created";
        _tagFindAdvScanFileStruct record;
        EXPECT_EQ(engine.RecoverFilePhysical(CStringA(output.c_str()), &record), 101);
        EXPECT_EQ(engine.RecoverFile(CStringA("photo.jpg"), CStringA(), 0, 0, 0, CStringA(), CStringA(),
                                     MakeULarge(300), 0, 5, MakeULarge(volumes.scanned.cluster), nullptr),
                  101);
        EXPECT_EQ(engine.DeInitialize(), 101);
        EXPECT_EQ(engine.SectorScan(image.data(), FakeCore::AdvScan()), 101);
        EXPECT_EQ(engine.QuickScan(image.data(), FakeCore::QuickScan()), 101);
        EXPECT_EQ(engine.ScanDrive(), 101);
        EXPECT_EQ(engine.GetNumRootDirEntries(), 0);
        EXPECT_EQ(engine.m_pszDevicePath, device);
        EXPECT_EQ(engine.m_wMode, CPluginEngine::kModeDevice);
        EXPECT_EQ(testsupport::Sha256HexOfFile(image), before);
        ExpectUndisturbed("the refusals");
    }

    testsupport::TempDir dir{"quenlo-beside-"};
    Volumes volumes{dir};
    FakeCore core;
    CFAT32FileSystem engine;
    int scanSource = -1;
};

TEST_F(WhileAScanRuns, TheDeepScanIsNotDisturbed) {
    std::string image = volumes.scanned.image;
    const auto scan = [&] { return engine.SectorScan(image.data(), FakeCore::AdvScan()); };
    ASSERT_EQ(scan(), 0);
    const Outcome undisturbed{0, Carved().found};
    ASSERT_FALSE(undisturbed.found.empty());

    core.Clear();
    uint32_t steps = 0;
    const Outcome seen = RunPaused(
        scan, [&] { return Carved(); },
        [&](const std::string& message, uint32_t value) {
            return message == "TOB_Q_L_SECTOR_SCAN_SET_STEP" && value == 1 && ++steps == 10;
        },
        [&] {
            SideOperations();
            RefusedOperations();
        });
    EXPECT_EQ(seen, undisturbed);
    EXPECT_EQ(engine.PauseContinueStop(), CPluginEngine::kRun) << "cleared when the scan returned";
    EXPECT_FALSE(engine.ScanRunning());
}

TEST_F(WhileAScanRuns, TheQuickScanIsNotDisturbed) {
    std::string image = volumes.scanned.image;
    const auto scan = [&] { return engine.QuickScan(image.data(), FakeCore::QuickScan()); };
    ASSERT_EQ(scan(), 0);
    const Outcome undisturbed{0, QuickFound().found};
    ASSERT_EQ(undisturbed.found.size(), 6u);

    core.Clear();
    const Outcome seen = RunPaused(
        scan, [&] { return QuickFound(); },
        [](const std::string& message, uint32_t value) { return message == "No of Files" && value == 2; },
        [&] {
            SideOperations();
            RefusedOperations();
        });
    EXPECT_EQ(seen, undisturbed);
    EXPECT_EQ(engine.PauseContinueStop(), CPluginEngine::kRun);
}

} // namespace
