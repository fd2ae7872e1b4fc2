// The QuickTime movie sizer at 512- and 4096-byte sectors: crafted atom chains (the 64-bit size form, the
// 2^30 limit, malformed sizes) and whole movies written by a small muxer script, sized exactly.
#include "CarvingFixture.h"
#include "RawFixtures.h"
#include "Skips.h"
#include "TempDir.h"
#include "ToolRunner.h"
#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using carvingtest::CarvingImage;
using carvingtest::RecordedCalls;
using rawfix::AppendAtom;

// Sector number where each movie begins: byte 1,024 of the image with 512-byte sectors, byte 8,192
// with 4,096-byte ones.
constexpr uint64_t kStart = 2;
// 2^30 bytes, the largest length the sizer reports; a chain that goes beyond it gives 0.
constexpr uint32_t kLimit = 0x40000000;

class MovieTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // Sector size of the current run; image sizes are computed from it so that the same byte
    // layouts fit both sizes.
    uint32_t B() const { return GetParam(); }
};

// Joins atoms in the given order without gaps. A size counts the atom's 8-byte header too, so the
// expected length of a well-formed chain is the plain sum of its sizes.
std::vector<uint8_t> Chain(std::initializer_list<std::pair<const char*, uint32_t>> atoms) {
    std::vector<uint8_t> out;
    for (const auto& [name, size] : atoms)
        AppendAtom(out, name, size);
    return out;
}

TEST_P(MovieTest, AtomChainGivesTheLength) {
    std::vector<uint8_t> large; // "mdat" in the 64-bit form: size 1, name, 64-bit size 5,016
    rawfix::Bytes b(false);
    b.PutBE32(0, 1);
    b.PutText(4, "mdat");
    // High half of the 64-bit size, then the low half: 16 header bytes and 5,000 of data.
    b.PutBE32(8, 0);
    b.PutBE32(12, 5016);
    b.Resize(5016);
    large = b.Take();
    std::vector<uint8_t> largeThenMoov = large;
    AppendAtom(largeThenMoov, "moov", 100);
    std::vector<uint8_t> tinyLarge = large;
    // The low bytes of 5,016 (0x1398) sit at 14 and 15; replacing them makes the size 12.
    tinyLarge[14] = 0, tinyLarge[15] = 12; // a 64-bit size below its own 16-byte header

    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t want;
    };
    // The walk adds sizes until it meets a name it does not know or a size it cannot use, and the
    // length is the sum up to there. So 100 + 5,000 gives 5,100 with "junk" left out, and the
    // eight atoms 20 + 8 + 16 + 16 + 20 + 40 + 80 + 120 give 320. A bad size in a later atom keeps
    // what came before, 24 in these rows, while the bad 64-bit size in the first atom leaves
    // nothing to report.
    const Row rows[] = {
        {"moov 100 and mdat 5000, then an unknown atom", Chain({{"moov", 100}, {"mdat", 5000}, {"junk", 64}}),
         5100},
        {"the first atom's name is not tested", Chain({{"ftyp", 24}, {"mdat", 1000}, {"uuid", 64}}), 1024},
        {"every known name continues the chain",
         Chain({{"ftyp", 20},
                {"wide", 8},
                {"free", 16},
                {"skip", 16},
                {"pnot", 20},
                {"PICT", 40},
                {"mdat", 80},
                {"moov", 120}}),
         320},
        {"a known atom of size 0 ends the chain before it", Chain({{"ftyp", 24}, {"mdat", 0}}), 24},
        {"zeros after the last atom", Chain({{"ftyp", 24}, {"mdat", 1000}}), 1024},
        {"64-bit size", largeThenMoov, 5116},
        {"64-bit size below its header", tinyLarge, 0},
        {"a size below the atom header ends the chain", Chain({{"ftyp", 24}, {"free", 4}}), 24},
        {"names are case-sensitive", Chain({{"ftyp", 24}, {"MDAT", 100}}), 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Start sector, file size rounded up to sectors, and four spare sectors so that the walk
        // can read past the last atom. A file of 5,164 bytes at 512 per sector needs 11, which
        // makes 17 in all.
        CarvingImage image(B(), kStart + (row.file.size() + B() - 1) / B() + 4);
        image.PlaceFile(kStart, row.file);
        EXPECT_EQ(row.want, carving::Check_Mov(image.State(), MakeULarge(kStart)));
        // Fatal because the next line takes element 0. The count is one on every row, so calls do
        // not pile up from one image to the next.
        ASSERT_EQ(1u, RecordedCalls().size());
        EXPECT_EQ(21u, RecordedCalls()[0].fourth);
    }
}

TEST_P(MovieTest, TotalsAtAndPastTwoToThe30) {
    struct Row {
        const char* name;
        uint32_t first;   // size of a first "mdat"
        const char* next; // the atom after a "free" of 8 bytes at `first`
        uint32_t want;
    };
    // In the first two rows "mdat" and "free" add up to exactly 2^30. An unknown name there ends
    // the chain and the total stands; another "free" would make it 2^30 + 8, and the whole result
    // becomes 0 instead of the part that fitted. In the last row, adding just 16 to the size in 32
    // bits would come back to 0.
    const Row rows[] = {
        {"2^30 reached, the chain ending there", kLimit - 8, "junk", kLimit},
        {"2^30 reached, the chain going on", kLimit - 8, "free", 0},
        {"a first atom past 2^30", kLimit + 1, "junk", 0},
        {"a first atom that would wrap 32 bits", 0xFFFFFFF0u, "junk", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Capped so that the last row does not ask for an image of nearly 4 GiB. The 64 bytes
        // added below leave room for the two 8-byte atoms behind the first.
        const uint64_t far = std::min<uint64_t>(row.first, kLimit);
        CarvingImage image(B(), kStart + (far + 64) / B() + 2);
        // Placed as a tiny atom whose size field alone is then overwritten, so the name stays and
        // no gigabyte of data has to be built in memory.
        image.PlaceFile(kStart, Chain({{"mdat", 8}}));
        rawfix::Bytes head(false);
        head.PutBE32(0, row.first);
        image.Place(kStart, 0, head.Data());
        // The rows with a first atom past the limit have no following atoms, as their position
        // would lie beyond the end of the image.
        if (row.first <= kLimit) {
            std::vector<uint8_t> next = Chain({{"free", 8}, {row.next, 8}});
            image.Place(kStart, row.first, next);
        }
        EXPECT_EQ(row.want, carving::Check_Mov(image.State(), MakeULarge(kStart)));
    }
}

// Movies from a muxer script (one second of frames; the usual and the "fast start" atom orders), alone and
// followed by other data: the carved length is the file's.
TEST_P(MovieTest, MuxedMoviesAreSizedExactly) {
    if (testsupport::FindTool("python3").empty()) QUENLO_SKIP_FOR_MISSING() << "python3 is not installed";
    const std::string script = std::string(QUENLO_SOURCE_DIR) + "/tests/carving/make_movie.py";
    testsupport::TempDir dir("quenlo-movie-");
    for (const char* kind : {"mov", "mp4", "mp4-faststart", "mov-large-mdat"}) {
        SCOPED_TRACE(kind);
        const std::string out = dir.Join(std::string(kind) + ".bin");
        auto result = testsupport::RunTool({"python3", script, kind, out}, testsupport::EnvironmentWith({}));
        // Without the tool's output there is nothing to size, so the test stops here and shows
        // what the tool wrote to its error stream.
        ASSERT_EQ(0, result.exitCode) << result.err;
        const std::vector<uint8_t> file = testsupport::ReadFileBytes(out);
        for (bool trailer : {false, true}) {
            SCOPED_TRACE(trailer ? "followed by a JPEG" : "followed by zeros");
            CarvingImage image(B(), kStart + (file.size() + 4096) / B() + 4);
            image.PlaceFile(kStart, file);
            // Starts at the byte directly behind the movie, so the walk takes the JPEG's first
            // eight bytes for an atom header. They hold no known name, which ends the chain at the
            // file's true length.
            if (trailer) image.Place(kStart, file.size(), rawfix::CraftJpeg(600));
            EXPECT_EQ(file.size(), carving::Check_Mov(image.State(), MakeULarge(kStart)));
        }
    }
}

TEST_P(MovieTest, FfmpegMoviesAreSizedExactly) {
    if (testsupport::FindTool("ffmpeg").empty()) QUENLO_SKIP_FOR_MISSING() << "ffmpeg is not installed";
    testsupport::TempDir dir("quenlo-ffmpeg-");
    for (const char* name : {"clip.mov", "clip.mp4"}) {
        SCOPED_TRACE(name);
        // ffmpeg picks the container format from the file name's extension, so the two names are
        // what make the two runs differ.
        const std::string out = dir.Join(name);
        auto result = testsupport::RunTool(
            {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc", "-t", "1", out},
            testsupport::EnvironmentWith({}));
        ASSERT_EQ(0, result.exitCode) << result.err;
        const std::vector<uint8_t> file = testsupport::ReadFileBytes(out);
        CarvingImage image(B(), kStart + (file.size() + B() - 1) / B() + 4);
        image.PlaceFile(kStart, file);
        EXPECT_EQ(file.size(), carving::Check_Mov(image.State(), MakeULarge(kStart)));
    }
}

// Runs each TEST_P once per sector size. The lambda supplies the suffix of the test names, B512
// and B4096; suffixes must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(SectorSizes, MovieTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
