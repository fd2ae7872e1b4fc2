// Real CAB, AIFF and JAR files made with Debian tools at test time, carved from a sector image: the sized
// length must equal the file's length exactly.
#include "CarvingFixture.h"
#include "Skips.h"
#include "TempDir.h"
#include "ToolRunner.h"
#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using carvingtest::CarvingImage;
using testsupport::FindTool;
using testsupport::RunTool;
using testsupport::TempDir;

using Checker = uint32_t (*)(carving::CarvingState&, _ULARGE_INTEGER);

// Deterministic filler that compresses poorly.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    return out;
}

// Carves `file` from sector 5 of an image and returns the checker's length.
uint32_t Carve(const std::vector<uint8_t>& file, Checker checker) {
    CarvingImage image(512, 8 + file.size() / 512 + 8);
    image.PlaceFile(5, file);
    return checker(image.State(), MakeULarge(5));
}

void RunOk(const std::vector<std::string>& argv, const TempDir& dir) {
    auto result = RunTool(argv, testsupport::EnvironmentWith({"TMPDIR=" + dir.Path()}));
    ASSERT_EQ(0, result.exitCode) << testsupport::CommandLine(argv) << "\n" << result.err;
}

TEST(RealFilesTest, CabinetMadeByGcab) {
    if (FindTool("gcab").empty()) QUENLO_SKIP_FOR_MISSING() << "gcab is not installed";
    TempDir dir;
    dir.WriteFile("a.txt", carvingtest::Bytes("hello, cabinet\n"));
    dir.WriteFile("b.bin", Noise(3000, 7));
    const std::string cab = dir.Join("t.cab");
    ASSERT_NO_FATAL_FAILURE(RunOk({"gcab", "-c", cab, dir.Join("a.txt"), dir.Join("b.bin")}, dir));
    std::vector<uint8_t> file = testsupport::ReadFileBytes(cab);
    EXPECT_EQ(file.size(), Carve(file, carving::Check_Cab));
}

TEST(RealFilesTest, AiffMadeBySox) {
    if (FindTool("sox").empty()) QUENLO_SKIP_FOR_MISSING() << "sox is not installed";
    struct Case {
        const char* bits;
        Checker checker;
        uint8_t sampleSize; // at byte 27, where the recognition tells AIF (8) from AIFF (16)
    };
    const Case cases[] = {{"8", carving::Check_Aif, 8}, {"16", carving::Check_Aiff, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        TempDir dir;
        const std::string out = dir.Join("t.aiff");
        // Without a comment the COMM chunk comes first, so its sample size lies at byte 26.
        ASSERT_NO_FATAL_FAILURE(RunOk({"sox", "-n", "--comment", "", "-b", c.bits, "-r", "8000", "-c", "1",
                                       out, "synth", "0.3", "sine", "440"},
                                      dir));
        std::vector<uint8_t> file = testsupport::ReadFileBytes(out);
        ASSERT_GT(file.size(), 28u);
        EXPECT_EQ(0, file[26]);
        EXPECT_EQ(c.sampleSize, file[27]);
        EXPECT_EQ(file.size(), Carve(file, c.checker));
    }
}

TEST(RealFilesTest, JarMadeByZipWithTheManifestFirst) {
    if (FindTool("zip").empty()) QUENLO_SKIP_FOR_MISSING() << "zip is not installed";
    TempDir dir;
    dir.WriteFile("META-INF/MANIFEST.MF", carvingtest::Bytes("Manifest-Version: 1.0\r\n\r\n"));
    dir.WriteFile("a.txt", carvingtest::Bytes("hello, archive\n"));
    dir.WriteFile("b.bin", Noise(5000, 11));
    const std::string jar = dir.Join("t.jar");
    auto result = RunTool(
        {"sh", "-c", "cd \"$0\" && zip -q -X \"$1\" META-INF/MANIFEST.MF a.txt b.bin", dir.Path(), jar},
        testsupport::EnvironmentWith({}));
    ASSERT_EQ(0, result.exitCode) << result.err;
    std::vector<uint8_t> file = testsupport::ReadFileBytes(jar);
    ASSERT_GT(file.size(), 34u);
    EXPECT_EQ("META", std::string(file.begin() + 30, file.begin() + 34)); // what the recognition looks for
    EXPECT_EQ(file.size(), Carve(file, carving::Check_Jar));
}

} // namespace
