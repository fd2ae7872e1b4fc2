// The raw-photo preview on crafted FAT32 volumes: the chunked copy (exact lengths around one chunk), the
// temporary copy's safety (no link followed, an older file emptied), Pictrel from the application's
// plug-ins folder only (missing, answering 0, answering with unterminated texts, answering 5555), LibRaw's
// thumbnail of the camera raw samples, and the failures that end the preview early.
#include "FAT32FileSystem.h"

#include "FakeCore.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "PluginApi.h"
#include "PluginBundle.h"
#include "PluginHarness.h"
#include "RawPreviewFixture.h"
#include "ScopedEnv.h"
#include "Skips.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <libraw.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;

namespace {

using ScopedVariable = testsupport::ScopedEnv;

using testsupport::PathExists;

class RawPreview : public testsupport::RawPreviewFixture<CFAT32FileSystem> {
protected:
    // A fresh FAT32 volume holding `data` as one file in consecutive clusters; returns its first cluster.
    uint32_t MakeVolume(const std::vector<uint8_t>& data) {
        FatByteWriter w(FatType::Fat32);
        const FatByteWriter::Placed file = w.AddFile(FatByteWriter::kRoot, "FILE.BIN", data);
        image = dir.Join("volume.img");
        w.SaveTo(image);
        firstSector = w.ClusterOffset(file.clusters[0]) / 512;
        return file.clusters[0];
    }

    uint64_t firstSector = 0;
};

// ---- The copy. -----------------------------------------------------------------------------------------

struct ChunkRow {
    const char* name;
    uint32_t length;
    unsigned short clusterFlag; // 1: start is the first cluster; 0: its first sector
};

void PrintTo(const ChunkRow& row, std::ostream* os) {
    *os << row.name;
}

class ChunkTable : public RawPreview, public ::testing::WithParamInterface<ChunkRow> {};

// The file on the volume is longer than the length asked for, so a copy that wrote whole sectors or
// whole chunks would show it.
TEST_P(ChunkTable, CopyHoldsExactlyTheLength) {
    const ChunkRow& row = GetParam();
    const std::vector<uint8_t> data =
        FatImageBuilder::PseudoRandomBytes(uint64_t(row.length) + 1500, row.length);
    const uint32_t cluster = MakeVolume(data);
    UsePictrel(QUENLO_PICTREL_STUB);
    const std::string seen = dir.Join("seen.bin");
    ScopedVariable copy("PICTREL_STUB_COPY", seen), code("PICTREL_STUB_CODE", "7");

    EXPECT_EQ(Preview(row.clusterFlag ? cluster : firstSector, row.clusterFlag, row.length), 7);
    const std::vector<uint8_t> expected(data.begin(), data.begin() + row.length);
    EXPECT_EQ(testsupport::ReadFileBytes(seen), expected);
    EXPECT_FALSE(PathExists(temp)) << "the copy is deleted at the end";
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].address, &ThumbInfo);
    EXPECT_EQ(Thumbs()[0].result, 7u);
    EXPECT_EQ(engine.m_Sector.m_dwBufferSize, 512u) << "the copy uses no buffer of the engine";
    EXPECT_FALSE(engine.m_Sector.m_Dio.IsOpen());
    EXPECT_EQ(testsupport::DescriptorsOpenOn(image), 0u) << "the preview's own source is closed";
}

INSTANTIATE_TEST_SUITE_P(Lengths, ChunkTable,
                         ::testing::Values(ChunkRow{"OneFullChunk", 1048576, 1},
                                           ChunkRow{"ChunkAndOneByte", 1048577, 1},
                                           ChunkRow{"TwoSectorsNoChunk", 1000, 1}, ChunkRow{"OneByte", 1, 1},
                                           ChunkRow{"WholeSector", 512, 1}, ChunkRow{"SectorStart", 1000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A length from a directory entry may claim more than the volume holds: the copy ends at the end of the
// medium, whether the start is a cluster or a sector, and a start past the end copies nothing.
TEST_F(RawPreview, RawPreviewCopyEndsAtTheVolumeEnd) {
    FatByteWriter w(FatType::Fat32);
    image = dir.Join("volume.img");
    w.SaveTo(image);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint64_t sectors = bytes.size() / 512;
    UsePictrel(QUENLO_PICTREL_STUB);
    const std::string seen = dir.Join("seen.bin");
    ScopedVariable copy("PICTREL_STUB_COPY", seen), code("PICTREL_STUB_CODE", "7");
    struct Row {
        uint64_t start;
        unsigned short clusterFlag;
        uint64_t fromByte;
    };
    for (const Row& r : {Row{w.LastCluster(), 1, w.ClusterOffset(w.LastCluster())},
                         Row{sectors - 3, 0, (sectors - 3) * 512}, Row{sectors + 5, 0, bytes.size()}}) {
        SCOPED_TRACE(std::to_string(r.start) + (r.clusterFlag ? " (cluster)" : " (sector)"));
        ::unlink(seen.c_str());
        EXPECT_EQ(Preview(r.start, r.clusterFlag, 200u << 20), 7);
        EXPECT_EQ(testsupport::ReadFileBytes(seen),
                  std::vector<uint8_t>(bytes.begin() + ptrdiff_t(r.fromByte), bytes.end()));
    }
}

// Given a first cluster, the copy is what RecoverForPreview saves for that cluster and length: a deleted
// file's free clusters around a kept file, a live file's chain, cut where the save is cut; the preview
// keeps its answers.
TEST_F(RawPreview, GivenAFirstClusterTheCopyIsWhatTheSaveWrites) {
    FatByteWriter w(FatType::Fat32);
    const std::vector<uint8_t> pieces = FatImageBuilder::PseudoRandomBytes(2000, 31);
    w.Delete(w.AddFileAt(FatByteWriter::kRoot, "FRAG.RAF", pieces, {100, 101, 104, 105}));
    w.AddFileAt(FatByteWriter::kRoot, "KEPT.BIN", FatImageBuilder::PseudoRandomBytes(1024, 32), {102, 103});
    const std::vector<uint8_t> chain = FatImageBuilder::PseudoRandomBytes(1024, 33);
    w.AddFileAt(FatByteWriter::kRoot, "LIVE.RAF", chain, {200, 210});
    image = dir.Join("volume.img");
    w.SaveTo(image);
    UsePictrel(QUENLO_PICTREL_STUB);
    const std::string seen = dir.Join("seen.bin");
    ScopedVariable copy("PICTREL_STUB_COPY", seen), code("PICTREL_STUB_CODE", "7");
    struct Row {
        uint32_t cluster, length;
        std::vector<uint8_t> expected;
        int saved; // RecoverForPreview's answer
    };
    for (const Row& r : {Row{100, 2000, pieces, 0}, Row{200, 1024, chain, 0}, Row{200, 3000, chain, 3}}) {
        SCOPED_TRACE(std::to_string(r.cluster) + " " + std::to_string(r.length));
        ::unlink(seen.c_str());
        EXPECT_EQ(Preview(r.cluster, 1, r.length), 7);
        EXPECT_EQ(testsupport::ReadFileBytes(seen), r.expected);
        const std::string out = dir.Join("saved-" + std::to_string(r.length));
        EXPECT_EQ(engine.RecoverForPreview(MakeULarge(r.cluster), CStringA(out.c_str()), 0, image.data(), "",
                                           r.length),
                  r.saved);
        EXPECT_EQ(testsupport::ReadFileBytes(out), r.expected);
    }
}

TEST_F(RawPreview, OlderLongerCopyIsEmptiedFirst) {
    const std::vector<uint8_t> data = FatImageBuilder::PseudoRandomBytes(1000, 3);
    const uint32_t cluster = MakeVolume(data);
    testsupport::WriteFileBytes(temp, std::vector<uint8_t>(300000, 0xEE));
    UsePictrel(QUENLO_PICTREL_STUB);
    const std::string seen = dir.Join("seen.bin");
    ScopedVariable copy("PICTREL_STUB_COPY", seen), code("PICTREL_STUB_CODE", "7");
    EXPECT_EQ(Preview(cluster, 1, 1000), 7);
    EXPECT_EQ(testsupport::ReadFileBytes(seen), data);
}

TEST_F(RawPreview, LinkAtTheCopysPathIsNotFollowed) {
    const uint32_t cluster = MakeVolume(FatImageBuilder::PseudoRandomBytes(1000, 3));
    const std::string victim = dir.Join("victim.txt");
    const std::vector<uint8_t> precious(100, 'v');
    testsupport::WriteFileBytes(victim, precious);
    ASSERT_EQ(::symlink(victim.c_str(), temp.c_str()), 0);
    UsePictrel(QUENLO_PICTREL_STUB);
    EXPECT_EQ(Preview(cluster, 1, 1000), 101) << "a copy that cannot be made is reported";
    EXPECT_EQ(testsupport::ReadFileBytes(victim), precious);
    EXPECT_TRUE(Thumbs().empty());
}

// Reads that fail: 23 is tried once more (twice ends the preview with the source closed, the copy left and
// no callback); any other failure contributes zeros. Read 1 is the boot sector, read 2 the FAT sector of
// the file's chain, read 3 the first chunk.
struct ReadFaultRow {
    const char* name;
    const char* fault; // QUENLO_FAULT_READ
    int result;
    bool zeros;    // the copy holds zeros instead of the file's bytes
    bool finished; // the preview reached its end (callback made, copy deleted)
};

void PrintTo(const ReadFaultRow& row, std::ostream* os) {
    *os << row.name;
}

class ReadFaults : public RawPreview, public ::testing::WithParamInterface<ReadFaultRow> {};

TEST_P(ReadFaults, RetryZerosOrEnd) {
    const ReadFaultRow& row = GetParam();
    const std::vector<uint8_t> data = FatImageBuilder::PseudoRandomBytes(1000, 9);
    const uint32_t cluster = MakeVolume(data);
    UsePictrel(QUENLO_PICTREL_STUB);
    const std::string seen = dir.Join("seen.bin");
    ScopedVariable copy("PICTREL_STUB_COPY", seen), code("PICTREL_STUB_CODE", "7");
    {
        ScopedVariable fault("QUENLO_FAULT_READ", row.fault);
        EXPECT_EQ(Preview(cluster, 1, 1000), row.result);
    }
    EXPECT_FALSE(engine.m_Sector.m_Dio.IsOpen());
    EXPECT_EQ(Thumbs().size(), row.finished ? 1u : 0u);
    EXPECT_EQ(PathExists(temp), !row.finished);
    if (row.finished) {
        EXPECT_EQ(testsupport::ReadFileBytes(seen), row.zeros ? std::vector<uint8_t>(1000, 0) : data);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadFaults,
                         ::testing::Values(ReadFaultRow{"TooLargeOnce", "23@3", 7, false, true},
                                           ReadFaultRow{"TooLargeTwice", "23@3+", 23, false, false},
                                           ReadFaultRow{"BadSector", "5@3", 7, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Pictrel's answers. --------------------------------------------------------------------------------

TEST_F(RawPreview, NoLibraryStillCallsBack) {
    const uint32_t cluster = MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(nullptr);
    EXPECT_EQ(Preview(cluster, 1, 5000), 0);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].result, 42u) << "ThumbInfo as the earlier preview left it";
    EXPECT_EQ(Thumbs()[0].text1, "earlier");
    EXPECT_FALSE(PathExists(temp));
    EXPECT_EQ(engine.m_pPreviewFunction, nullptr);
}

TEST_F(RawPreview, AnswerZeroLeavesThumbInfo) {
    const uint32_t cluster = MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(QUENLO_PICTREL_STUB);
    ScopedVariable code("PICTREL_STUB_CODE", "0");
    EXPECT_EQ(Preview(cluster, 1, 5000), 0);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].result, 42u);
    EXPECT_EQ(engine.m_pPreviewFunction, nullptr) << "Pictrel is unloaded again, its address forgotten";
}

TEST_F(RawPreview, UnterminatedTextsAreBoundedByTheirFields) {
    const uint32_t cluster = MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(QUENLO_PICTREL_STUB);
    ScopedVariable code("PICTREL_STUB_CODE", "7"), open("PICTREL_STUB_UNTERMINATED", "1");
    EXPECT_EQ(Preview(cluster, 1, 5000), 7);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].first, 0x01020304u);
    EXPECT_EQ(Thumbs()[0].second, 0x05060708u);
    EXPECT_EQ(Thumbs()[0].result, 7u);
    EXPECT_EQ(Thumbs()[0].text1, std::string(75, 'A'));
    EXPECT_EQ(Thumbs()[0].text2, std::string(75, 'A'));
    EXPECT_EQ(Thumbs()[0].text3, std::string(102, 'A'));
}

// 5555 fills ThumbInfo too, and the result is the decoder's: a file that is no raw photo gives LibRaw's
// "unsupported file".
TEST_F(RawPreview, UseTheDecoderAnswerOnANonRawFile) {
    const uint32_t cluster = MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(QUENLO_PICTREL_STUB);
    ScopedVariable code("PICTREL_STUB_CODE", "5555");
    EXPECT_EQ(Preview(cluster, 1, 5000), LIBRAW_FILE_UNSUPPORTED);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].result, 5555u);
    EXPECT_EQ(Thumbs()[0].first, 11u);
    EXPECT_EQ(Thumbs()[0].second, 22u);
    EXPECT_EQ(Thumbs()[0].text1, "stub one");
    EXPECT_EQ(Thumbs()[0].text2, "stub two");
    EXPECT_EQ(Thumbs()[0].text3, "stub three");
    EXPECT_FALSE(PathExists(dir.Join("copy.thumb.jpg")));
}

// ---- LibRaw on the camera raw samples, through our own Pictrel. ----------------------------------------

std::string SampleDir() {
    return std::string(QUENLO_SAMPLES_DIR) + "/raw";
}

// LibRaw's verdict on a file, and its own thumbnail writer's output when it has one.
int LibRawVerdict(const std::string& path, const std::string& writeTo = {}) {
    libraw_data_t* raw = libraw_init(0);
    int code = libraw_open_file(raw, path.c_str());
    if (code == 0) code = libraw_unpack_thumb(raw);
    if (code == 0 && !writeTo.empty()) code = libraw_dcraw_thumb_writer(raw, writeTo.c_str());
    libraw_close(raw);
    return code;
}

class RawSamples : public RawPreview, public ::testing::WithParamInterface<const char*> {};

TEST_P(RawSamples, ThumbnailOrLibRawsError) {
    const std::string sample = SampleDir() + "/" + GetParam();
    if (!PathExists(sample)) QUENLO_SKIP_FOR_MISSING() << "sample " << sample << " is not there";
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(sample);
    const uint32_t cluster = MakeVolume(bytes);
    UsePictrel(QUENLO_PICTREL_LIBRARY);

    const std::string reference = dir.Join("reference.jpg");
    const int verdict = LibRawVerdict(sample, reference);
    const int result = Preview(cluster, 1, uint32_t(bytes.size()));
    EXPECT_EQ(result, verdict);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].result, 5555u);
    EXPECT_EQ(Thumbs()[0].text1, "Pictrel");
    const std::string thumbnail = dir.Join("copy.thumb.jpg");
    if (verdict == 0) {
        ASSERT_TRUE(PathExists(thumbnail));
        const std::vector<uint8_t> made = testsupport::ReadFileBytes(thumbnail);
        EXPECT_EQ(made, testsupport::ReadFileBytes(reference)) << "the bytes LibRaw's own writer makes";
        ASSERT_GE(made.size(), 2u);
        EXPECT_EQ(made[0], 0xFF);
        EXPECT_EQ(made[1], 0xD8);
    } else {
        EXPECT_NE(result, 0);
        EXPECT_FALSE(PathExists(thumbnail));
    }
    EXPECT_FALSE(PathExists(temp));
}

INSTANTIATE_TEST_SUITE_P(Samples, RawSamples,
                         ::testing::Values("FujiFilm.raf", "CanonRaw.cr2", "CanonRaw.crw", "DNG.dng",
                                           "Minolta.mrw", "Nikon.nef", "Sigma.x3f", "nikon-d-1.nef",
                                           "nikon-d-2.nef"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '.' || c == '-') c = '_';
                             return name;
                         });

// With Debian's LibRaw the Fuji sample is the one that carries a thumbnail; the preview must make it.
TEST_F(RawPreview, FujiSampleGivesAJpegThumbnail) {
    const std::string sample = SampleDir() + "/FujiFilm.raf";
    if (!PathExists(sample)) QUENLO_SKIP_FOR_MISSING() << "sample " << sample << " is not there";
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(sample);
    const uint32_t cluster = MakeVolume(bytes);
    UsePictrel(QUENLO_PICTREL_LIBRARY);
    EXPECT_EQ(Preview(cluster, 1, uint32_t(bytes.size())), 0);
    EXPECT_TRUE(PathExists(dir.Join("copy.thumb.jpg")));
}

// The thumbnail's name taken by a link: nothing is followed or replaced, the result is EEXIST.
TEST_F(RawPreview, ThumbnailNameTakenByALink) {
    const std::string sample = SampleDir() + "/FujiFilm.raf";
    if (!PathExists(sample)) QUENLO_SKIP_FOR_MISSING() << "sample " << sample << " is not there";
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(sample);
    const uint32_t cluster = MakeVolume(bytes);
    UsePictrel(QUENLO_PICTREL_LIBRARY);
    const std::string victim = dir.Join("victim.txt");
    const std::vector<uint8_t> precious(100, 'v');
    testsupport::WriteFileBytes(victim, precious);
    ASSERT_EQ(::symlink(victim.c_str(), dir.Join("copy.thumb.jpg").c_str()), 0);
    EXPECT_EQ(Preview(cluster, 1, uint32_t(bytes.size())), EEXIST);
    EXPECT_EQ(testsupport::ReadFileBytes(victim), precious);
}

// ---- Early ends. ---------------------------------------------------------------------------------------

TEST_F(RawPreview, LengthZeroDoesNothing) {
    const uint32_t cluster = MakeVolume(FatImageBuilder::PseudoRandomBytes(1000, 3));
    EXPECT_EQ(Preview(cluster, 1, 0), 0);
    EXPECT_FALSE(PathExists(temp));
    EXPECT_TRUE(Thumbs().empty());
}

TEST_F(RawPreview, SourceThatCannotBeOpened) {
    image = dir.Join("missing.img");
    EXPECT_EQ(Preview(5, 1, 1000), ENOENT);
    EXPECT_TRUE(PathExists(temp)) << "the copy stays where it is";
    EXPECT_TRUE(Thumbs().empty());
}

TEST_F(RawPreview, VolumeThatIsNotFat32) {
    image = dir.Join("zeros.img");
    testsupport::WriteFileBytes(image, std::vector<uint8_t>(1 << 20, 0));
    EXPECT_EQ(Preview(5, 1, 1000), 4);
    EXPECT_FALSE(engine.m_Sector.m_Dio.IsOpen());
    EXPECT_TRUE(Thumbs().empty());
}

TEST_F(RawPreview, ClusterOutsideTheVolume) {
    MakeVolume(FatImageBuilder::PseudoRandomBytes(1000, 3));
    for (uint64_t cluster : {uint64_t(0), uint64_t(1), uint64_t(1) << 40}) {
        EXPECT_EQ(Preview(cluster, 1, 1000), 3) << cluster;
        EXPECT_FALSE(engine.m_Sector.m_Dio.IsOpen());
    }
    EXPECT_TRUE(Thumbs().empty());
}

// ---- Through the bundle. -------------------------------------------------------------------------------

TEST_F(RawPreview, ExportsThroughTheBundle) {
    const std::vector<uint8_t> data = FatImageBuilder::PseudoRandomBytes(3000, 5);
    const uint32_t cluster = MakeVolume(data);
    testsupport::PluginBundle fat32;
    ASSERT_TRUE(fat32.Load("Fat32")) << "cannot load " << fat32.path;
    UsePictrel(nullptr); // the bundle's own seam sees this application folder, without Pictrel
    const InitRawPreviewFn init = fat32.fn.InitRawPreview;
    const RawFilePreviewFn preview = fat32.fn.RawFilePreview;
    ASSERT_TRUE(init && preview);

    testsupport::FakeCore core;
    EXPECT_EQ(init(image.data(), 0, nullptr), 0);
    EXPECT_TRUE(core.FileFoundCalls().empty());
    EXPECT_EQ(init(image.data(), 0, core.FileFound()), 0);
    EXPECT_EQ(core.ProgressPhases(), std::vector<std::string>{"RBS"});

    EXPECT_EQ(preview(MakeULarge(cluster), temp.c_str(), 0, 1, image.data(), "", uint32_t(data.size()), 0,
                      core.Thumb()),
              0);
    EXPECT_EQ(core.ThumbCalls(), 1u);
    EXPECT_FALSE(PathExists(temp));
}

} // namespace
