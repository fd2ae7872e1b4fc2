// The bundle suite: the cases every FAT plug-in bundle runs (normal and quick scans, saves, undelete,
// chain lookups), each on every row of PluginRows(). A row names the bundle under test and what tells its
// FAT type apart for these cases; the FAT16 and FAT12 bundles each add a row. Test names end with the
// row's name ("Plugins/PluginTest.ScanDiskAndScanDriveGiveTheSameResults/Fat32").
//
// Fixtures: PluginTest for a case run once per row, PluginTable<Case> for a table of cases run per row
// (named "<row>_<case>"), both loading the row's bundle for each test through the plug-in harness.
#pragma once

#include "FatType.h"
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace plugintest {

// Where a FAT type keeps its root directory.
enum class RootKind { kClusterChain, kFixedRegion };

struct PluginRow {
    const char* name;                 // the row's part of test names
    const char* bundle;               // the bundle in the application's plug-ins folder
    testsupport::FatType fatType;     // the volumes the row's cases make
    const char* quickResult;          // the message that ends a quick scan with its records
    RootKind root;                    // where the root directory lies
    testsupport::FatType refusedType; // a FAT type the bundle refuses (4)
    uint64_t smallVolumeMiB;          // size of the small mkfs.fat volumes of one 512-byte sector per cluster
    uint64_t largeSectorVolumeMiB;    // size of the mkfs.fat volumes of one 4096-byte sector per cluster
    uint32_t layoutClusters; // data clusters of the crafted quick-scan and save layouts (a short last batch)
    int runInUseCode;        // the undelete's answer when a cluster of the run is in use
    bool fullInterface;   // exports the whole interface: the whole-disk start, save and scan, the root count
    bool clusterHighWord; // a first cluster takes FstClusHI too (else FstClusLO alone)
    bool quickRecordsAfterImageStart; // a quick scan after an image start in the same load records
    // The quick scan also takes folder clusters without dot entries for lost folders, so a walked folder's
    // later cluster uses up a lost-folder number.
    bool numbersFolderClustersWithoutDots;
    bool crossLinkCheckReadsTheFat; // the cross-link check reads the FAT of the volume last started
    bool passesOverRecycled;        // the walks do not enter a "Recycled" folder of the root or a lost folder
    // Sectors per cluster and size of the mkfs.fat volumes and byte-written layouts of 512-byte sectors that
    // hold files of 1 MiB and more (a FAT12 volume of one sector per cluster holds 2 MiB at most).
    unsigned bigFileSectorsPerCluster;
    uint64_t bigFileVolumeMiB;
    bool folderWalkWithoutPath;  // each folder walk sends "SDT" without a path (else "SPD" with the path)
    bool recordsAfterImageStart; // the normal scan records after an image start as after a device start
    // The normal scan records entries marked deleted only (else also the live entries of a deleted folder).
    bool recordsDeletedEntriesOnly;
    bool answersFolderReadCode; // a scan past an unreadable folder sector answers the read's code (else 3)
    // The quick result carries an array of found files in slot 18 and the bytes per sector in slot 7 too
    // (else the list of scan results in slot 17).
    bool quickResultsAsArray;
};

const std::vector<PluginRow>& PluginRows();
// The rows whose bundle exports the whole plug-in interface.
std::vector<PluginRow> FullInterfaceRows();
// The rows whose root directory is a cluster chain.
std::vector<PluginRow> ChainRootRows();
void PrintTo(const PluginRow& row, std::ostream* os);
std::string RowName(const ::testing::TestParamInfo<PluginRow>& info);

template <class Case>
std::string RowCaseName(const ::testing::TestParamInfo<std::tuple<PluginRow, Case>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

template <class Param>
class PluginFixture : public ::testing::TestWithParam<Param>, public testsupport::PluginHarness {
protected:
    void SetUp() override { ASSERT_TRUE(LoadPlugin(Row().bundle, Row().quickResult)); }
    void TearDown() override { unsetenv("QUENLO_FAULT_READ"); }

    const PluginRow& Row() const {
        if constexpr (std::is_same_v<Param, PluginRow>)
            return this->GetParam();
        else
            return std::get<0>(this->GetParam());
    }
};

class PluginTest : public PluginFixture<PluginRow> {};

template <class Case> class PluginTable : public PluginFixture<std::tuple<PluginRow, Case>> {
protected:
    const Case& TableCase() const { return std::get<1>(this->GetParam()); }
};

// A table's cases on every row.
template <class Case> auto OnEveryRow(const std::vector<Case>& cases) {
    return ::testing::Combine(::testing::ValuesIn(PluginRows()), ::testing::ValuesIn(cases));
}

// The walks a normal scan announced, in order: each folder's "SPD" path, or "" for each "SDT" of a walk on
// rows whose walks send no path (the scan's own first "SDT" announces no walk).
std::vector<std::string> FolderWalks(const PluginRow& row, const testsupport::FakeCore& core);

// Tells, call by call, whether a call announces the walk of one folder: by its path ("SPD"), or on rows
// whose walks send no path by the folder's place in the walk order (the root 0).
class WalkAnnouncement {
public:
    WalkAnnouncement(const PluginRow& row, std::string folder, size_t walkIndex)
        : row_(row), folder_(std::move(folder)), walkIndex_(walkIndex) {}
    bool Of(const testsupport::FileFoundCall& call);

private:
    const PluginRow& row_;
    std::string folder_;
    size_t walkIndex_;
    size_t sdtSeen_ = 0;
};

// Number of 32-byte entries in the root directory's first cluster (or in a fixed root) before its end
// entry.
size_t RootEntriesBeforeEnd(const PluginRow& row, const std::string& image);

// The normal scan of `image`, then a save (RecoverForPreview) of every recorded file whose original bytes
// `original` gives (null: not one of the files looked for), each expected to answer 0 and to match its
// original by sha256. Returns how many were saved.
size_t
SaveEachFoundFile(testsupport::PluginHarness& harness, const std::string& image,
                  const std::function<const std::vector<uint8_t>*(const testsupport::FoundFile&)>& original);

} // namespace plugintest
