// Where a save of the normal or quick scan takes a found file's bytes from, on each plug-in of the bundle
// suite: a deleted file from its first cluster and the clusters after it that are free in the FAT (clusters
// in use passed over), a live file from its chain; a file that the clusters, the volume or the image end
// before its size is written as far as they hold it and answers 3. Checked by sha256 against the bytes
// the volume was written with.
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "PluginSuite.h"
#include "Sha256.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace plugintest;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;
using testsupport::FoundFile;

namespace {

// The bytes of `clusters` on the writer's image, in order.
std::vector<uint8_t> ClusterBytes(const FatByteWriter& w, const std::vector<uint32_t>& clusters) {
    std::vector<uint8_t> bytes;
    for (uint32_t c : clusters) {
        const auto at = w.Bytes().begin() + ptrdiff_t(w.ClusterOffset(c));
        bytes.insert(bytes.end(), at, at + w.BytesPerCluster());
    }
    return bytes;
}

std::vector<uint8_t> Head(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(std::min(bytes.size(), n));
    return bytes;
}

// What one case puts on the volume: the file to save, its size as the entry claims it, and what the save
// writes and answers.
struct Placement {
    uint32_t firstCluster = 0;
    uint32_t size = 0;
    std::vector<uint8_t> expected;
    int result = 0;
};

struct ClusterCase {
    const char* name;
    std::function<Placement(FatByteWriter&)> place;
};

void PrintTo(const ClusterCase& c, std::ostream* os) {
    *os << c.name;
}

// A file at `clusters` with `bytes`, its entry in the root; deleted (entry 0xE5, chain freed) or live.
FatByteWriter::Placed PlaceFile(FatByteWriter& w, const char* name, const std::vector<uint8_t>& bytes,
                                std::vector<uint32_t> clusters, bool deleted) {
    const FatByteWriter::Placed placed = w.AddFileAt(FatByteWriter::kRoot, name, bytes, std::move(clusters));
    if (deleted) w.Delete(placed);
    return placed;
}

const std::vector<ClusterCase>& ClusterCases() {
    static const std::vector<ClusterCase> cases = {
        {"DeletedInOneFreeRun",
         [](FatByteWriter& w) {
             const auto data = FatImageBuilder::PseudoRandomBytes(2000, 1);
             PlaceFile(w, "RUN.BIN", data, {100, 101, 102, 103}, true);
             return Placement{100, 2000, data, 0};
         }},
        {"DeletedInTwoPiecesAroundAKeptFile",
         [](FatByteWriter& w) {
             const auto data = FatImageBuilder::PseudoRandomBytes(2000, 2);
             PlaceFile(w, "FRAG.BIN", data, {100, 101, 104, 105}, true);
             PlaceFile(w, "KEPT.BIN", FatImageBuilder::PseudoRandomBytes(1024, 3), {102, 103}, false);
             return Placement{100, 2000, data, 0};
         }},
        {"DeletedAroundABadClusterAndTwoKeptFiles",
         [](FatByteWriter& w) {
             const auto data = FatImageBuilder::PseudoRandomBytes(1800, 4);
             PlaceFile(w, "FRAG.BIN", data, {100, 102, 104, 107}, true);
             PlaceFile(w, "KEPT1.BIN", FatImageBuilder::PseudoRandomBytes(512, 5), {101}, false);
             w.SetFat(103, w.BadCluster());
             PlaceFile(w, "KEPT2.BIN", FatImageBuilder::PseudoRandomBytes(1000, 6), {105, 106}, false);
             return Placement{100, 1800, data, 0};
         }},
        {"DeletedUpToTheVolumesLastCluster",
         [](FatByteWriter& w) {
             const uint32_t last = w.LastCluster();
             const auto data = FatImageBuilder::PseudoRandomBytes(1536, 7);
             PlaceFile(w, "END.BIN", data, {last - 3, last - 1, last}, true);
             PlaceFile(w, "KEPT.BIN", FatImageBuilder::PseudoRandomBytes(512, 8), {last - 2}, false);
             // Two clusters more than the volume holds after its first cluster.
             return Placement{last - 3, 1536 + 1024, data, 3};
         }},
        {"LiveWhoseChainHoldsTheSize",
         [](FatByteWriter& w) {
             const auto data = FatImageBuilder::PseudoRandomBytes(1800, 9);
             PlaceFile(w, "LIVE.BIN", data, {100, 101, 110, 111}, false);
             PlaceFile(w, "OTHER.BIN", FatImageBuilder::PseudoRandomBytes(4000, 10),
                       {102, 103, 104, 105, 106, 107, 108, 109}, true);
             return Placement{100, 1800, data, 0};
         }},
        {"LiveWhoseChainEndsEarly",
         [](FatByteWriter& w) {
             const auto data = FatImageBuilder::PseudoRandomBytes(1024, 11);
             PlaceFile(w, "SHORT.BIN", data, {100, 101}, false);
             PlaceFile(w, "NEXT.BIN", FatImageBuilder::PseudoRandomBytes(1024, 12), {102, 103}, true);
             return Placement{100, 2000, data, 3};
         }},
        {"LiveWhoseChainLoops",
         [](FatByteWriter& w) {
             const auto data = FatImageBuilder::PseudoRandomBytes(1536, 13);
             PlaceFile(w, "LOOP.BIN", data, {100, 101, 102}, false);
             w.MakeLoop(std::vector<uint32_t>{100, 101, 102});
             return Placement{100, 5000, data, 3};
         }},
        {"LiveWhoseChainLeavesTheVolume",
         [](FatByteWriter& w) {
             const auto data = FatImageBuilder::PseudoRandomBytes(1024, 14);
             PlaceFile(w, "GONE.BIN", data, {100, 101}, false);
             w.SetFat(101, w.LastCluster() + 5);
             return Placement{100, 3000, data, 3};
         }},
        {"LiveWhoseFirstClusterIsMarkedBad",
         [](FatByteWriter& w) {
             PlaceFile(w, "BAD.BIN", FatImageBuilder::PseudoRandomBytes(512, 15), {100}, false);
             w.SetFat(100, w.BadCluster());
             return Placement{100, 512, {}, 3};
         }},
    };
    return cases;
}

using SaveFromClusters = PluginTable<ClusterCase>;

} // namespace

INSTANTIATE_TEST_SUITE_P(Plugins, SaveFromClusters, OnEveryRow(ClusterCases()), RowCaseName<ClusterCase>);

TEST_P(SaveFromClusters, WritesTheFilesOwnClusters) {
    FatByteWriter w(Row().fatType);
    const Placement p = TableCase().place(w);
    const std::string image = dir.Join("clusters.img");
    w.SaveTo(image);
    const std::string out = dir.Join("saved");
    EXPECT_EQ(SaveFound(p.firstCluster, out, image, p.size), p.result);
    EXPECT_EQ(testsupport::Sha256HexOfFile(out), testsupport::Sha256Hex(p.expected));
}

// A deleted entry claiming 4 GiB on a small volume: the free clusters from its first one to the volume's
// end are written, never more than the volume holds, and the save answers 3.
TEST_P(PluginTest, ADeletedFileClaimingFourGibibytesWritesNoMoreThanTheVolume) {
    FatByteWriter w(Row().fatType);
    const auto data = FatImageBuilder::PseudoRandomBytes(3000, 16);
    PlaceFile(w, "HUGE.BIN", data, {100, 101, 102, 103, 104, 105}, true);
    PlaceFile(w, "KEPT.BIN", FatImageBuilder::PseudoRandomBytes(1000, 17), {200, 201}, false);
    const std::string image = dir.Join("huge.img");
    w.SaveTo(image);
    std::vector<uint32_t> free;
    for (uint32_t c = 100; c <= w.LastCluster(); ++c)
        if (w.Fat(c) == 0) free.push_back(c);

    const std::string out = dir.Join("huge");
    EXPECT_EQ(SaveFound(100, out, image, 0xFFFFFFFF), 3);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), uint64_t(free.size()) * w.BytesPerCluster());
    EXPECT_LE(uint64_t(st.st_size), w.Bytes().size());
    EXPECT_EQ(testsupport::Sha256HexOfFile(out), testsupport::Sha256Hex(ClusterBytes(w, free)));
}

// An image cut short inside a live file: what the image holds of it, 3.
TEST_P(PluginTest, AnImageCutShortInsideAFileSavesWhatTheImageHolds) {
    FatByteWriter w(Row().fatType);
    const auto data = FatImageBuilder::PseudoRandomBytes(5000, 18);
    const FatByteWriter::Placed file = w.AddFile(FatByteWriter::kRoot, "CUT.BIN", data);
    const std::string image = dir.Join("cut.img");
    w.SaveTo(image);
    const uint64_t kept = 512 * 3 + 100;
    ASSERT_EQ(::truncate(image.c_str(), off_t(w.ClusterOffset(file.clusters.front()) + kept)), 0);
    const std::string out = dir.Join("cut");
    EXPECT_EQ(SaveFound(file.clusters.front(), out, image, 5000), 3);
    EXPECT_EQ(testsupport::ReadFileBytes(out), Head(data, kept));
}

// Five deleted files, each written in two pieces around a file that is still on the volume, found by the
// normal scan and saved byte-exact through the bundle.
TEST_P(PluginTest, FiveDeletedFilesInTwoPiecesAroundKeptFilesAreSavedByteExact) {
    FatByteWriter w(Row().fatType);
    const FatByteWriter::DirId folder = w.AddFolder(FatByteWriter::kRoot, "PIECES", {}, 4);
    std::map<std::string, std::vector<uint8_t>> deleted;
    uint32_t next = 100;
    for (int i = 0; i < 5; ++i) {
        const uint32_t before = 1 + uint32_t(i), kept = 2 + uint32_t(i % 3), after = 3;
        std::vector<uint32_t> clusters;
        for (uint32_t k = 0; k < before; ++k)
            clusters.push_back(next++);
        std::vector<uint32_t> keptClusters;
        for (uint32_t k = 0; k < kept; ++k)
            keptClusters.push_back(next++);
        for (uint32_t k = 0; k < after; ++k)
            clusters.push_back(next++);
        const std::string name = "Piece file " + std::to_string(i) + ".bin";
        const auto data = FatImageBuilder::PseudoRandomBytes(
            uint64_t(clusters.size()) * w.BytesPerCluster() - 100, 20 + uint64_t(i));
        w.Delete(w.AddFileAt(folder, "PIECE" + std::to_string(i) + ".BIN", data, clusters, name));
        w.AddFileAt(
            folder, "KEPT" + std::to_string(i) + ".BIN",
            FatImageBuilder::PseudoRandomBytes(uint64_t(kept) * w.BytesPerCluster(), 40 + uint64_t(i)),
            keptClusters);
        deleted[name] = data;
    }
    const std::string image = dir.Join("pieces.img");
    w.SaveTo(image);

    const size_t saved = SaveEachFoundFile(*this, image, [&](const FoundFile& f) {
        const auto it = deleted.find(f.name);
        return it == deleted.end() ? nullptr : &it->second;
    });
    EXPECT_EQ(saved, deleted.size()) << core.Dump();
}

// The same on a volume made by the tools: each file written into the hole a deleted file left before a
// kept one and on behind it, then deleted. On FAT32 the FSInfo next-free hint is cleared before each
// write, so the writer fills holes.
TEST_P(PluginTest, FragmentedDeletedFilesOfTheToolsAreSavedByteExact) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder builder(Row().fatType, Row().smallVolumeMiB, 1);
    builder.SetWritesFillHoles(true);
    std::vector<std::string> pieces;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        builder.AddFile("/hole " + n + ".tmp", 3000 + 512 * uint64_t(i));
        builder.AddFile("/Kept photo " + n + ".jpg", 2000 + 700 * uint64_t(i));
        builder.Delete("/hole " + n + ".tmp");
        pieces.push_back("/Fragmented file " + n + ".bin");
        builder.AddFile(pieces.back(), 6000 + 1000 * uint64_t(i));
    }
    for (const std::string& p : pieces)
        builder.Delete(p);
    const std::string image = builder.Build();

    const size_t saved =
        SaveEachFoundFile(*this, image, [&](const FoundFile& f) -> const std::vector<uint8_t>* {
            const std::string path = f.folderPath + f.name;
            if (std::find(pieces.begin(), pieces.end(), path) == pieces.end()) return nullptr;
            return &builder.OriginalBytes(path);
        });
    EXPECT_EQ(saved, pieces.size()) << core.Dump();
}
