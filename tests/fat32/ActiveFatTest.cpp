// FAT32 volumes with FAT mirroring turned off (ExtFlags bit 7), through the Fat32 bundle: every FAT read
// uses the active FAT, and the undelete writes the active FAT alone; an active FAT that does not exist
// leaves the undelete nothing it may write.
#include "Fat32Bundle.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "Sha256.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fat32test;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;

namespace {

constexpr uint16_t kSecondFatActive = 0x0081; // mirroring off, FAT 2 (number 1) active
constexpr uint16_t kThirdFatActive = 0x0082;  // mirroring off, FAT 3: not on a two-FAT volume

// A live file whose entry FAT 1 holds as free while FAT 2, the active one, has its chain; and a deleted
// file, freed in both.
class ActiveFat : public Fat32BundleTest {
protected:
    void Make(uint16_t extFlags) {
        live = writer.AddFile(FatByteWriter::kRoot, "LIVE.TXT", testsupport::Bytes(1500, 'l'));
        for (uint32_t cluster : live.clusters)
            writer.SetFatInCopy(0, cluster, 0);
        goneBytes = FatImageBuilder::PseudoRandomBytes(2000, 5);
        gone = writer.AddFile(FatByteWriter::kRoot, "GONE.TXT", goneBytes);
        writer.Delete(gone);
        testsupport::BootSector boot = writer.Boot();
        boot.extendedFlags = extFlags;
        writer.SetBoot(boot);
        image = dir.Join("active.img");
        writer.SaveTo(image);
    }

    int Undelete() {
        if (int rc = api.InitialisePlugInI(CStringA(image.c_str()), nullptr)) return 1000 + rc;
        const std::wstring none;
        const int result =
            api.RecoverFile(CStringA("gone.txt"), CStringA(), 0, 0, 0, CStringA(), CStringA(),
                            MakeULarge(gone.entryOffset / 512), uint32_t(gone.entryOffset % 512), 4,
                            MakeULarge(gone.clusters[0]), reinterpret_cast<const char*>(none.c_str()));
        api.DeInitializePlugIn();
        return result;
    }

    std::vector<uint8_t> Fat(const std::vector<uint8_t>& bytes, unsigned copy) const {
        const uint64_t at = writer.FatOffset(copy), length = uint64_t(writer.SectorsPerFat()) * 512;
        return std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + length));
    }

    FatByteWriter writer{FatType::Fat32};
    FatByteWriter::Placed live, gone;
    std::vector<uint8_t> goneBytes;
    std::string image;
};

TEST_F(ActiveFat, ReadsAndTheUndeleteUseTheActiveFat) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    Make(kSecondFatActive);
    ASSERT_EQ(StartAndScan(image), 0);
    EXPECT_EQ(testsupport::FoundPaths(core), std::vector<std::string>{"/~ONE.TXT"})
        << "the live file is in use in the active FAT";

    const std::vector<uint8_t> before = testsupport::ReadFileBytes(image);
    ASSERT_EQ(Undelete(), 0);
    const std::vector<uint8_t> after = testsupport::ReadFileBytes(image);
    EXPECT_EQ(Fat(after, 0), Fat(before, 0)) << "the stale FAT 1 is not written";
    for (size_t i = 0; i < gone.clusters.size(); ++i) {
        const uint32_t next = i + 1 < gone.clusters.size() ? gone.clusters[i + 1] : 0x0FFFFFFF;
        const uint64_t at = writer.FatOffset(1) + uint64_t(gone.clusters[i]) * 4;
        EXPECT_EQ(uint32_t(after[at] | after[at + 1] << 8 | after[at + 2] << 16 | after[at + 3] << 24), next)
            << "FAT 2, cluster " << gone.clusters[i];
    }

    // The active FAT made the only one, with mirroring back on: a sound volume with the file restored.
    std::vector<uint8_t> mirrored = after;
    const std::vector<uint8_t> active = Fat(after, 1);
    std::copy(active.begin(), active.end(), mirrored.begin() + ptrdiff_t(writer.FatOffset(0)));
    for (uint64_t boot : {uint64_t(0), uint64_t(6) * 512})
        mirrored[boot + 40] = mirrored[boot + 41] = 0;
    const std::string copy = dir.Join("mirrored.img");
    testsupport::WriteFileBytes(copy, mirrored);
    const testsupport::ToolResult fsck = FatImageBuilder::CheckImage(copy);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
    EXPECT_EQ(FatImageBuilder::ExtractFile(copy, "/GONE.TXT"), goneBytes);
}

TEST_F(ActiveFat, AnActiveFatThatDoesNotExistLeavesTheUndeleteNothingToWrite) {
    Make(kThirdFatActive);
    const std::string before = testsupport::Sha256HexOfFile(image);
    EXPECT_EQ(Undelete(), 3);
    EXPECT_EQ(testsupport::Sha256HexOfFile(image), before);
    // The reads fall back to FAT 1, which holds the live file's entry as free.
    ASSERT_EQ(StartAndScan(image), 0);
    EXPECT_EQ(testsupport::FoundPaths(core), (std::vector<std::string>{"/LIVE.TXT", "/~ONE.TXT"}));
}

} // namespace
