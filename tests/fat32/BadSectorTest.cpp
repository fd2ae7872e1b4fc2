// One unreadable sector, through each plug-in of the bundle suite: a bad sector loses only what it hides.
// The faults name a byte of the medium (QUENLO_FAULT_READ "CODE@bBYTE"), so every read that covers it fails,
// re-reads included, however the number of reads before it changes.
#include "FatByteWriter.h"
#include "PluginSuite.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace plugintest;
using testsupport::FatByteWriter;
using testsupport::FatType;
using testsupport::ScopedEnv;

namespace {

// Which reads of a row fail: none; the first batch read, once; every read that covers a byte of a folder's
// first or second cluster, or of the FAT sector that holds a folder's chain.
enum class Where { kNone, kFirstBatchOnce, kFirstCluster, kSecondCluster, kFatSector };

struct FaultRow {
    const char* name;
    int code; // the read's error; 5 a bad sector, 6 a device gone
    Where where;
    int result;
    std::vector<std::string> lost; // what is not found (every other name is)
    bool resultSent;               // "finished scan" / the quick result; else "disconnected"
};

void PrintTo(const FaultRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Without(const std::vector<std::string>& all, const std::vector<std::string>& lost) {
    std::vector<std::string> kept;
    for (const std::string& name : all)
        if (std::find(lost.begin(), lost.end(), name) == lost.end()) kept.push_back(name);
    return Sorted(kept);
}

std::string FaultAt(int code, uint64_t byte) {
    return std::to_string(code) + "@b" + std::to_string(byte);
}

// Root: folder B, a live filler file that pushes what follows into another FAT sector, folder A of three
// clusters (its entries fill each cluster: A0-A13 beside "." and "..", A14-A29, A30-A33), folder D. Every
// file in the folders is deleted, so each is recorded whatever its FAT entry says.
class NormalScanFaults : public PluginTable<FaultRow> {
protected:
    void SetUp() override {
        PluginTable<FaultRow>::SetUp();
        if (HasFatalFailure()) return;
        FatByteWriter w(Row().fatType);
        const auto folder = [&](const std::string& name, int files, uint32_t clusters) {
            const FatByteWriter::DirId dir = w.AddFolder(FatByteWriter::kRoot, name, {}, clusters);
            for (int i = 0; i < files; ++i) {
                const std::string file = name + std::to_string(i);
                w.Delete(w.AddFile(dir, file + ".TXT", testsupport::Bytes(10)));
                all.push_back("/" + name + "/~" + file.substr(1) + ".TXT");
            }
            return dir;
        };
        folder("B", 2, 1);
        w.AddFile(FatByteWriter::kRoot, "FILLER.BIN", testsupport::Bytes(400 * 512));
        const FatByteWriter::DirId a = folder("A", 34, 3);
        folder("D", 2, 1);
        aSecond = w.ClusterOffset(w.ClustersOf(a)[1]) + 100;
        const uint32_t aFirst = w.ClustersOf(a)[0];
        const uint64_t entryBits = Row().fatType == FatType::Fat32   ? 32
                                   : Row().fatType == FatType::Fat16 ? 16
                                                                     : 12;
        aChainEntry = w.FatOffset(0) + uint64_t(aFirst) * entryBits / 8;
        image = dir.Join("faults.img");
        w.SaveTo(image);
    }

    std::vector<std::string> all;
    uint64_t aSecond = 0, aChainEntry = 0;
    std::string image;
};

std::vector<std::string> Names(const std::string& first, int from, int to) {
    std::vector<std::string> names;
    for (int i = from; i <= to; ++i)
        names.push_back(first + std::to_string(i) + ".TXT");
    return names;
}

TEST_P(NormalScanFaults, OnlyWhatTheSectorHidesIsLost) {
    const FaultRow& row = TableCase();
    std::optional<uint64_t> byte;
    if (row.where == Where::kSecondCluster) byte = aSecond;
    if (row.where == Where::kFatSector) byte = aChainEntry;
    ASSERT_EQ(api.InitialisePlugInD(image.data(), core.FileFound()), 0);
    int result = -1;
    {
        std::optional<ScopedEnv> fault;
        if (byte) fault.emplace("QUENLO_FAULT_READ", FaultAt(row.code, *byte));
        result = api.ScanDrive();
    }
    api.DeInitializePlugIn();
    // A type that answers a folder read's own code gives the fault's code for the folder sector.
    const bool ownCode = Row().answersFolderReadCode && row.where == Where::kSecondCluster && row.result == 3;
    EXPECT_EQ(result, ownCode ? row.code : row.result) << core.Dump();
    EXPECT_EQ(core.HasFinishedScan(), row.resultSent);
    EXPECT_EQ(core.Count("disconnected"), row.resultSent ? 0u : 1u);
    if (row.resultSent) {
        EXPECT_EQ(testsupport::FoundPaths(core), Without(all, row.lost)) << core.Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, NormalScanFaults,
    OnEveryRow(std::vector<FaultRow>{
        {"NoFault", 0, Where::kNone, 0, {}, true},
        // The folder's other sectors, its sibling before it and the folder after it are still walked.
        {"UnreadableFolderSector", 5, Where::kSecondCluster, 3, Names("/A/~", 14, 29), true},
        // The FAT sector that holds A's chain: A ends after its first cluster, nothing else does.
        {"UnreadableFatSector", 5, Where::kFatSector, 3, Names("/A/~", 14, 33), true},
        {"DeviceGone", 6, Where::kSecondCluster, 6, {}, false},
    }),
    RowCaseName<FaultRow>);

// Three lost folders; the middle one has a second cluster (L10-L113 in its first beside "." and "..",
// L114-L116 in the second).
class QuickScanFaults : public PluginTable<FaultRow> {
protected:
    void SetUp() override {
        PluginTable<FaultRow>::SetUp();
        if (HasFatalFailure()) return;
        FatByteWriter w(Row().fatType);
        for (int f = 0; f < 3; ++f) {
            const FatByteWriter::DirId lost = w.AddLostFolder(2, f == 1 ? 2 : 1);
            const int files = f == 1 ? 17 : 3;
            for (int i = 0; i < files; ++i) {
                const std::string name = "L" + std::to_string(f) + std::to_string(i) + ".TXT";
                w.AddFile(lost, name, testsupport::Bytes(10));
                all.push_back("/Folder" + std::to_string(f) + "/" + name);
            }
            offsets.push_back(w.ClusterOffset(w.ClustersOf(lost)[0]) + 200);
            if (f == 1) secondOfMiddle = w.ClusterOffset(w.ClustersOf(lost)[1]) + 200;
        }
        image = dir.Join("lost.img");
        w.SaveTo(image);
    }

    std::vector<std::string> all;
    std::vector<uint64_t> offsets; // a byte of each lost folder's first cluster
    uint64_t secondOfMiddle = 0;
    std::string image;
};

TEST_P(QuickScanFaults, OnlyWhatTheClusterHidesIsLost) {
    const FaultRow& row = TableCase();
    std::string spec;
    if (row.where == Where::kFirstBatchOnce)
        spec = std::to_string(row.code) + "@2"; // read 1 is the boot sector
    if (row.where == Where::kFirstCluster) spec = FaultAt(row.code, offsets[1]);
    if (row.where == Where::kSecondCluster) spec = FaultAt(row.code, secondOfMiddle);
    int result = -1;
    {
        std::optional<ScopedEnv> fault;
        if (!spec.empty()) fault.emplace("QUENLO_FAULT_READ", spec);
        result = Quick(image);
    }
    EXPECT_EQ(result, row.result) << core.Dump();
    EXPECT_EQ(core.Count(Row().quickResult), row.resultSent ? 1u : 0u);
    EXPECT_EQ(core.Count("disconnected"), row.resultSent ? 0u : 1u);
    if (!row.resultSent) return;
    // The folder numbers follow the lost folders met; one passed over uses none. Where the quick scan takes
    // folder clusters without dot entries for lost folders too, the middle folder's readable second cluster
    // uses one.
    std::vector<std::string> expected = Without(all, row.lost);
    int third = 2;
    if (row.where == Where::kFirstCluster) --third;
    if (Row().numbersFolderClustersWithoutDots && row.where != Where::kSecondCluster) ++third;
    for (std::string& path : expected)
        if (path.rfind("/Folder2/", 0) == 0) path.replace(0, 9, "/Folder" + std::to_string(third) + "/");
    EXPECT_EQ(Sorted(QuickPaths()), Sorted(expected)) << core.Dump();
}

std::vector<std::string> LostNames(int folder, int from, int to) {
    std::vector<std::string> names;
    for (int i = from; i <= to; ++i)
        names.push_back("/Folder" + std::to_string(folder) + "/L" + std::to_string(folder) +
                        std::to_string(i) + ".TXT");
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, QuickScanFaults,
    OnEveryRow(std::vector<FaultRow>{
        {"NoFault", 0, Where::kNone, 0, {}, true},
        // The batch read fails once; read again cluster by cluster, nothing is lost.
        {"BatchFailsOnce", 5, Where::kFirstBatchOnce, 0, {}, true},
        // The middle folder's first cluster stays unreadable: every other lost folder is still found.
        {"UnreadableCluster", 5, Where::kFirstCluster, 3, LostNames(1, 0, 16), true},
        // Its second cluster: the walk passes that sector over, the rest is found.
        {"UnreadableFolderSector", 5, Where::kSecondCluster, 3, LostNames(1, 14, 16), true},
        {"DeviceGone", 6, Where::kFirstCluster, 6, {}, false},
    }),
    RowCaseName<FaultRow>);

} // namespace
