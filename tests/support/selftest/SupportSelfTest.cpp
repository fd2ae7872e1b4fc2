// Self-tests of the tool-driven image builder, the temporary directory and SHA-256: images made with
// mkfs.fat and mtools pass fsck.fat, hold the bytes that were added, and mark deleted entries with 0xE5.
#include "FatDirEntry.h"
#include "FatImageBuilder.h"
#include "MiniFatReader.h"
#include "Sha256.h"
#include "Skips.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testsupport;

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

struct DigestCase {
    std::string name;
    std::string message;
    std::string digest;
};

class Sha256Vectors : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Vectors, MatchesTheKnownDigest) {
    const DigestCase& c = GetParam();
    EXPECT_EQ(Sha256Hex(Bytes(c.message)), c.digest);
    // The same message fed in uneven pieces across block boundaries.
    Sha256 pieces;
    auto bytes = Bytes(c.message);
    // The steps run 1, 4, 13, 40, 24, 73 and so on: the + 1 keeps them above zero, so the loop
    // ends, and some exceed the 64-byte block. `at` advances by the old step before the next one
    // is computed. An empty message makes no Update call at all, which tests Finish on a fresh
    // object.
    for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 97 + 1)
        pieces.Update(std::span<const uint8_t>(bytes).subspan(at, std::min(step, bytes.size() - at)));
    EXPECT_EQ(ToHex(pieces.Finish()), c.digest);
}

// "TwoBlocks" is 56 bytes long: with the padding byte and the 8-byte length it needs 65, one more
// than a block, so the padding spills into a second one.
INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"MillionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return info.param.name; });

TEST(TempDir, HoldsWrittenFilesAndIsRemovedWithThem) {
    // Declared outside the inner scope so that the path is still known after the TempDir is
    // destroyed.
    std::string root;
    std::vector<uint8_t> bytes = FatImageBuilder::PseudoRandomBytes(100000, 7);
    {
        TempDir dir;
        root = dir.Path();
        // The test does not create a/b itself, so WriteFile has to make the parent folders.
        std::string file = dir.WriteFile("a/b/data.bin", bytes);
        EXPECT_EQ(ReadFileBytes(file), bytes);
        EXPECT_EQ(Sha256HexOfFile(file), Sha256Hex(bytes));
        // Without this check the final one would also pass if the directory had not existed in the
        // first place.
        ASSERT_TRUE(std::filesystem::is_directory(root));
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

class FatImageBuilderTest : public testing::TestWithParam<FatType> {
protected:
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing tools: " << FatImageBuilder::MissingTools();
    }

    // Sizes that give each type a valid cluster count with mkfs.fat.
    static FatImageBuilder Make(FatType type) {
        // The Fat32 case breaks out to the return below the switch, so the function returns a
        // builder on each path.
        switch (type) {
        case FatType::Fat12:
            return FatImageBuilder(FatType::Fat12, 2);
        case FatType::Fat16:
            return FatImageBuilder(FatType::Fat16, 16);
        case FatType::Fat32:
            break;
        }
        return FatImageBuilder(FatType::Fat32, 40, 1);
    }
};

TEST_P(FatImageBuilderTest, ImagePassesFsckAndHoldsTheAddedBytes) {
    FatImageBuilder b = Make(GetParam());
    b.AddFolder("/DOCS");
    b.AddFolder("/DOCS/Holiday pictures");
    b.AddFile("/DOCS/Holiday pictures/Beach at sunset.jpg", 70000);
    b.AddFile("/README.TXT", Bytes("hello\n"));
    // An empty file needs no data cluster, a case of its own for both fsck.fat and the extraction
    // below.
    b.AddFile("/empty.dat", 0);
    b.AddFile("/TEMP.BIN", 5000);
    b.AddFile("/Überraschung.txt", Bytes("surprise"));
    b.Delete("/TEMP.BIN");
    b.AddFile("/after delete.bin", 9000); // lands partly in the clusters TEMP.BIN freed
    b.SetAttributes("/README.TXT", "+h +r");
    std::string image = b.Build();

    ToolResult fsck = FatImageBuilder::CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
    for (const auto& [path, bytes] : b.AddedFiles()) {
        // Deleted files stay in AddedFiles() but can no longer be extracted by path, so they are
        // left out of the comparison.
        if (b.DeletedFiles().count(path)) continue;
        EXPECT_EQ(Sha256Hex(FatImageBuilder::ExtractFile(image, path)), Sha256Hex(bytes)) << path;
    }
    EXPECT_EQ(b.DeletedFiles(), std::set<std::string>{"/TEMP.BIN"});
    // A deleted file's bytes stay available for comparison with what a recovery writes.
    EXPECT_EQ(b.OriginalBytes("/TEMP.BIN").size(), 5000u);
    // An unknown path must throw; an empty result could be mistaken for an empty file.
    EXPECT_THROW(b.OriginalBytes("/never added"), std::out_of_range);
}

TEST_P(FatImageBuilderTest, DeletedEntriesAndTheirLongNameSlotsStartWithE5) {
    FatImageBuilder b = Make(GetParam());
    b.AddFolder("/DOCS");
    b.AddFile("/DOCS/REPORT.TXT", 3000);
    b.AddFile("/DOCS/Minutes of the meeting.txt", 2000);

    // Before deletion: the slots carry the checksum of the short entry that follows them.
    auto live = selftest::MiniFatReader(ReadFileBytes(b.Build()), GetParam()).Folder({"DOCS       "});
    bool sawLongName = false;
    for (size_t i = 0; i < live.size(); ++i) {
        // Keeps just the short entries that have a long-name slot before them. i == 0 is tested
        // ahead of live[i - 1], which would otherwise index before the start. REPORT.TXT must get
        // no slot, as the name check below expects the other file each time.
        if (live[i][0] == 0 || live[i][11] == kAttrLongName || i == 0 || live[i - 1][11] != kAttrLongName)
            continue;
        ShortNameBytes shortName;
        std::copy(live[i].begin(), live[i].begin() + 11, shortName.begin());
        // Byte 13 of a slot is the checksum over the 11 bytes of the short name, which ties the
        // slot to its entry.
        EXPECT_EQ(live[i - 1][13], ShortNameChecksum(shortName));
        EXPECT_EQ(selftest::MiniFatReader::LongNameBefore(live, i), "Minutes of the meeting.txt");
        sawLongName = true;
    }
    // The expectations in the loop prove nothing if no entry reaches them, hence the flag.
    EXPECT_TRUE(sawLongName);

    b.Delete("/DOCS/REPORT.TXT");
    b.Delete("/DOCS/Minutes of the meeting.txt");
    auto entries = selftest::MiniFatReader(ReadFileBytes(b.Build()), GetParam()).Folder({"DOCS       "});
    bool sawShort = false, sawLong = false;
    // A first byte of 0 marks the end of the used entries, so the scan can stop there.
    for (size_t i = 0; i < entries.size() && entries[i][0] != 0; ++i) {
        if (entries[i][11] == kAttrLongName) {
            // Both files in the folder are deleted by now, so no live slot may remain.
            EXPECT_EQ(entries[i][0], kDeletedMarker) << "slot " << i;
            continue;
        }
        // Deletion overwrites the first character of the short name with 0xE5, so the other ten
        // are compared: "REPORT  TXT" without its R.
        if (std::string(entries[i].begin() + 1, entries[i].begin() + 11) == "EPORT  TXT") {
            EXPECT_EQ(entries[i][0], kDeletedMarker);
            sawShort = true;
        }
        // Still works after deletion because LongNameBefore goes by the attribute byte, which the
        // marker leaves alone.
        if (selftest::MiniFatReader::LongNameBefore(entries, i) == "Minutes of the meeting.txt") {
            EXPECT_EQ(entries[i][0], kDeletedMarker);
            sawLong = true;
        }
    }
    EXPECT_TRUE(sawShort);
    EXPECT_TRUE(sawLong);
    EXPECT_EQ(b.DeletedFiles().size(), 2u);
}

TEST_P(FatImageBuilderTest, DeleteTreeMarksTheFolderAndEverythingUnderIt) {
    FatImageBuilder b = Make(GetParam());
    b.AddFolder("/OLD");
    b.AddFolder("/OLD/INNER");
    b.AddFile("/OLD/INNER/A.BIN", 1000);
    b.AddFile("/OLD/B.BIN", 1000);
    b.AddFile("/KEEP.BIN", 1000);
    b.DeleteTree("/OLD");
    std::string image = b.Build();

    EXPECT_EQ(FatImageBuilder::CheckImage(image).exitCode, 0);
    // Just files are listed: /OLD and /OLD/INNER are deleted too but do not appear, so the
    // folder's own entry is checked in the raw root below.
    EXPECT_EQ(b.DeletedFiles(), (std::set<std::string>{"/OLD/B.BIN", "/OLD/INNER/A.BIN"}));
    // An empty path gives the root folder's entries.
    auto root = selftest::MiniFatReader(ReadFileBytes(image), GetParam()).Folder({});
    bool sawFolder = false;
    for (const auto& e : root)
        if (e[0] == kDeletedMarker && std::string(e.begin() + 1, e.begin() + 11) == "LD        ")
            sawFolder = (e[11] & kAttrDirectory) != 0;
    EXPECT_TRUE(sawFolder);
}

TEST_P(FatImageBuilderTest, TimestampsComeFromTheChosenEpochNotTheClock) {
    FatImageBuilder b = Make(GetParam());
    // FAT stores seconds in steps of two, so an even value such as 20 comes back unchanged.
    b.SetTimestamp(1700000000); // 2023-11-14 22:13:20 UTC
    b.AddFile("/STAMPED.BIN", 100);
    auto root = selftest::MiniFatReader(ReadFileBytes(b.Build()), GetParam()).Folder({});
    bool seen = false;
    for (const auto& e : root) {
        if (std::string(e.begin(), e.begin() + 11) != "STAMPED BIN") continue;
        DirEntry entry = DirEntry::Decode(e);
        EXPECT_EQ(entry.writeDate, FatDate(2023, 11, 14));
        EXPECT_EQ(entry.writeTime, FatTime(22, 13, 20));
        seen = true;
    }
    EXPECT_TRUE(seen);
}

TEST_P(FatImageBuilderTest, ToolFailureQuotesTheToolsMessage) {
    FatImageBuilder b = Make(GetParam());
    // Adding to a folder that was not created must not throw here, outside the try block: the
    // error is expected from Build(), when the tool runs.
    b.AddFile("/NOFOLDER/x.txt", Bytes("x"));
    try {
        b.Build();
        FAIL() << "Build() should have thrown";
    } catch (const std::runtime_error& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("mcopy"), std::string::npos) << message;
        // This is wording from mtools itself, so the test depends on the tool's message text.
        EXPECT_NE(message.find("no match for target"), std::string::npos) << message;
    }
}

// Runs the five tests above once for each FAT type, 15 in all, with the type's name as suffix.
INSTANTIATE_TEST_SUITE_P(AllTypes, FatImageBuilderTest,
                         testing::Values(FatType::Fat12, FatType::Fat16, FatType::Fat32),
                         [](const auto& info) { return FatTypeName(info.param); });

} // namespace
