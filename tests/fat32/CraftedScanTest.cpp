// The normal scan through the bundle on byte-written volumes: the recording and skipping rules that the
// tools cannot produce, and hostile volumes (loops, cycles, absurd values, orphan slots, deep nesting)
// that must end quickly and cleanly.
#include "Fat32Bundle.h"
#include "FatBootSector.h"
#include "FatByteWriter.h"
#include "FatDirEntry.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fat32test;
using testsupport::BootSector;
using testsupport::Bytes;
using testsupport::DirEntry;
using testsupport::FatByteWriter;
using testsupport::FatType;
using testsupport::FoundFile;
using testsupport::FoundPaths;

namespace {

// The tests here fill `writer`, call Scan once and then read what the scan reported from `core`.
// GoogleTest builds a new fixture object for each test, so the volume, the temporary folder and
// the recorded calls start fresh.
class CraftedScan : public Fat32BundleTest {
protected:
    // Saves the volume and scans it under a watchdog (a hostile volume could make a walk loop); returns
    // ScanDrive's result, or -1 when the scan ran past the watchdog's limit.
    int Scan() {
        const std::string path = dir.Join("crafted.img");
        writer.SaveTo(path);
        // Both lambdas capture by reference, and `result` keeps -1 until StartAndScan returns. The
        // second lambda gives the stop command, 2, so that a runaway scan can be told to end.
        int result = -1;
        const bool ended = testsupport::EndsInTime(
            "the normal scan", [&] { result = StartAndScan(path); }, [&] { api.CallPauseScan(2); });
        return ended ? result : -1;
    }

    // Sorted, so that an expected list does not depend on the order in which the scan walks
    // sibling folders. Tests that expect the root alone, or just a count, read ScannedFolders
    // directly.
    std::vector<std::string> Folders() const {
        std::vector<std::string> folders = core.ScannedFolders();
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    FatByteWriter writer{FatType::Fat32};
};

constexpr FatByteWriter::DirId kRoot = FatByteWriter::kRoot;

// A cluster of 16 deleted one-cluster-less file entries.
std::vector<uint8_t> DeletedEntries(int tag) {
    // Sixteen entries of 32 bytes make 512 bytes, exactly one cluster of these volumes, which
    // leaves no room for an end entry. Tag 1 gives the numbers 100 to 115 and tag 2 gives 200 to
    // 215, so two such clusters share no name.
    std::vector<uint8_t> cluster;
    for (int i = 0; i < 16; ++i) {
        DirEntry e = DirEntry::Make("Z" + std::to_string(tag * 100 + i) + ".BIN", 0x20, 0, 10);
        // 0xE5 in the first name byte is the FAT mark of a deleted entry; it overwrites the Z.
        e.name[0] = 0xE5;
        const auto bytes = e.Encode();
        cluster.insert(cluster.end(), bytes.begin(), bytes.end());
    }
    return cluster;
}

} // namespace

TEST_F(CraftedScan, RecordsByDeletionAndFreeFatEntryOnly) {
    writer.AddFile(kRoot, "KEPT.TXT", Bytes(600));               // live, allocated: not recorded
    auto freed = writer.AddFile(kRoot, "FREED.TXT", Bytes(600)); // live, FAT entry free: recorded
    // A 600-byte file takes two 512-byte clusters, and just the first one's FAT entry is zeroed.
    // That is enough for a live entry to be recorded.
    writer.SetFat(freed.clusters[0], 0);
    auto gone = writer.AddFile(kRoot, "GONE.TXT", Bytes(600)); // deleted, chain kept: recorded
    writer.Delete(gone, /*freeClusters=*/false);
    writer.AddFile(kRoot, "EMPTY.TXT", {}); // live, first cluster 0: not recorded
    ASSERT_EQ(Scan(), 0);
    // The deletion mark destroys the first character of the name, so the scan puts a tilde there:
    // GONE.TXT comes back as ~ONE.TXT.
    EXPECT_EQ(FoundPaths(core), (std::vector<std::string>{"/FREED.TXT", "/~ONE.TXT"})) << core.Dump();
}

// A deleted folder's entries are recorded whatever their own state and FAT entries say: live files whose
// clusters are in use, free or none, and a live subfolder's files too.
TEST_F(CraftedScan, LiveEntriesInsideADeletedFolderAreRecordedWhateverTheirFat) {
    const auto old = writer.AddFolder(kRoot, "OLD");
    writer.AddFile(old, "INUSE.TXT", Bytes(600));
    auto freed = writer.AddFile(old, "FREED.TXT", Bytes(600));
    writer.SetFat(freed.clusters[0], 0);
    writer.AddFile(old, "EMPTY.TXT", {});
    const auto sub = writer.AddFolder(old, "SUB");
    writer.AddFile(sub, "INNER.TXT", Bytes(10));
    writer.DeleteFolder(old);
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(FoundPaths(core), (std::vector<std::string>{"/~LD/EMPTY.TXT", "/~LD/FREED.TXT",
                                                          "/~LD/INUSE.TXT", "/~LD/SUB/INNER.TXT"}))
        << core.Dump();
    // The marker tells how far below the deleted folder a file lies: "10" directly inside /~LD/
    // and "100" one level further down, in SUB.
    for (const FoundFile& f : core.FinishedScan())
        EXPECT_EQ(f.deletionMarker, f.folderPath == "/~LD/" ? "10" : "100") << f.name;
}

// Both folders carry the same short and long name and hold a deleted file, so the parent is the
// one thing that can decide. The root's folder is missing from the walked folders as well as from
// the results.
TEST_F(CraftedScan, RecycledIsSkippedOnlyInTheRoot) {
    const auto recycled = writer.AddFolder(kRoot, "RECYCLED", "Recycled");
    writer.Delete(writer.AddFile(recycled, "INBIN.TXT", Bytes(10)));
    const auto docs = writer.AddFolder(kRoot, "DOCS");
    const auto inner = writer.AddFolder(docs, "RECYCLED", "Recycled");
    writer.Delete(writer.AddFile(inner, "INNER.TXT", Bytes(10)));
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Folders(), (std::vector<std::string>{"/", "/DOCS/", "/DOCS/Recycled/"}));
    EXPECT_EQ(FoundPaths(core), std::vector<std::string>{"/DOCS/Recycled/~NNER.TXT"});
}

TEST_F(CraftedScan, SecondByteRuleReadsTheByteUnsigned) {
    // The literal is split because a hex escape takes every hex digit that follows, so B and C
    // would become part of it. 0xC3 is 195 as an unsigned byte but -61 as a signed one, which
    // would fall below the 0x05 of the second folder and hide this one too.
    const auto accented = writer.AddFolder(kRoot, "A\xC3"
                                                  "BC");
    writer.Delete(writer.AddFile(accented, "UNDER.TXT", Bytes(10)));
    const auto control = writer.AddFolder(kRoot, "A\x05"
                                                 "BC");
    writer.Delete(writer.AddFile(control, "HIDDEN.TXT", Bytes(10)));
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Folders(), (std::vector<std::string>{"/", "/A\xC3"
                                                        "BC/"}));
    EXPECT_EQ(FoundPaths(core), std::vector<std::string>{"/A\xC3"
                                                         "BC/~NDER.TXT"});
}

TEST_F(CraftedScan, FolderWithoutDotEntriesIsLeftOutWithItsSubtree) {
    // The folder is put together by hand, so that its first entry is a file where the "." entry
    // would stand. Its cluster still needs an end-of-chain mark, so that the missing dot entries
    // are the one oddity.
    const uint32_t cluster = writer.Allocate(1)[0];
    writer.SetFat(cluster, writer.EndOfChain());
    DirEntry lost = DirEntry::Make("LOST.TXT", 0x20, 0, 10);
    // Marked deleted so that it would be recorded if the folder were walked; an empty result
    // therefore shows that the folder was left out.
    lost.name[0] = 0xE5;
    const auto bytes = lost.Encode();
    writer.WriteCluster(cluster, bytes);
    writer.AddFolderEntry(kRoot, "NODOTS", cluster);
    ASSERT_EQ(Scan(), 0);
    EXPECT_TRUE(core.FinishedScan().empty()) << core.Dump();
}

TEST_F(CraftedScan, FolderSpanningSeveralClustersIsWalkedThroughAll) {
    const auto big = writer.AddFolder(kRoot, "BIG", {}, 3);
    for (int i = 0; i < 40; ++i)
        writer.AddFile(big, "F" + std::to_string(i) + ".TXT", Bytes(10));
    // Two dot entries and 40 files come first, so this is entry 43. With 16 entries to a cluster
    // it lies in the third one, and a walk that stopped earlier would miss it.
    writer.Delete(writer.AddFile(big, "LAST.TXT", Bytes(10)));
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(FoundPaths(core), std::vector<std::string>{"/BIG/~AST.TXT"}) << core.Dump();
}

TEST_F(CraftedScan, RootStepsCountEveryEntryIncludingSlots) {
    writer.AddFile(kRoot, "A.TXT", Bytes(10), "A long name.txt"); // 2 slots and the entry
    writer.AddFolder(kRoot, "SUB");                               // subfolders send no steps
    writer.AddVolumeLabel("LABEL");
    ASSERT_EQ(Scan(), 0);
    // Two slots, A.TXT, SUB and the label give five ones; the closing 0 comes from the end entry.
    // The 15-character long name needs two slots because a slot holds 13 characters.
    EXPECT_EQ(core.Steps(), (std::vector<uint32_t>{1, 1, 1, 1, 1, 0}));
}

TEST_F(CraftedScan, FullRootWithoutEndEntrySendsNoFinalStep) {
    // Sixteen entries fill the root's single cluster, so the chain ends before an end entry is met
    // and no 0 is sent.
    for (int i = 0; i < 16; ++i)
        writer.AddFile(kRoot, "F" + std::to_string(i) + ".TXT", Bytes(10));
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(core.Steps(), std::vector<uint32_t>(16, 1));
}

// ---- Hostile volumes --------------------------------------------------------------------------------------

TEST_F(CraftedScan, HugeClaimedSizeWithLoopingRootChain) {
    BootSector boot = writer.SaneBoot();
    boot.totalSectors32 = 0xFFFFFFFF;
    writer.SetBoot(boot);
    // One deleted and 15 live files fill the root's first cluster completely. A free entry here
    // would end the directory before the scan reached the two added clusters.
    writer.Delete(writer.AddFile(kRoot, "ONE.TXT", Bytes(10)));
    for (int i = 0; i < 15; ++i)
        writer.AddFile(kRoot, "L" + std::to_string(i) + ".TXT", Bytes(10));
    // The root goes on in two more full clusters and then back to its first one.
    const std::vector<uint32_t> more = writer.Allocate(2);
    writer.WriteCluster(more[0], DeletedEntries(1));
    writer.WriteCluster(more[1], DeletedEntries(2));
    // Cluster 2 is the root's first cluster, so the chain runs from 2 through both new clusters
    // and back to 2.
    writer.MakeLoop(std::vector<uint32_t>{2, more[0], more[1]});
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(core.ScannedFolders(), std::vector<std::string>{"/"});
    // ONE.TXT plus two clusters of 16 deleted entries makes 33. A second round of the loop would
    // raise both this count and the 48 steps.
    EXPECT_EQ(core.FinishedScan().size(), 33u);
    EXPECT_EQ(core.Steps(), std::vector<uint32_t>(48, 1)); // each root entry once, no end entry
}

TEST_F(CraftedScan, FolderPointingAtAnAncestorIsNotWalkedAgain) {
    const auto a = writer.AddFolder(kRoot, "A");
    const auto b = writer.AddFolder(a, "B");
    // The three entries lead back to the parent, to the folder itself and to the root. Following
    // one of them would list X.TXT again under a longer path.
    writer.AddLoopToAncestor(b, "UP", a);
    writer.AddLoopToAncestor(b, "SELF", b);
    writer.AddLoopToAncestor(a, "ROOT", kRoot);
    writer.Delete(writer.AddFile(b, "X.TXT", Bytes(10)));
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Folders(), (std::vector<std::string>{"/", "/A/", "/A/B/"}));
    EXPECT_EQ(FoundPaths(core), std::vector<std::string>{"/A/B/~.TXT"});
}

TEST_F(CraftedScan, ManyEntriesNamingOneFolderWalkItOnce) {
    const auto f = writer.AddFolder(kRoot, "F");
    for (int i = 0; i < 13; ++i) {
        writer.AddFolderEntry(kRoot, "R" + std::to_string(i), writer.FirstClusterOf(f));
        // Each visit to F would meet 13 more entries naming F, so a walk without a memory of
        // visited clusters would grow thirteenfold per level. The expected two folders are the
        // root and F.
        writer.AddFolderEntry(f, "S" + std::to_string(i), writer.FirstClusterOf(f));
    }
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(core.ScannedFolders().size(), 2u);
}

TEST_F(CraftedScan, LoopingFolderChainEnds) {
    const auto f = writer.AddFolder(kRoot, "F", {}, 2);
    for (int i = 0; i < 29; ++i)
        writer.AddFile(f, "L" + std::to_string(i) + ".TXT", Bytes(10));
    writer.Delete(writer.AddFile(f, "IN.TXT", Bytes(10))); // the last entry of the second cluster
    // Two dot entries, 29 live files and IN.TXT fill all 32 places, so no end entry stops the walk
    // and the chain itself has no end. IN.TXT must still be found, and just once.
    writer.MakeLoop(writer.ClustersOf(f));
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(FoundPaths(core), std::vector<std::string>{"/F/~N.TXT"});
}

TEST_F(CraftedScan, AbsurdFolderClustersAreNotFollowed) {
    // Data clusters start at 2, so 0 and 1 lie below the range and LastCluster() + 1 lies just
    // above it. 0x0FFFFFFF is a FAT32 end-of-chain value, and 0xFFFFFFFF also sets the four bits
    // that FAT32 reserves.
    writer.AddFolderEntry(kRoot, "ZERO", 0);
    writer.AddFolderEntry(kRoot, "ONE", 1);
    writer.AddFolderEntry(kRoot, "BEYOND", writer.LastCluster() + 1);
    writer.AddFolderEntry(kRoot, "HUGE", 0x0FFFFFFF);
    writer.AddFolderEntry(kRoot, "TOP", 0xFFFFFFFF);
    DirEntry absurd = DirEntry::Make("ABSURD.BIN", 0x20, 0xFFFFFFFF, 0xFFFFFFFF);
    absurd.name[0] = 0xE5;
    writer.AppendEntry(kRoot, absurd);
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(core.ScannedFolders(), std::vector<std::string>{"/"});
    ASSERT_EQ(core.FinishedScan().size(), 1u);
    // 4294967295 bytes rounded up to 512-byte sectors is 8388608. Adding 511 in 32 bits would wrap
    // round to 510 and give 0 sectors.
    EXPECT_EQ(core.FinishedScan()[0].sectorCount, 8388608u);
    // The 32-bit all-ones cluster is reported as 64 one bits, not widened with zeros to
    // 0xFFFFFFFF.
    EXPECT_EQ(core.FinishedScan()[0].firstCluster, 0xFFFFFFFFFFFFFFFFull);
}

TEST_F(CraftedScan, OrphanLongNameSlotsStayBounded) {
    std::string name;
    // 25 slots of 13 characters hold 325 characters exactly, so the name has neither a terminator
    // nor padding to mark where it ends.
    for (int i = 0; i < 25 * 13; ++i)
        name.push_back(char('a' + i % 26));
    // 25 slots in one folder, 75 in another, with no short entry of their own; then a deleted file
    // without slots, which they attach to.
    for (int rounds : {1, 3}) {
        // Five clusters offer 80 entries; the larger case needs 78: two dot entries, 75 slots and
        // the file.
        const auto folder = writer.AddFolder(kRoot, "ORPH" + std::to_string(rounds), {}, 5);
        for (int round = 0; round < rounds; ++round)
            writer.AppendLongName(folder, name, testsupport::ShortName("NONE"));
        DirEntry file = DirEntry::Make("VICTIM.TXT", 0x20, 0, 10);
        file.name[0] = 0xE5;
        writer.AppendEntry(folder, file);
    }
    ASSERT_EQ(Scan(), 0);
    const std::vector<FoundFile> found = core.FinishedScan();
    ASSERT_EQ(found.size(), 2u);
    for (const FoundFile& f : found) {
        const size_t rounds = f.folderPath == "/ORPH1/" ? 1 : 3;
        EXPECT_EQ(f.name.size(), 325 * rounds) << f.folderPath; // no terminator among the slots
        EXPECT_EQ(f.name.substr(0, 325), name);
        EXPECT_EQ(f.longName, f.name);
    }
}

TEST_F(CraftedScan, NestingDeeperThanTheCapEndsCleanly) {
    FatByteWriter::DirId parent = FatByteWriter::kRoot;
    for (int level = 0; level < 300; ++level)
        parent = writer.AddFolder(parent, "D");
    writer.Delete(writer.AddFile(parent, "DEEP.TXT", Bytes(10)));
    ASSERT_EQ(Scan(), 0);
    // The root and the first 255 nested folders make 256, so DEEP.TXT at level 300 is never
    // reached and the result stays empty.
    EXPECT_EQ(core.ScannedFolders().size(), 256u);
    EXPECT_TRUE(core.FinishedScan().empty());
}

TEST_F(CraftedScan, GarbageInEveryDirectorySectorEndsCleanly) {
    const auto f = writer.AddFolder(kRoot, "F", {}, 4);
    for (uint32_t cluster : writer.ClustersOf(f)) {
        std::vector<uint8_t> noise(512);
        // The pattern is the same on every run. 131 is odd, so any 256 neighbouring bytes are all
        // different, and the cluster number shifts the pattern from one cluster to the next.
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = uint8_t(i * 131 + cluster * 7 + 1);
        if (cluster == writer.FirstClusterOf(f)) { // keep it a folder
            writer.WriteCluster(cluster, noise);
            // The dot entries must be written after the noise, which would overwrite them. Without
            // them the folder would be left out and its noise never read.
            writer.WriteDotEntries(cluster, cluster, 0);
        } else {
            writer.WriteCluster(cluster, noise);
        }
    }
    ASSERT_EQ(Scan(), 0) << core.Dump();
    // Noise may happen to decode as deleted files, so the test asks for a finished scan and not
    // for particular results.
    EXPECT_TRUE(core.HasFinishedScan());
}
