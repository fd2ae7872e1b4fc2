// Deleted folders past their first cluster, on each plug-in of the bundle suite: the normal and the
// lost-folder walk go on into the clusters after a deleted folder's first one that are free in the FAT
// (clusters in use passed over) while each reads as directory entries, and stop at a cluster that does
// not, at another folder's start, at the end mark; and the slot test that decides it.
#include "FatByteWriter.h"
#include "FatDirEntry.h"
#include "FatImageBuilder.h"
#include "PluginSuite.h"
#include "Sha256.h"
#include "Skips.h"

#include "FolderCursor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

using namespace plugintest;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::FoundFile;
using testsupport::QuickRecord;

namespace {

std::string Numbered(const char* prefix, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%03d", prefix, n);
    return text;
}

// A file entry of a deleted folder: marked deleted too on rows whose normal scan records only deleted
// entries, and the name the scan then records for it.
testsupport::EntryBytes FolderFileEntry(const PluginRow& row, const std::string& name, uint32_t cluster,
                                        uint32_t size) {
    testsupport::EntryBytes bytes = testsupport::DirEntry::Make(name, 0x20, cluster, size).Encode();
    if (row.recordsDeletedEntriesOnly) bytes[0] = 0xE5;
    return bytes;
}

std::string RecordedName(const PluginRow& row, const std::string& name) {
    return row.recordsDeletedEntriesOnly ? "~" + name.substr(1) : name;
}

} // namespace

// 300 files of a folder that grew to three 4 KiB clusters before its files got their data, deleted with
// its files: every file is found by both walks and saved byte-exact.
TEST_P(PluginTest, ADeletedFolderOfThreeClustersGivesAllItsFiles) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder builder(Row().fatType, Row().fatType == FatType::Fat32 ? 260 : Row().smallVolumeMiB, 8);
    builder.AddFolder("/DIR");
    std::vector<std::pair<std::string, std::vector<uint8_t>>> empty, files;
    for (int i = 0; i < 300; ++i) {
        const std::string name = Numbered("F", i) + ".TXT";
        empty.push_back({name, {}});
        files.push_back({name, FatImageBuilder::PseudoRandomBytes(1 + uint64_t(i) * 37 % 9000, uint64_t(i))});
    }
    builder.AddFiles("/DIR", empty); // 302 entries: the folder's three clusters come first, one after another
    builder.AddFiles("/DIR", files);
    builder.DeleteTree("/DIR");
    const std::string image = builder.Build();
    // A deleted 8.3 entry has lost its first letter: "~000.TXT" is "/DIR/F000.TXT".
    const auto original = [&](const std::string& name) -> const std::vector<uint8_t>* {
        if (name.size() < 2 || name[0] != '~') return nullptr;
        const auto& added = builder.AddedFiles();
        const auto it = added.find("/DIR/F" + name.substr(1));
        return it == added.end() ? nullptr : &it->second;
    };

    std::set<std::string> found;
    const size_t saved = SaveEachFoundFile(*this, image, [&](const FoundFile& f) {
        const std::vector<uint8_t>* bytes = original(f.name);
        if (bytes) found.insert(f.name);
        return bytes;
    });
    EXPECT_EQ(saved, 300u);
    EXPECT_EQ(found.size(), 300u);

    core.Clear();
    ASSERT_EQ(Quick(image), 0);
    std::set<std::string> quick;
    for (const QuickRecord& r : QuickResults())
        if (original(testsupport::ShortDisplay(r))) quick.insert(testsupport::ShortDisplay(r));
    EXPECT_EQ(quick, found);
}

// The same with 512-byte clusters: 300 files with long names fill 60 clusters of a deleted folder.
TEST_P(PluginTest, ADeletedFolderOfSixtySmallClustersGivesAllItsFiles) {
    FatByteWriter w(Row().fatType);
    const FatByteWriter::DirId folder = w.AddFolder(FatByteWriter::kRoot, "MANY", "Many files", 60);
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<FatByteWriter::Placed> placed;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "File number " + std::to_string(i) + ".dat";
        files[name] = FatImageBuilder::PseudoRandomBytes(1 + uint64_t(i) * 53 % 3000, 1000 + uint64_t(i));
        placed.push_back(w.AddFile(folder, Numbered("FILE", i) + ".DAT", files[name], name));
    }
    for (const FatByteWriter::Placed& p : placed)
        w.Delete(p);
    w.DeleteFolder(folder);
    const std::string image = dir.Join("many.img");
    w.SaveTo(image);

    const size_t saved = SaveEachFoundFile(*this, image, [&](const FoundFile& f) {
        const auto it = files.find(f.name);
        return it == files.end() ? nullptr : &it->second;
    });
    EXPECT_EQ(saved, 300u);

    core.Clear();
    ASSERT_EQ(Quick(image), 0);
    std::set<std::string> quick;
    for (const QuickRecord& r : QuickResults())
        if (files.count(r.longName)) quick.insert(r.longName);
    EXPECT_EQ(quick.size(), 300u);
}

namespace {

// A deleted folder of three 512-byte clusters: "." and ".." and 14 files in the first, 16 files in the
// second, 5 in the third. A case then changes what lies in or around its clusters.
struct StopCase {
    const char* name;
    std::function<void(FatByteWriter&, const std::vector<uint32_t>& folderClusters)> change;
    std::set<int> clustersRead;              // 1-based clusters of the folder whose files are found
    int secondClusterFiles = 16;             // of the 16 files of the second cluster, the first this many
    bool clusterInUseBeforeTheThird = false; // the folder's third cluster lies one on, past a live file's
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// A cluster that begins with "." and ".." and holds one file entry named OTHER.TXT.
void AnotherFolderStart(FatByteWriter& w, uint32_t cluster) {
    std::vector<uint8_t> bytes(w.BytesPerCluster(), 0);
    w.WriteCluster(cluster, bytes);
    w.WriteDotEntries(cluster, cluster, 0);
    const testsupport::EntryBytes entry = testsupport::DirEntry::Make("OTHER.TXT", 0x20, 0, 10).Encode();
    w.WriteCluster(cluster, entry, 64);
}

const std::vector<StopCase>& StopCases() {
    static const std::vector<StopCase> cases = {
        {"AllThreeClusters", [](FatByteWriter&, const std::vector<uint32_t>&) {}, {1, 2, 3}},
        {"SecondClusterNowALiveFilesData",
         [](FatByteWriter& w, const std::vector<uint32_t>& c) {
             w.AddFileAt(FatByteWriter::kRoot, "LIVE.BIN", FatImageBuilder::PseudoRandomBytes(512, 7),
                         {c[1]});
         },
         {1, 3}},
        {"SecondClusterAnotherDeletedFilesData",
         [](FatByteWriter& w, const std::vector<uint32_t>& c) {
             w.Delete(w.AddFileAt(FatByteWriter::kRoot, "GONE.BIN",
                                  FatImageBuilder::PseudoRandomBytes(512, 8), {c[1]}));
         },
         {1}},
        {"SecondClusterAnotherFoldersStart",
         [](FatByteWriter& w, const std::vector<uint32_t>& c) { AnotherFolderStart(w, c[1]); },
         {1}},
        {"OneSlotOfTheSecondClusterIsNoDirectorySlot",
         [](FatByteWriter& w, const std::vector<uint32_t>& c) {
             const testsupport::EntryBytes slot = testsupport::DirEntry::Make("BAD.TXT", 0x20, 0, 1).Encode();
             std::vector<uint8_t> bad(slot.begin(), slot.end());
             bad[3] = '?';
             w.WriteCluster(c[1], bad, 15 * 32);
         },
         {1}},
        {"EndMarkInTheSecondCluster",
         [](FatByteWriter& w, const std::vector<uint32_t>& c) {
             w.WriteCluster(c[1], std::vector<uint8_t>(32, 0), 5 * 32);
             w.WriteCluster(c[1], std::vector<uint8_t>(32 * 10, 0xE5), 6 * 32); // deleted slots behind it
         },
         {1, 2},
         5},
        {"ClusterInUseBeforeTheThird",
         [](FatByteWriter&, const std::vector<uint32_t>&) {},
         {1, 2, 3},
         16,
         true},
    };
    return cases;
}

using DeletedFolderWalk = PluginTable<StopCase>;

} // namespace

INSTANTIATE_TEST_SUITE_P(Plugins, DeletedFolderWalk, OnEveryRow(StopCases()), RowCaseName<StopCase>);

TEST_P(DeletedFolderWalk, StopsWhereTheFolderEnds) {
    const StopCase& c = TableCase();
    const bool gap = c.clusterInUseBeforeTheThird;
    FatByteWriter w(Row().fatType);
    const uint32_t first = 100;
    const std::vector<uint32_t> folderClusters = {first, first + 1, gap ? first + 3 : first + 2};
    if (gap)
        w.AddFileAt(FatByteWriter::kRoot, "MIDDLE.BIN", FatImageBuilder::PseudoRandomBytes(512, 9),
                    {first + 2});
    const FatByteWriter::Placed entry = w.AddFolderEntry(FatByteWriter::kRoot, "PHOTOS", first);
    w.WriteData(folderClusters, {});
    w.WriteDotEntries(first, first, 0);
    // Entries in each cluster, their data far behind the folder.
    std::map<std::string, int> clusterOf; // by the name recorded
    uint32_t data = 1000;
    const int perCluster[3] = {14, 16, 5};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < perCluster[k]; ++i) {
            const std::string name = "C" + std::to_string(k + 1) + "F" + std::to_string(i) + ".JPG";
            const uint32_t slot = k == 0 ? uint32_t(i) + 2 : uint32_t(i);
            w.WriteCluster(folderClusters[size_t(k)], FolderFileEntry(Row(), name, data++, 300), slot * 32);
            clusterOf[RecordedName(Row(), name)] = k + 1;
        }
    }
    w.Delete(entry);
    c.change(w, folderClusters);
    const std::string image = dir.Join("stops.img");
    w.SaveTo(image);

    std::set<std::string> expected;
    for (const auto& [name, k] : clusterOf)
        if (c.clustersRead.count(k) && (k != 2 || std::stoi(name.substr(3)) < c.secondClusterFiles))
            expected.insert("/~HOTOS/" + name);
    ASSERT_EQ(StartAndScan(image), 0);
    std::set<std::string> found; // everything recorded below the root: no garbage entries
    for (const FoundFile& f : core.FinishedScan())
        if (f.folderPath != "/") found.insert(f.folderPath + f.name);
    EXPECT_EQ(found, expected) << core.Dump();
}

// The slot test, one slot accepted and one refused for each of its rules.
TEST(DirectorySlot, EachRuleAcceptsAndRefuses) {
    using Cursor = CFATFileSystem::FolderCursor;
    const auto entry = [](const char* name11, uint8_t attribute) {
        std::array<uint8_t, 32> slot{};
        std::memcpy(slot.data(), name11, 11);
        slot[11] = attribute;
        return slot;
    };
    struct Row {
        const char* why;
        std::array<uint8_t, 32> slot;
        bool accepted;
    };
    std::vector<Row> rows = {
        {"a short entry", entry("PHOTO   JPG", 0x20), true},
        {"lower-case letters and code-page bytes", entry("caf\xE9    txt", 0x20), true},
        {"0x05 first (a name that begins with 0xE5)",
         entry("\x05"
               "BC     TXT",
               0x20),
         true},
        {"0x05 later", entry("AB\x05     TXT", 0x20), false},
        {"a control byte", entry("AB\x01     TXT", 0x20), false},
        {"attribute bit 6", entry("PHOTO   JPG", 0x60), false},
        {"attribute bit 7", entry("PHOTO   JPG", 0xA0), false},
        {"a folder", entry("DCIM       ", 0x10), true},
        {"the dot entries", entry(".          ", 0x10), true},
    };
    for (char refused : std::string("\"*+,/:;<=>?[\\]|")) {
        char name[12] = "AB         ";
        name[1] = refused;
        rows.push_back({"a refused character", entry(name, 0x20), false});
    }
    std::array<uint8_t, 32> end{};
    end[1] = 0x99;
    rows.push_back({"an end mark, whatever follows", end, true});
    std::array<uint8_t, 32> deleted{};
    std::fill(deleted.begin(), deleted.end(), 0x01);
    deleted[0] = 0xE5;
    rows.push_back({"0xE5 first, whatever follows", deleted, true});
    std::array<uint8_t, 32> longName{};
    longName[0] = 0x41;
    longName[1] = 'a';
    longName[11] = 0x0F;
    rows.push_back({"a long-name slot", longName, true});
    longName[26] = 0x02;
    rows.push_back({"a long-name slot with a cluster", longName, false});
    for (const Row& r : rows)
        EXPECT_EQ(Cursor::IsDirectorySlot(r.slot.data()), r.accepted) << r.why;
}

// A deleted folder is read for 2 MiB at most (65,536 entries, what a FAT folder holds): an entry in its
// last cluster within that is found, one in the next cluster is not.
TEST_P(PluginTest, ADeletedFolderEndsAfterTwoMebibytes) {
    testsupport::FatLayout layout = testsupport::FatLayout::For(Row().fatType);
    if (uint64_t(layout.clusterCount) * layout.bytesPerSector * layout.sectorsPerCluster < (5u << 20))
        layout.sectorsPerCluster = 8; // a volume with room for more than 2 MiB of folder
    FatByteWriter w(layout);
    const uint32_t clusterBytes = w.BytesPerCluster();
    const uint32_t inside = (2u << 20) / clusterBytes; // clusters of a 2 MiB folder
    const uint32_t first = 100;
    const FatByteWriter::Placed entry = w.AddFolderEntry(FatByteWriter::kRoot, "BIG", first);
    // Every slot a long-name slot (the walk records none), a file entry at the start of two clusters.
    std::vector<uint8_t> slots(clusterBytes, 0);
    for (uint32_t at = 0; at < clusterBytes; at += 32) {
        slots[at] = 0x41;
        slots[at + 11] = 0x0F;
    }
    for (uint32_t k = 0; k <= inside; ++k)
        w.WriteCluster(first + k, slots);
    w.WriteDotEntries(first, first, 0);
    w.WriteCluster(first + inside - 1, FolderFileEntry(Row(), "INSIDE.TXT", 0, 10));
    w.WriteCluster(first + inside, FolderFileEntry(Row(), "PAST.TXT", 0, 10));
    w.Delete(entry);
    const std::string image = dir.Join("big.img");
    w.SaveTo(image);

    ASSERT_EQ(StartAndScan(image), 0);
    std::set<std::string> found;
    for (const FoundFile& f : core.FinishedScan())
        if (f.folderPath != "/") found.insert(f.folderPath + f.name);
    EXPECT_EQ(found, std::set<std::string>{"/~IG/" + RecordedName(Row(), "INSIDE.TXT")});
}
