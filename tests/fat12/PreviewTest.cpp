// The raw-photo preview on FAT12 volumes made by mtools: the temporary copy holds exactly the length asked
// for (around one 2048-sector chunk) and stays for its caller, the result is 0 once the copy is made
// whatever Pictrel or LibRaw answered, LibRaw's thumbnail of the Fuji sample lies beside the copy, and the
// early ends (no callback) keep their codes.
#include "FAT12FileSystem.h"

#include "FatImageBuilder.h"
#include "FileSizeLimit.h"
#include "PluginApi.h"
#include "PluginHarness.h"
#include "RawPreviewFixture.h"
#include "ScopedEnv.h"
#include "Skips.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using testsupport::FatImageBuilder;
using testsupport::FatType;

namespace {

using ScopedVariable = testsupport::ScopedEnv;

using testsupport::PathExists;

class Fat12Preview : public testsupport::RawPreviewFixture<CFAT12FileSystem> {
protected:
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
        RawPreviewFixture::SetUp();
    }

    // A 4 MiB FAT12 volume whose first file, at cluster 2, holds `data`.
    void MakeVolume(const std::vector<uint8_t>& data, FatType type = FatType::Fat12) {
        FatImageBuilder b(type, type == FatType::Fat12 ? 4 : 16);
        b.AddFile("/PHOTO.RAF", data);
        image = b.Build();
        builder.emplace(std::move(b));
    }

    std::optional<FatImageBuilder> builder;
};

std::string Sample(const char* name) {
    return std::string(QUENLO_SAMPLES_DIR) + "/raw/" + name;
}

// ---- The copy. -----------------------------------------------------------------------------------------

struct LengthRow {
    const char* name;
    uint32_t length;
};

void PrintTo(const LengthRow& row, std::ostream* os) {
    *os << row.name;
}

class CopyLengths : public Fat12Preview, public ::testing::WithParamInterface<LengthRow> {};

// The file is longer than the length asked for, so a copy of whole sectors or chunks would show.
TEST_P(CopyLengths, CopyHoldsExactlyTheLengthAndStays) {
    const uint32_t length = GetParam().length;
    const std::vector<uint8_t> data = FatImageBuilder::PseudoRandomBytes(uint64_t(length) + 1500, length);
    MakeVolume(data);
    UsePictrel(QUENLO_PICTREL_STUB);
    ScopedVariable code("PICTREL_STUB_CODE", "7");
    EXPECT_EQ(Preview(2, 1, length), 0) << "0 whatever Pictrel answered";
    EXPECT_EQ(testsupport::ReadFileBytes(temp), std::vector<uint8_t>(data.begin(), data.begin() + length));
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].address, &ThumbInfo);
    EXPECT_EQ(Thumbs()[0].result, 7u);
    EXPECT_FALSE(engine.m_Sector.m_Dio.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Lengths, CopyLengths,
                         ::testing::Values(LengthRow{"OneByte", 1}, LengthRow{"OneFullChunk", 2048 * 512},
                                           LengthRow{"ChunkAndAShortSector", 2049 * 512 - 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fat12Preview, StartAsASectorWithoutTheFlag) {
    MakeVolume(FatImageBuilder::PseudoRandomBytes(100000, 1));
    UsePictrel(nullptr);
    EXPECT_EQ(Preview(100, 0, 5000), 0);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    EXPECT_EQ(testsupport::ReadFileBytes(temp),
              std::vector<uint8_t>(bytes.begin() + 100 * 512, bytes.begin() + 100 * 512 + 5000));
}

// ---- Pictrel and LibRaw. -------------------------------------------------------------------------------

TEST_F(Fat12Preview, FujiSampleCopyAndJpegThumbnailBesideIt) {
    const std::string sample = Sample("FujiFilm.raf");
    if (!PathExists(sample)) QUENLO_SKIP_FOR_MISSING() << "sample " << sample << " is not there";
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(sample);
    MakeVolume(bytes);
    UsePictrel(QUENLO_PICTREL_STUB); // answers 5555: the decoder makes the picture
    EXPECT_EQ(Preview(2, 1, uint32_t(bytes.size())), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(temp), bytes);
    const std::vector<uint8_t> thumbnail = testsupport::ReadFileBytes(dir.Join("copy.thumb.jpg"));
    ASSERT_GE(thumbnail.size(), 2u);
    EXPECT_EQ(thumbnail[0], 0xFF);
    EXPECT_EQ(thumbnail[1], 0xD8);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].result, 5555u);
}

// LibRaw failing on a file that is no raw photo is not the preview's result either.
TEST_F(Fat12Preview, DecoderFailureStillAnswersZero) {
    MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(QUENLO_PICTREL_STUB);
    EXPECT_EQ(Preview(2, 1, 5000), 0);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].result, 5555u);
    EXPECT_FALSE(PathExists(dir.Join("copy.thumb.jpg")));
}

TEST_F(Fat12Preview, AnswerWithUnterminatedTextsIsCopiedBounded) {
    MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(QUENLO_PICTREL_STUB);
    ScopedVariable code("PICTREL_STUB_CODE", "7"), open("PICTREL_STUB_UNTERMINATED", "1");
    EXPECT_EQ(Preview(2, 1, 5000), 0);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].first, 0x01020304u);
    EXPECT_EQ(Thumbs()[0].second, 0x05060708u);
    EXPECT_EQ(Thumbs()[0].result, 7u);
    EXPECT_EQ(Thumbs()[0].text1, std::string(75, 'A'));
    EXPECT_EQ(Thumbs()[0].text2, std::string(75, 'A'));
}

TEST_F(Fat12Preview, NoLibraryCallsBackWithThePreviousAnswer) {
    MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(nullptr);
    EXPECT_EQ(Preview(2, 1, 5000), 0);
    ASSERT_EQ(Thumbs().size(), 1u);
    EXPECT_EQ(Thumbs()[0].result, 42u);
    EXPECT_EQ(Thumbs()[0].text1, "earlier");
    EXPECT_TRUE(PathExists(temp));
}

// ---- Early ends: no callback. --------------------------------------------------------------------------

TEST_F(Fat12Preview, Fat16VolumeIsRefusedWithTheCopyLeftEmpty) {
    MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3), FatType::Fat16);
    UsePictrel(QUENLO_PICTREL_STUB);
    EXPECT_EQ(Preview(2, 1, 5000), 4);
    EXPECT_TRUE(Thumbs().empty());
    ASSERT_TRUE(PathExists(temp));
    EXPECT_TRUE(testsupport::ReadFileBytes(temp).empty());
}

struct EarlyEndRow {
    const char* name;
    uint64_t start;
    uint32_t length;
    const char* fault; // QUENLO_FAULT_READ, or null
    bool uncreatableCopy;
    int result;
};

void PrintTo(const EarlyEndRow& row, std::ostream* os) {
    *os << row.name;
}

class EarlyEnds : public Fat12Preview, public ::testing::WithParamInterface<EarlyEndRow> {};

TEST_P(EarlyEnds, CodeWithoutCallback) {
    const EarlyEndRow& row = GetParam();
    MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(QUENLO_PICTREL_STUB);
    if (row.uncreatableCopy) temp = dir.Join("no such folder/copy.raf");
    std::optional<ScopedVariable> fault;
    if (row.fault) fault.emplace("QUENLO_FAULT_READ", row.fault);
    EXPECT_EQ(Preview(row.start, 1, row.length), row.result);
    fault.reset();
    EXPECT_TRUE(Thumbs().empty());
    EXPECT_FALSE(engine.m_Sector.m_Dio.IsOpen());
    EXPECT_EQ(testsupport::DescriptorsOpenOn(image), 0u) << "the preview's own source is closed";
    if (row.length == 0) {
        EXPECT_FALSE(PathExists(temp)) << "nothing is created";
    }
}

// Read 1 is the boot sector, read 2 the FAT sector of the file's clusters, read 3 the first chunk.
INSTANTIATE_TEST_SUITE_P(Rows, EarlyEnds,
                         ::testing::Values(EarlyEndRow{"LengthZero", 2, 0, nullptr, false, 0},
                                           EarlyEndRow{"CopyCannotBeCreated", 2, 5000, nullptr, true, 101},
                                           EarlyEndRow{"ClusterOne", 1, 5000, nullptr, false, 3},
                                           EarlyEndRow{"ClusterPastTheVolume", 1u << 20, 5000, nullptr, false,
                                                       3},
                                           EarlyEndRow{"TooLargeTwice", 2, 5000, "23@3+", false, 23}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy that cannot be written: 7, no callback; what was written stays for the caller.
TEST_F(Fat12Preview, CopyThatCannotBeWritten) {
    MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(QUENLO_PICTREL_STUB);
    {
        const testsupport::FileSizeLimit limit(1000);
        EXPECT_EQ(Preview(2, 1, 5000), 7);
    }
    EXPECT_TRUE(Thumbs().empty());
    EXPECT_TRUE(PathExists(temp));
    EXPECT_LE(testsupport::ReadFileBytes(temp).size(), 1000u);
    EXPECT_EQ(testsupport::DescriptorsOpenOn(image), 0u) << "the preview's own source is closed";
}

// A chunk whose read fails otherwise contributes zeros, never stale bytes, and the preview goes on.
TEST_F(Fat12Preview, BadSectorGivesZeros) {
    MakeVolume(FatImageBuilder::PseudoRandomBytes(5000, 3));
    UsePictrel(nullptr);
    {
        ScopedVariable fault("QUENLO_FAULT_READ", "5@3");
        EXPECT_EQ(Preview(2, 1, 5000), 0);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(temp), std::vector<uint8_t>(5000, 0));
    EXPECT_EQ(Thumbs().size(), 1u);
}

} // namespace
