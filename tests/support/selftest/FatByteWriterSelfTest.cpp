// Self-tests of the byte-level FAT writer, checked against the real tools: a sane image passes
// fsck.fat -n and mtools reads every file back by its long name; each hostile tweak is the fault fsck.fat
// names for it.
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "Skips.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;

namespace {

// Lets external FAT tools judge the images that FatByteWriter produces. One suite builds a varied
// but valid volume, expects a clean check and compares the extracted files with the bytes put in;
// the other applies one fault to a fresh volume and looks for the matching words in the checker's
// output. A last test reads boot sector fields directly and needs no tool. Images are written to
// temporary folders.
constexpr auto kRoot = FatByteWriter::kRoot;

class FatByteWriterTest : public testing::TestWithParam<FatType> {
protected:
    // The macro returns from SetUp, and after a skip or a fatal failure there GoogleTest does not
    // run the test body.
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing tools: " << FatImageBuilder::MissingTools();
    }
    TempDir dir_;
};

TEST_P(FatByteWriterTest, SaneImagePassesFsckAndReadsBackWithMtools) {
    FatByteWriter w(GetParam());
    w.AddVolumeLabel("QUENLOTEST");
    auto docs = w.AddFolder(kRoot, "DOCUME~1", "Documents folder", 2);
    auto deeper = w.AddFolder(docs, "DEEPER");

    struct Added {
        std::string path;
        std::vector<uint8_t> bytes;
    };
    std::vector<Added> files;
    // Writes one file and notes the path and bytes expected back, using the long name when there
    // is one. The seed grows with the number of files, so contents differ and a mix-up between
    // equal-sized files would show.
    auto add = [&](FatByteWriter::DirId dir, std::string folder, std::string shortName, std::string longName,
                   uint64_t size) {
        auto bytes = FatImageBuilder::PseudoRandomBytes(size, files.size() + 1);
        w.AddFile(dir, shortName, bytes, longName);
        files.push_back({folder + (longName.empty() ? shortName : longName), bytes});
    };
    add(kRoot, "/", "README.TXT", "", 6);
    add(kRoot, "/", "EMPTY.DAT", "", 0);
    // A long-name slot holds 13 UTF-16 units: this name has 20 and needs two slots, the next has
    // exactly 13, and the one in DEEPER has 42 and needs four.
    add(docs, "/Documents folder/", "QUARTE~1.TXT", "Quarterly report.txt", 3000); // two slots
    add(docs, "/Documents folder/", "THIRTE~1", "Thirteen13chr", 700);             // one full slot
    add(deeper, "/Documents folder/DEEPER/", "LONGNA~1.BIN", "A name long enough to need three slots.bin",
        20000); // four slots
    // The escapes are UTF-8 for characters of two and three bytes, which checks the conversion of
    // long names beyond ASCII.
    add(deeper, "/Documents folder/DEEPER/", "ACCENT~1.TXT", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt", 10);

    // Two files whose clusters interleave, so adjacent FAT entries belong to different chains.
    auto clusters = w.Allocate(8);
    std::vector<uint32_t> even, odd;
    // The split goes by position in the list, giving each file four of the eight clusters.
    for (size_t i = 0; i < clusters.size(); ++i)
        (i % 2 ? odd : even).push_back(clusters[i]);
    // Both sizes need exactly four clusters. With 512-byte clusters they would be 1948 and 1537
    // bytes: the first leaves 100 bytes of its last cluster unused, the second puts a single byte
    // there.
    auto fragA = FatImageBuilder::PseudoRandomBytes(4 * w.BytesPerCluster() - 100, 41);
    auto fragB = FatImageBuilder::PseudoRandomBytes(3 * w.BytesPerCluster() + 1, 42);
    w.AddFileAt(kRoot, "FRAGA.BIN", fragA, even);
    w.AddFileAt(kRoot, "FRAGB.BIN", fragB, odd);
    files.push_back({"/FRAGA.BIN", fragA});
    files.push_back({"/FRAGB.BIN", fragB});

    // Left out of `files` on purpose: after the deletion its extraction has to fail, which is
    // checked further down.
    auto gone =
        w.AddFile(docs, "GONE~1.TXT", FatImageBuilder::PseudoRandomBytes(900, 9), "Gone for good.txt");
    w.Delete(gone);

    std::string image = dir_.Join("writer.img");
    w.SaveTo(image);
    ToolResult fsck = FatImageBuilder::CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
    // A wrong free-cluster count is looked for in the text as well, so the test does not depend on
    // the exit code for it.
    EXPECT_EQ(fsck.out.find("Free cluster summary"), std::string::npos) << fsck.out;
    for (const Added& file : files)
        EXPECT_EQ(FatImageBuilder::ExtractFile(image, file.path), file.bytes) << file.path;
    EXPECT_THROW(FatImageBuilder::ExtractFile(image, "/Documents folder/Gone for good.txt"),
                 std::runtime_error);
    // Compared after the tools have run, so this shows both that SaveTo wrote the writer's bytes
    // and that checking and extracting left the image unchanged.
    EXPECT_EQ(ReadFileBytes(image), w.Bytes());
}

INSTANTIATE_TEST_SUITE_P(AllTypes, FatByteWriterTest,
                         testing::Values(FatType::Fat12, FatType::Fat16, FatType::Fat32),
                         [](const auto& info) { return FatTypeName(info.param); });

// One row per named tweak: what it does to a sane volume, and the words fsck.fat -n reports it with.
struct Tweak {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::function<void(FatByteWriter&)> apply;
    std::string fsckSays;
};

// The tweaks depend on the length of the chains and not on the contents, so one repeated byte is
// enough.
std::vector<uint8_t> Filler(size_t size) {
    return std::vector<uint8_t>(size, 0x5A);
}

// Changes a copy of the boot sector; the writer keeps its own until the caller passes the result
// to SetBoot.
BootSector With(const FatByteWriter& w, const std::function<void(BootSector&)>& change) {
    BootSector boot = w.Boot();
    change(boot);
    return boot;
}

const Tweak kTweaks[] = {
    {"LoopingChain",
     [](FatByteWriter& w) { w.MakeLoop(w.AddFile(kRoot, "LOOP.BIN", Filler(2000)).clusters); },
     "Circular cluster chain"},
    {"FolderPointsAtAncestor",
     [](FatByteWriter& w) {
         auto docs = w.AddFolder(kRoot, "DOCS");
         // DOCS holds SUB, and SUB gets an entry BACK that leads to DOCS again, so a walk that
         // follows it never ends.
         w.AddLoopToAncestor(w.AddFolder(docs, "SUB"), "BACK", docs);
     },
     "point to containing directory's parent"},
    {"CrossLinkedChains",
     [](FatByteWriter& w) {
         auto a = w.AddFile(kRoot, "A.BIN", Filler(2000));
         auto b = w.AddFile(kRoot, "B.BIN", Filler(2000));
         // The indexes need at least two clusters in the first file and three in the second. 2000
         // bytes give that while a cluster is smaller than 1000 bytes; with 512 there are four.
         w.CrossLink(a.clusters[1], b.clusters[2]);
     },
     "share clusters"},
    {"LostFolder", [](FatByteWriter& w) { w.AddLostFolder(0); }, "Reclaimed 1 unused cluster"},
    {"FatCopiesDiffer", [](FatByteWriter& w) { w.SetFatInCopy(1, 100, w.EndOfChain()); }, "FATs differ"},
    {"BytesPerSectorZero",
     [](FatByteWriter& w) { w.SetBoot(With(w, [](BootSector& b) { b.bytesPerSector = 0; })); },
     "Logical sector size is zero"},
    {"BytesPerSector500",
     [](FatByteWriter& w) { w.SetBoot(With(w, [](BootSector& b) { b.bytesPerSector = 500; })); },
     "500 bytes"},
    {"SectorsPerClusterZero",
     [](FatByteWriter& w) { w.SetBoot(With(w, [](BootSector& b) { b.sectorsPerCluster = 0; })); },
     "Cluster size is zero"},
    {"AbsurdTotalSectors",
     [](FatByteWriter& w) {
         w.SetBoot(With(w, [](BootSector& b) {
             // Readers use the 32-bit count when the 16-bit one is zero, so this field has to be
             // cleared for the huge value to take effect.
             b.totalSectors16 = 0;
             b.totalSectors32 = 0xFFFFFFFF;
         }));
     },
     "Failed to read sector"},
};

class FatByteWriterTweak : public testing::TestWithParam<std::tuple<FatType, Tweak>> {};

// The tool check stands in the body because this fixture has no SetUp. Both a non-zero exit and
// the expected words are required, so a failure for some other reason does not pass.
TEST_P(FatByteWriterTweak, FsckNamesTheFault) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing tools: " << FatImageBuilder::MissingTools();
    const auto& [type, tweak] = GetParam();
    FatByteWriter w(type);
    tweak.apply(w);
    TempDir dir;
    std::string image = dir.Join("tweaked.img");
    w.SaveTo(image);
    ToolResult fsck = FatImageBuilder::CheckImage(image);
    EXPECT_NE(fsck.exitCode, 0);
    // The two streams are joined because the words may appear on either.
    EXPECT_NE((fsck.out + fsck.err).find(tweak.fsckSays), std::string::npos) << fsck.out << fsck.err;
}

INSTANTIATE_TEST_SUITE_P(Named, FatByteWriterTweak,
                         testing::Combine(testing::Values(FatType::Fat16, FatType::Fat32),
                                          testing::ValuesIn(kTweaks)),
                         [](const auto& info) {
                             // Joining type and tweak keeps the names unique, which GoogleTest
                             // demands within a suite.
                             return FatTypeName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

TEST(FatByteWriter, SaneFat32KeepsTheSixteenBitFieldsAtZero) {
    // auto makes a copy, so the bytes outlive the temporary writer.
    auto sector = FatByteWriter(FatType::Fat32).Bytes();
    // Each field is two bytes, low byte first. FAT32 keeps the real values in wider fields and
    // leaves these at zero, which is how readers tell it from FAT12 and FAT16.
    for (size_t offset : {17, 19, 22}) // root entries, total sectors, sectors per FAT (16-bit forms)
        EXPECT_EQ(sector[offset] | sector[offset + 1] << 8, 0) << "offset " << offset;
}

} // namespace
