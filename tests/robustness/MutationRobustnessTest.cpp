// Seeded mutation robustness of each FAT bundle on a seed volume of its type: for each seed the volume is
// damaged in a few ways (Mutator.h), then the normal, quick and deep scans run on it through the bundle's
// exports and every file they report is saved as the core would save it; the carved files are previewed
// and, by a bundle that saves from whole disks, saved as from a whole disk (PhysicalDriveRecover), and on
// FAT32 the found files copied as carved-file records (CopyRecordSectors, on the FAT32 engine). Each call
// must return (a watchdog ends the process on a hang), no output may land outside the output folder or grow
// larger than the image, and the numbers of messages and records must stay within what the image can hold.
#include "FAT32FileSystem.h"
#include "FileSizeLimit.h"
#include "Mutator.h"
#include "PluginHarness.h"
#include "SaveWholeDisk.h"
#include "ScopedEnv.h"
#include "SeedVolume.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using robustness::MutationPlan;
using robustness::SeedVolume;
using testsupport::AdvScanCall;
using testsupport::FatByteWriter;
using testsupport::FileSizeLimit;
using testsupport::FoundFile;
using testsupport::QuickRecord;
using testsupport::Watchdog;

// Seeds 1 to 51: every mutation kind three times as the first one, with up to three more drawn at random.
constexpr uint64_t kFirstSeed = 1, kSeedCount = 51;

// A bundle under test and the FAT type of its seed volume.
struct BundleRow {
    const char* name;
    const char* bundle;
    const char* quickResult;
    testsupport::FatType type;
    bool savesFromWholeDisks; // exports the whole-disk start and save
};

const BundleRow kBundles[] = {
    {"Fat32", "Fat32", "Quick Fat32", testsupport::FatType::Fat32, true},
    {"Fat16", "FAT16", "Quick Fat16", testsupport::FatType::Fat16, false},
    {"Fat12", "FAT12", "Quick Fat12", testsupport::FatType::Fat12, false},
};

constexpr std::chrono::seconds kCallLimit{60}, kGrace{15};

void PrintTo(const BundleRow& row, std::ostream* os) {
    *os << row.name;
}

// True when `path`, read lexically ("." and ".." resolved, no link followed), names something below `folder`.
bool LiesBelow(const std::string& path, const std::string& folder) {
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(fs::path(folder));
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

struct Save {
    std::string output;
    uint64_t cluster = 0; // RecoverForPreview
    uint64_t start = 0;   // RecoverFromKnownCluster
    uint32_t size = 0;
};

class MutationRobustness : public ::testing::TestWithParam<std::tuple<BundleRow, uint64_t>>,
                           public testsupport::PluginHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadPlugin(Row().bundle, Row().quickResult));
        sectorScan = api.SectorScan;
        ASSERT_NE(sectorScan, nullptr);
    }
    void TearDown() override { unsetenv("QUENLO_FAULT_READ"); }

    const BundleRow& Row() const { return std::get<0>(GetParam()); }
    const SeedVolume& Volume() const {
        static const SeedVolume fat32(testsupport::FatType::Fat32), fat16(testsupport::FatType::Fat16),
            fat12(testsupport::FatType::Fat12);
        switch (Row().type) {
        case testsupport::FatType::Fat32:
            return fat32;
        case testsupport::FatType::Fat16:
            return fat16;
        case testsupport::FatType::Fat12:
            break;
        }
        return fat12;
    }

    // The output path the core would make of a record's folder path and name, inside `folder`; empty (and a
    // failure) when the record's names would take it outside.
    std::string OutputFor(const std::string& folder, const std::string& folderPath, const std::string& name) {
        const std::string path = folder + "/" + folderPath + "/" + name;
        if (!LiesBelow(path, folder)) {
            ADD_FAILURE() << "a record leads out of the output folder: \"" << folderPath << "\" + \"" << name
                          << '"';
            return "";
        }
        std::error_code error; // a name the file system refuses (too long, a file in the way) is no save
        fs::create_directories(fs::path(path).lexically_normal().parent_path(), error);
        return error ? "" : path;
    }

    // Runs `call` under the watchdog; a failure when it overran.
    void Watched(const char* what, const std::function<void()>& call, std::function<void()> stop = {}) {
        EXPECT_TRUE(dog.Run(what, call, std::move(stop)))
            << what << " ran past " << kCallLimit.count() << " s";
    }

    // Runs `saves` under the watchdog; returns their results.
    std::vector<int> RunSaves(const char* what, const std::vector<Save>& saves, bool knownCluster) {
        std::vector<int> results;
        Watched(what, [&] {
            for (const Save& s : saves) {
                if (s.output.empty()) continue;
                const CStringA output(s.output.c_str());
                results.push_back(knownCluster ? api.RecoverFromKnownCluster(output, MakeULarge(0), 0,
                                                                             MakeULarge(s.start), 0, s.size)
                                               : SaveFound(s.cluster, s.output, image, s.size));
            }
        });
        return results;
    }

    SectorScanFn sectorScan = nullptr;
    std::string image;
    Watchdog dog{kCallLimit, kGrace};
};

size_t MessageCount(const testsupport::FakeCore& core) {
    return core.FileFoundCalls().size() + core.AdvScanCalls().size();
}

bool OneOf(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string Codes(const std::vector<int>& codes) {
    std::string text;
    for (int c : std::set<int>(codes.begin(), codes.end()))
        text += " " + std::to_string(c);
    return text;
}

} // namespace

TEST_P(MutationRobustness, ScansAndSavesOfAMutatedVolumeStayBounded) {
    const uint64_t seed = std::get<1>(GetParam());
    FatByteWriter writer = Volume().Writer();
    const MutationPlan plan = robustness::MutateForSeed(seed, writer, Volume().Map());
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + plan.Describe());

    image = dir.Join("mutated.img");
    writer.SaveTo(image);
    if (plan.truncateTo) {
        ASSERT_EQ(::truncate(image.c_str(), off_t(*plan.truncateTo)), 0);
    }
    const uint64_t imageBytes = fs::file_size(image);
    const uint64_t entryCapacity = writer.Bytes().size() / 32; // directory entries the image can hold
    const uint64_t messageBound = 10 * entryCapacity;
    const std::string out = dir.Join("saved");
    const FileSizeLimit limit(2 * writer.Bytes().size());
    char* device = const_cast<char*>(image.c_str());

    // Normal scan.
    int init = -1, scan = -1;
    Watched(
        "normal scan",
        [&] {
            init = api.InitialisePlugInD(device, core.FileFound());
            if (init == 0) scan = api.ScanDrive();
            api.DeInitializePlugIn();
        },
        [&] { api.CallPauseScan(2); });
    EXPECT_TRUE(OneOf(init, {0, 3, 4})) << "InitialisePlugInD gave " << init;
    EXPECT_TRUE(init != 0 || OneOf(scan, {0, 3})) << "ScanDrive gave " << scan;
    EXPECT_LT(MessageCount(core), messageBound);
    const std::vector<FoundFile> normal = core.FinishedScan();
    EXPECT_LE(normal.size(), entryCapacity);
    core.Clear();

    // Quick scan.
    int quick = -1;
    Watched(
        "quick scan", [&] { quick = api.QuickScan(device, core.QuickScan()); },
        [&] { api.PauseQuickScan(2); });
    EXPECT_TRUE(OneOf(quick, {0, 3, 4})) << "QuickScan gave " << quick;
    EXPECT_LT(MessageCount(core), messageBound);
    const std::vector<QuickRecord> lost = QuickResults();
    EXPECT_LE(lost.size(), entryCapacity);
    core.Clear();

    // Deep scan.
    int deep = -1;
    Watched(
        "deep scan", [&] { deep = sectorScan(device, core.AdvScan()); }, [&] { api.CallPauseScan(2); });
    EXPECT_TRUE(OneOf(deep, {0, 3, 4})) << "SectorScan gave " << deep;
    EXPECT_LT(MessageCount(core), messageBound);
    std::vector<std::pair<std::string, uint64_t>> carved; // name and start sector
    std::vector<uint32_t> carvedSizes;
    size_t finished = 0;
    for (const AdvScanCall& c : core.AdvScanCalls()) {
        if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_RANGE") {
            EXPECT_LE(c.second, imageBytes / 512) << "the deep scan's range reaches past the image";
        }
        if (c.message == "finished adv Scan") {
            ++finished;
            carved = c.carved;
            carvedSizes = c.carvedSizes;
        }
    }
    EXPECT_LE(finished, 1u);
    EXPECT_LE(carved.size(), imageBytes / 512 + 1); // at most one file begins in each sector
    core.Clear();

    // Saves of everything reported, into paths made as the core makes them.
    std::vector<Save> normalSaves, quickSaves, carvedSaves;
    for (const FoundFile& f : normal)
        normalSaves.push_back({OutputFor(out + "/normal", f.folderPath, f.name), f.firstCluster, 0, f.size});
    // A quick record carries its 8.3 name raw and the core makes a file name of it; the number in front
    // keeps this test's own rendering out of what is checked. Folder paths and long names are the engine's
    // and are taken as they come.
    for (size_t i = 0; i < lost.size(); ++i) {
        const QuickRecord& r = lost[i];
        const std::string name = r.longName.empty() ? std::to_string(i) + "-" + ShortDisplay(r) : r.longName;
        quickSaves.push_back({OutputFor(out + "/quick", r.folderPath, name), FirstClusterOf(r), 0, r.size});
    }
    for (size_t i = 0; i < carved.size(); ++i)
        carvedSaves.push_back({OutputFor(out + "/carved", "", std::to_string(i) + "-" + carved[i].first), 0,
                               carved[i].second, carvedSizes[i]});

    std::vector<int> saved = RunSaves("saves of the normal scan", normalSaves, false);
    const std::vector<int> quickSaved = RunSaves("saves of the quick scan", quickSaves, false);
    saved.insert(saved.end(), quickSaved.begin(), quickSaved.end());
    if (!carvedSaves.empty()) {
        ASSERT_EQ(api.InitialisePlugInD(device, nullptr), 0)
            << "the volume the deep scan carved does not start";
        const std::vector<int> carvedSaved = RunSaves("saves of the deep scan", carvedSaves, true);
        api.DeInitializePlugIn();
        saved.insert(saved.end(), carvedSaved.begin(), carvedSaved.end());
    }
    for (int code : saved)
        EXPECT_TRUE(OneOf(code, {0, 3, 101})) << "a save gave " << code;

    // Copies that trust a size from the volume, each bounded by the medium: while they run the process
    // cannot make a file larger than the image, so a copy that ran past the medium would fail its write (7).
    {
        const FileSizeLimit noLargerThanTheImage(imageBytes);
        std::vector<int> copied;
        Watched("saves from a whole disk and raw previews", [&] {
            if (Row().savesFromWholeDisks && api.InitialisePlugInPhy(device, 1, 0, nullptr) == 0) {
                for (size_t i = 0; i < carved.size(); ++i) {
                    const std::string output = OutputFor(out + "/disk", "", std::to_string(i));
                    copied.push_back(api.PhysicalDriveRecover(device, 1, 0, 512, CStringA(output.c_str()),
                                                              MakeULarge(0), 0, MakeULarge(carved[i].second),
                                                              0, carvedSizes[i]));
                }
            }
            api.DeInitializePlugIn();
            const std::string temp = OutputFor(out + "/preview", "", "copy.raw");
            for (size_t i = 0; i < std::min<size_t>(carved.size(), 5); ++i) {
                const int code = api.RawFilePreview(MakeULarge(carved[i].second), temp.c_str(), 0, 0, device,
                                                    "", carvedSizes[i], 0, nullptr);
                EXPECT_NE(code, 7) << "the preview's copy of carved file " << i << " could not be written";
            }
            for (size_t i = 0; i < std::min<size_t>(normal.size(), 5); ++i) {
                const int code = api.RawFilePreview(MakeULarge(normal[i].firstCluster), temp.c_str(), 0, 1,
                                                    device, "", normal[i].size, 0, nullptr);
                EXPECT_NE(code, 7) << "the preview's copy of found file " << i << " could not be written";
            }
        });
        const testsupport::ScopedEnv noWait("QUENLO_SLEEP_LOG", dir.Join("sleeps.log"));
        Watched("carved-file records", [&] {
            CFAT32FileSystem engine;
            for (size_t i = 0; i < normal.size() && Row().type == testsupport::FatType::Fat32; ++i) {
                if (engine.Initialize(device, nullptr) != 0) break;
                _tagFindAdvScanFileStruct record;
                record.m_File.m_ullFirstCluster = normal[i].firstCluster;
                record.m_File.m_dwSize = normal[i].size;
                record.m_File.m_dwSectorCount = normal[i].sectorCount;
                const std::string output = OutputFor(out + "/records", "", std::to_string(i));
                copied.push_back(fat::CopyRecordSectors(engine, CStringA(output.c_str()), record));
            }
            engine.DeInitialize();
        });
        for (int code : copied)
            EXPECT_TRUE(OneOf(code, {0, 3, 101})) << "a bounded copy gave " << code;
    }

    // Everything written lies in the output folder and is no larger than the image.
    size_t outputs = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.Path())) {
        const std::string path = e.path().string();
        if (path == image || path == dir.Join("sleeps.log")) continue;
        EXPECT_FALSE(e.is_symlink()) << path;
        if (!e.is_regular_file()) continue;
        ++outputs;
        EXPECT_TRUE(LiesBelow(path, out)) << path << " was written outside the output folder";
        EXPECT_LE(e.file_size(), imageBytes) << path << " is larger than the image";
    }
    std::printf(
        "seed %llu: start %d, scans %d %d %d; %zu found, %zu lost, %zu carved; %zu saved (results%s)\n",
        static_cast<unsigned long long>(seed), init, scan, quick, deep, normal.size(), lost.size(),
        carved.size(), outputs, Codes(saved).c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, MutationRobustness,
                         ::testing::Combine(::testing::ValuesIn(kBundles),
                                            ::testing::Range(kFirstSeed, kFirstSeed + kSeedCount)),
                         [](const ::testing::TestParamInfo<std::tuple<BundleRow, uint64_t>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_seed_" +
                                    std::to_string(std::get<1>(info.param));
                         });
