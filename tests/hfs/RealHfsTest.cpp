// A real classic HFS volume: hformat, files copied in with hcopy -r, some removed with hdel. The deep scan
// through the HFS bundle (with the shipped known headers) carves each removed file at its block's first
// sector under its type's extension, the core's save gives it back byte for byte, and the files still in
// use are left alone.
#include "HfsBundle.h"

#include "Sha256.h"
#include "Skips.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

struct Sample {
    std::string name;     // file name in the sample folder and on the volume
    std::string typeText; // the carved name's text after "N."
    bool removed;
    std::vector<uint8_t> bytes;
    uint64_t sector = 0; // where its first sector lies on the volume
};

class RealHfs : public hfstest::HfsBundleTest {
protected:
    // Runs a sample tool; false (and the tool named in `missing`) when it is not installed.
    bool Make(const std::vector<std::string>& argv) {
        if (testsupport::FindTool(argv[0]).empty()) {
            missing += argv[0] + " ";
            return false;
        }
        const testsupport::ToolResult r = testsupport::RunTool(argv, testsupport::EnvironmentWith({}));
        EXPECT_EQ(0, r.exitCode) << testsupport::CommandLine(argv) << ": " << r.err;
        return r.exitCode == 0;
    }
    testsupport::ToolResult Hfs(const std::vector<std::string>& argv) {
        return testsupport::HfsImageBuilder::HfsTool(argv, dir.Path());
    }

    std::string missing;
};

// The sector numbers at which `bytes` (its first 512 bytes) begins a sector of `image`.
std::vector<uint64_t> SectorsStartingWith(const std::vector<uint8_t>& image,
                                          const std::vector<uint8_t>& bytes) {
    std::vector<uint64_t> at;
    for (size_t off = 0; off + 512 <= image.size(); off += 512)
        if (std::memcmp(image.data() + off, bytes.data(), 512) == 0) at.push_back(off / 512);
    return at;
}

TEST_F(RealHfs, RemovedFilesAreCarvedAtTheirBlocksAndSavedByteForByte) {
    for (const char* tool : {"hformat", "hmount", "hcopy", "hdel", "humount"})
        if (testsupport::FindTool(tool).empty()) missing += std::string(tool) + " ";
    if (!missing.empty()) QUENLO_SKIP_FOR_MISSING() << "missing " << missing;

    const std::string in = dir.Join("samples");
    std::filesystem::create_directories(in);
    auto path = [&](const std::string& name) { return in + "/" + name; };
    testsupport::WriteFileBytes(path("notes.txt"), std::vector<uint8_t>(3000, 'n'));
    const std::string pdfProgram = "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Carved from HFS) "
                                   "show showpage";
    const bool made =
        Make({"convert", "-seed", "3", "-size", "160x90", "plasma:fractal", path("p.png")}) &&
        Make({"convert", "-seed", "4", "-size", "150x80", "plasma:fractal", path("live.png")}) &&
        Make({"convert", path("p.png"), "-quality", "85", path("p.jpg")}) &&
        Make({"convert", path("live.png"), "-quality", "80", path("live.jpg")}) &&
        Make({"zip", "-q", "-X", "-0", "-j", path("z.zip"), path("notes.txt")}) &&
        Make(
            {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", path("d.pdf"), "-c", pdfProgram});
    if (!made) QUENLO_SKIP_FOR_MISSING() << "missing " << missing;

    std::vector<Sample> samples = {
        {"p.png", "PNG", true, {}}, {"p.jpg", "JPEG", true, {}},    {"z.zip", "ZIP", true, {}},
        {"d.pdf", "PDF", true, {}}, {"live.png", "PNG", false, {}}, {"live.jpg", "JPEG", false, {}},
    };
    const std::string image = dir.Join("card.hfs");
    const testsupport::ToolResult format = testsupport::HfsImageBuilder::FormatHfs(image, 8 << 20, "Card");
    ASSERT_EQ(0, format.exitCode) << format.err;
    for (Sample& s : samples) {
        s.bytes = testsupport::ReadFileBytes(path(s.name));
        ASSERT_GE(s.bytes.size(), 512u) << s.name;
        const testsupport::ToolResult copy = Hfs({"hcopy", "-r", path(s.name), ":" + s.name});
        ASSERT_EQ(0, copy.exitCode) << copy.err;
    }
    for (const Sample& s : samples) {
        if (s.removed) {
            ASSERT_EQ(0, Hfs({"hdel", ":" + s.name}).exitCode) << s.name;
        }
    }
    ASSERT_EQ(0, Hfs({"humount"}).exitCode);

    const std::vector<uint8_t> volume = testsupport::ReadFileBytes(image);
    for (Sample& s : samples) {
        const std::vector<uint64_t> at = SectorsStartingWith(volume, s.bytes);
        ASSERT_EQ(1u, at.size()) << s.name << " lies once on the volume";
        s.sector = at[0];
    }

    app.reset(); // the shipped known headers of the build's application folder
    ASSERT_EQ(0, Scan(image)) << core.Dump();
    std::map<uint64_t, hfstest::Carved> byStart;
    for (const hfstest::Carved& c : CarvedFiles()) {
        std::printf("carved %-8s at %6llu, %u bytes\n", c.name.c_str(), (unsigned long long)c.start, c.size);
        byStart.emplace(c.start, c);
    }
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        const auto it = byStart.find(s.sector);
        if (!s.removed) {
            EXPECT_EQ(byStart.end(), it) << "a file in used blocks is not carved";
            const uint64_t last = s.sector + (s.bytes.size() - 1) / 512;
            for (const auto& [start, c] : byStart)
                EXPECT_FALSE(start >= s.sector && start <= last) << c << " lies inside a file in use";
            continue;
        }
        ASSERT_NE(byStart.end(), it) << s.typeText << " not carved";
        const hfstest::Carved& c = it->second;
        EXPECT_TRUE(c.name.ends_with("." + s.typeText)) << c;
        EXPECT_EQ(s.bytes.size(), c.size) << c;
        const std::string out = dir.Join("saved-" + c.name);
        ASSERT_EQ(0, Save(image, c.start, c.size, out));
        EXPECT_EQ(testsupport::Sha256Hex(s.bytes), testsupport::Sha256HexOfFile(out));
    }
}

} // namespace
