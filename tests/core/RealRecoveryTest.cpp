// Saves, pauses and the scan guard through the built core and the real Fat32 plug-in, on images made by
// mkfs.fat, mtools and sfdisk in a test sysroot: found, carved and whole-disk files saved byte for byte,
// the engine ended after a carved save, a scan held in the application's callback and paused, resumed or
// stopped from another thread, a stop sent during the detection, a save refused during a scan without
// disturbing it, and one undelete in place.
#include "AppRecorder.h"
#include "CoreFixture.h"
#include "FatImageBuilder.h"
#include "RealFixture.h"
#include "RequestFixture.h"
#include "ScanFixture.h"
#include "Sha256.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using coretest::AppFolder;
using coretest::CoreRequests;
using coretest::Gate;
using coretest::HeldDetection;
using coretest::kCard;
using coretest::kContext;
using coretest::kNowhere;
using coretest::MakeCarvable;
using coretest::NamedFiles;
using coretest::PluginScript;
using coretest::QuickCopy;
using coretest::RealScan;
using coretest::Received;
using coretest::ScannedCopy;
using coretest::WholeDiskScan;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::FoundFile;

// Descriptors of this process open on the file at `path` (by device and inode, whatever name opened it).
size_t DescriptorsOn(const std::string& path) {
    struct stat target;
    if (::stat(path.c_str(), &target) != 0) return 0;
    size_t open = 0;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) {
        struct stat st;
        if (::stat(e.path().c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            ++open;
    }
    return open;
}

std::set<std::string> HashesOf(const NamedFiles& files) {
    std::set<std::string> hashes;
    for (const auto& file : files)
        hashes.insert(testsupport::Sha256Hex(file.second));
    return hashes;
}

uint64_t StartOf(const ScannedCopy& carved) {
    return uint64_t(carved.startHigh) << 32 | carved.startLow;
}

// Saves every carved file of a batch with `save` (0 expected) into `out`, runs `after` after each, and
// returns the digests of the saved files that equal one of `originals`.
std::set<std::string> SaveEach(
    const std::vector<ScannedCopy>& carved, const testsupport::TempDir& out,
    const std::set<std::string>& originals,
    const std::function<int(const std::string&, const ScannedCopy&)>& save,
    const std::function<void()>& after = [] {}) {
    std::set<std::string> saved;
    int n = 0;
    for (const ScannedCopy& file : carved) {
        SCOPED_TRACE(file.name);
        const std::string path = out.Join(std::to_string(++n) + "-" + file.name);
        EXPECT_EQ(0, save(path, file));
        after();
        const std::string hash = testsupport::Sha256HexOfFile(path);
        if (originals.count(hash)) saved.insert(hash);
    }
    return saved;
}

class RealSave : public RealScan {
protected:
    CoreRequests requests{core.lib};
    testsupport::TempDir out{"quenlo-saved-"};
};

// ---- Saves -----------------------------------------------------------------------------------------------

// Files of a normal and of a quick scan, saved by their records' fields in the plug-in the scan left held,
// equal the originals byte for byte, also when Sectrel is gone after the scan: no detection on the way.
TEST_F(RealSave, FoundFilesSaveByteIdenticalAfterNormalAndQuickScans) {
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    builder.AddFolder("/DCIM");
    builder.AddFile("/DCIM/PHOTO1.JPG", 3000);
    builder.AddFile("/DCIM/Holiday photo.jpg", 5000);
    builder.AddFolder("/Trash Can");
    builder.AddFile("/Trash Can/First file.txt", 1030);
    builder.Delete("/DCIM/PHOTO1.JPG");
    builder.Delete("/DCIM/Holiday photo.jpg");
    builder.DeleteTree("/Trash Can");
    volumes.MountImage(builder.Build(), "sdz1", kCard);
    std::map<uint32_t, std::string> originals; // the sizes tell the files apart
    for (const char* path : {"/DCIM/PHOTO1.JPG", "/DCIM/Holiday photo.jpg", "/Trash Can/First file.txt"})
        originals[uint32_t(builder.OriginalBytes(path).size())] =
            testsupport::Sha256Hex(builder.OriginalBytes(path));

    const struct {
        const char* why;
        bool quick;
        bool sectrelGone;
        size_t atLeast;
    } rows[] = {{"normal scan", false, false, 3},
                {"normal scan, Sectrel gone after it", false, true, 3},
                {"quick scan", true, false, 1},
                {"quick scan, Sectrel gone after it", true, true, 1}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        recorder.Clear();
        ASSERT_EQ(0, row.quick ? core.Quick(kCard, kContext) : core.Normal(kCard, kContext));
        struct Record {
            uint64_t cluster;
            uint32_t sectors, size;
        };
        std::vector<Record> records;
        if (row.quick) {
            for (const QuickCopy& q : recorder.Last("Quick Fat32")->quick)
                records.push_back({q.firstCluster, q.sectorCount, q.size});
        } else {
            for (const FoundFile& f : recorder.Last("finished scan")->found)
                records.push_back({f.firstCluster, f.sectorCount, f.size});
        }
        if (row.sectrelGone) fs::remove(app.BundleFolder("Sectrel"));
        size_t saved = 0;
        for (const Record& r : records) {
            if (!originals.count(r.size)) continue;
            const std::string path = out.Join("file" + std::to_string(++n));
            ASSERT_EQ(0, requests.RecoverFound(r.cluster, path, r.sectors, kCard, r.size));
            EXPECT_EQ(originals[r.size], testsupport::Sha256HexOfFile(path)) << r.size << " bytes";
            ++saved;
        }
        EXPECT_GE(saved, row.atLeast) << recorder.Dump();
        if (row.sectrelGone) app.LinkBuiltBundle("Sectrel");
    }
}

// Carved files saved by their start sectors equal the files put on the card, and the plug-in's engine is
// ended after each save: no descriptor stays open on the image.
TEST_F(RealSave, CarvedFilesSaveByteIdenticalAndTheEngineIsEndedAfterEach) {
    testsupport::TempDir dir("quenlo-carve-");
    const NamedFiles files = MakeCarvable(dir);
    if (files.empty()) QUENLO_SKIP_FOR_MISSING() << "missing ImageMagick or zip";
    const std::string image = coretest::MountCarvableCard(volumes, files);

    ASSERT_EQ(0, core.Sector(kCard, kContext));
    const Received* batch = recorder.Last("finished adv Scan");
    ASSERT_TRUE(batch) << recorder.Dump();
    const std::set<std::string> originals = HashesOf(files);
    const std::set<std::string> saved = SaveEach(
        batch->scanned, out, originals,
        [&](const std::string& path, const ScannedCopy& carved) {
            return requests.RecoverCarved(kCard, path, StartOf(carved), carved.size);
        },
        [&] { EXPECT_EQ(0u, DescriptorsOn(image)) << "DeInitializePlugIn closed the device"; });
    EXPECT_EQ(originals, saved) << "every file put on the card, saved byte for byte";
}

class RealDiskSave : public WholeDiskScan {
protected:
    CoreRequests requests{core.lib};
    testsupport::TempDir out{"quenlo-saved-"};
};

// Files carved from a whole disk (inside its partition and outside it) are saved byte for byte from
// "/dev/disk"+N; a read that fails with 6 answers 6; size 0 prints its two lines; no Fat32 answers 100.
TEST_F(RealDiskSave, FilesCarvedFromAWholeDiskSaveByteIdentical) {
    ASSERT_EQ(0, core.Physical(Number(), sectors, kContext));
    const Received* batch = recorder.Last("finished adv Scan");
    ASSERT_TRUE(batch) << recorder.Dump();
    const std::set<std::string> originals = HashesOf(files);
    EXPECT_EQ(originals,
              SaveEach(batch->scanned, out, originals, [&](const std::string& path, const ScannedCopy& c) {
                  return requests.RecoverFromDisk(uint64_t(Number()), path, StartOf(c), c.size);
              }));

    const ScannedCopy& first = batch->scanned.front();
    setenv("QUENLO_FAULT_READ", "6@1+", 1);
    EXPECT_EQ(6, requests.RecoverFromDisk(uint64_t(Number()), out.Join("gone"), StartOf(first), first.size))
        << "the device went away";
    unsetenv("QUENLO_FAULT_READ");

    testing::internal::CaptureStdout();
    requests.RecoverFromDisk(uint64_t(Number()), out.Join("empty"), StartOf(first), 0);
    EXPECT_EQ("\n\nFile size is zero for file\n\nFile name : " + out.Join("empty"),
              testing::internal::GetCapturedStdout());

    ASSERT_EQ(0, core.Normal(kNowhere, kContext)); // nothing held
    AppFolder without;
    without.LinkBuiltBundle("Sectrel");
    testing::internal::CaptureStdout();
    EXPECT_EQ(100,
              requests.RecoverFromDisk(uint64_t(Number()), out.Join("none"), StartOf(first), first.size));
    testing::internal::GetCapturedStdout();
}

// ---- Pauses ----------------------------------------------------------------------------------------------

// A card whose root holds two deleted files before two folders with three more.
std::string MountFolders(coretest::Volumes& volumes) {
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    builder.AddFile("/ROOT1.TXT", 700);
    builder.AddFile("/ROOT2.TXT", 800);
    builder.AddFolder("/SUB");
    builder.AddFile("/SUB/S1.TXT", 900);
    builder.AddFile("/SUB/S2.TXT", 1000);
    builder.AddFolder("/ZED");
    builder.AddFile("/ZED/Z1.TXT", 1100);
    for (const char* path : {"/ROOT1.TXT", "/ROOT2.TXT", "/SUB/S1.TXT", "/SUB/S2.TXT", "/ZED/Z1.TXT"})
        builder.Delete(path);
    const std::string image = builder.Build();
    volumes.MountImage(image, "sdz1", kCard);
    return image;
}

// The callback holds the normal scan at the "SPD" of /SUB/ while another thread pauses it: 1 holds it
// (nothing more arrives, it does not end), 0 lets it run to its end; 2 ends it with the files found so far.
TEST_F(RealSave, APauseFromAnotherThreadHoldsResumesOrStopsANormalScan) {
    MountFolders(volumes);
    ASSERT_EQ(0, core.Normal(kCard, kContext));
    const uint32_t all = recorder.Last("finished scan")->value;
    ASSERT_EQ(5u, all) << recorder.Dump();

    for (const int stop : {0, 1}) {
        SCOPED_TRACE(stop ? "stop" : "pause and continue");
        recorder.Clear();
        Gate gate;
        std::atomic<size_t> messages{0};
        bool held = false;
        recorder.onMessage = [&](const Received& r) {
            ++messages;
            if (held || r.name != "Progress_Message" || r.text != "/SUB/") return;
            held = true;
            gate.Wait();
        };
        std::future<int> scan = std::async(std::launch::async, [&] { return core.Normal(kCard, kContext); });
        gate.AwaitArrival();
        if (stop) {
            EXPECT_EQ(0, requests.Pause(kCard, 2));
            gate.Open();
        } else {
            EXPECT_EQ(0, requests.Pause(kCard, 1));
            const size_t at = messages.load();
            gate.Open();
            EXPECT_EQ(std::future_status::timeout, scan.wait_for(1500ms)) << "paused scans do not end";
            EXPECT_EQ(at, messages.load()) << "nor send anything";
            EXPECT_EQ(0, requests.Pause(kCard, 0));
        }
        ASSERT_EQ(0, scan.get());
        recorder.onMessage = nullptr;
        const Received* batch = recorder.Last("finished scan");
        ASSERT_TRUE(batch) << recorder.Dump();
        if (!stop) {
            EXPECT_EQ(all, batch->value);
            continue;
        }
        EXPECT_LT(batch->value, all) << recorder.Dump();
        EXPECT_GT(batch->value, 0u) << "the root's files were found before the stop";
        for (const FoundFile& f : batch->found)
            EXPECT_EQ("/", f.folderPath) << f.name << ": no file of a folder the stop came before";
    }
}

// A stop sent while the scan request is held in its detection (the fake Sectrel's open waits on a FIFO)
// is handed to the plug-in after its start: the scan ends at its first check.
class HandedOverStop : public RealSave {
protected:
    void SetUp() override {
        RealSave::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        held.PlaceFake("FakeSectrel", "Sectrel");
        held.LinkBuiltBundle("Fat32");
    }

    // The count of the scan's batch, undisturbed and with a stop sent during its detection.
    std::pair<uint32_t, uint32_t> Counts(const std::function<int()>& scan, const char* batch) {
        recorder.Clear();
        EXPECT_EQ(0, scan());
        const uint32_t undisturbed = recorder.Last(batch) ? recorder.Last(batch)->value : 0;
        HeldDetection detection;
        script.Write({detection.ScriptLine()});
        recorder.Clear();
        std::future<int> running = std::async(std::launch::async, scan);
        detection.AwaitHeld();
        EXPECT_EQ(0, requests.Pause(kCard, 2));
        detection.Release();
        EXPECT_EQ(0, running.get());
        script.Write({});
        const Received* stopped = recorder.Last(batch);
        EXPECT_TRUE(stopped) << recorder.Dump();
        return {undisturbed, stopped ? stopped->value : undisturbed};
    }

    AppFolder held;
    PluginScript script;
};

TEST_F(HandedOverStop, ANormalScanEndsAtItsFirstCheck) {
    MountFolders(volumes);
    const auto [undisturbed, stopped] = Counts([&] { return core.Normal(kCard, kContext); }, "finished scan");
    EXPECT_EQ(5u, undisturbed);
    EXPECT_LT(stopped, undisturbed);
}

TEST_F(HandedOverStop, ADeepScanEndsAtItsFirstCheck) {
    testsupport::TempDir dir("quenlo-carve-");
    const NamedFiles files = MakeCarvable(dir);
    if (files.empty()) QUENLO_SKIP_FOR_MISSING() << "missing ImageMagick or zip";
    coretest::MountCarvableCard(volumes, files, false);
    const auto [undisturbed, stopped] =
        Counts([&] { return core.Sector(kCard, kContext); }, "finished adv Scan");
    EXPECT_GE(undisturbed, files.size());
    EXPECT_LT(stopped, undisturbed);
}

// A stop of the whole-disk pause from another thread, while the callback holds the scan at a step, ends
// the scan: it gets fewer steps than an undisturbed one.
TEST_F(RealDiskSave, AWholeDiskStopFromAnotherThreadEndsTheScan) {
    ASSERT_EQ(0, core.Physical(Number(), sectors, kContext));
    const size_t steps = recorder.Count("TOB_Q_L_SECTOR_SCAN_SET_STEP");
    ASSERT_GT(steps, 3u) << recorder.Dump();
    recorder.Clear();
    bool sent = false;
    recorder.onMessage = [&](const Received& r) {
        if (sent || r.name != "TOB_Q_L_SECTOR_SCAN_SET_STEP") return;
        sent = true;
        std::thread([&] { EXPECT_EQ(0, requests.pausePhysicalEvent(2)); }).join();
    };
    core.Physical(Number(), sectors, kContext);
    EXPECT_TRUE(sent);
    EXPECT_LT(recorder.Count("TOB_Q_L_SECTOR_SCAN_SET_STEP"), steps) << recorder.Dump();
}

// ---- A save during a scan --------------------------------------------------------------------------------

// A carved save from another thread while a deep scan is held at a step is refused with 101 and creates
// nothing; the scan then reports exactly what an undisturbed one does.
TEST_F(RealSave, ACarvedSaveDuringADeepScanIsRefusedAndTheScanUndisturbed) {
    testsupport::TempDir dir("quenlo-carve-");
    const NamedFiles files = MakeCarvable(dir);
    if (files.empty()) QUENLO_SKIP_FOR_MISSING() << "missing ImageMagick or zip";
    coretest::MountCarvableCard(volumes, files);
    ASSERT_EQ(0, core.Sector(kCard, kContext));
    const std::vector<ScannedCopy> undisturbed = recorder.Last("finished adv Scan")->scanned;
    ASSERT_FALSE(undisturbed.empty());

    recorder.Clear();
    const std::string path = out.Join("during");
    int answer = -1;
    recorder.onMessage = [&](const Received& r) {
        if (answer != -1 || r.name != "TOB_Q_L_SECTOR_SCAN_SET_STEP") return;
        std::thread([&] {
            answer = requests.RecoverCarved(kCard, path, StartOf(undisturbed[0]), undisturbed[0].size);
        }).join();
    };
    ASSERT_EQ(0, core.Sector(kCard, kContext));
    EXPECT_EQ(101, answer);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(recorder.Last("finished adv Scan"));
    EXPECT_EQ(undisturbed, recorder.Last("finished adv Scan")->scanned);
}

// ---- Undelete in place -----------------------------------------------------------------------------------

// The fields of a normal-scan record undelete the file in place, given the node or the mount path, with or
// without the image path: the plug-in opens its start's device for writing only for the undelete's writes.
// fsck.fat then finds nothing wrong, and mtools reads the file back as it was.
TEST_F(RealSave, AnUndeleteInPlaceRestoresTheFileForTheTools) {
    const coretest::CallLog sleeps("QUENLO_SLEEP_LOG");
    const struct {
        const char* why;
        bool byNode;
        bool imagePath;
        int result;
    } rows[] = {{"given the node", true, true, 0},
                {"given the mount path", false, true, 0},
                {"without an image path: the device start", false, false, 0}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        FatImageBuilder builder(FatType::Fat32, 40, 1);
        builder.AddFile("/keep.bin", 2000);
        builder.AddFile("/Photo-01.jpeg", 3000);
        builder.Delete("/Photo-01.jpeg");
        const std::string image = builder.Build();
        const std::string node = "sdx" + std::to_string(++n), mount = kCard + std::to_string(n);
        volumes.MountImage(image, node, mount);
        recorder.Clear();
        ASSERT_EQ(0, core.Normal(mount, kContext));
        const Received* batch = recorder.Last("finished scan");
        ASSERT_TRUE(batch && batch->found.size() == 1) << recorder.Dump();
        const FoundFile& f = batch->found[0];
        const std::string before = testsupport::Sha256HexOfFile(image);

        std::string target = row.byNode ? "/dev/" + node : mount;
        const std::string imagePath = row.imagePath ? "/dev/" + node : "";
        const std::wstring wide = L"Photo-01.jpeg";
        sleeps.Clear();
        EXPECT_EQ(row.result, requests.undeleteFile(target.data(), CStringA(imagePath.c_str()),
                                                    CStringA("PHOTO-~1.JPE"), CStringA(f.longName.c_str()), 0,
                                                    0, 0, CStringA(), CStringA(), MakeULarge(f.entrySector),
                                                    f.entryOffset, f.sectorCount, MakeULarge(f.firstCluster),
                                                    reinterpret_cast<const char*>(wide.c_str())));
        EXPECT_EQ((std::vector<std::string>{"sleep 100"}), sleeps.Lines());
        if (row.result != 0) {
            EXPECT_EQ(before, testsupport::Sha256HexOfFile(image));
            continue;
        }
        const testsupport::ToolResult check = FatImageBuilder::CheckImage(image);
        EXPECT_EQ(0, check.exitCode) << check.out << check.err;
        EXPECT_EQ(builder.OriginalBytes("/Photo-01.jpeg"),
                  FatImageBuilder::ExtractFile(image, "/Photo-01.jpeg"));
    }
}

} // namespace
