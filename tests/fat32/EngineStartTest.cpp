// The engine's starts and modes, linked directly: what a failed start has already replaced, and the
// reports a walk makes in the physical-drive mode (which no start can reach on this platform, so the
// mode is set by hand on a volume opened by path), the subfolder paths among them.
#include "FAT32FileSystem.h"
#include "FakeCore.h"
#include "FatByteWriter.h"
#include "FatDirEntry.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

using testsupport::FakeCore;
using testsupport::FatByteWriter;
using testsupport::FatType;

TEST(EngineStart, FailedStartHasAlreadyReplacedModeAndCallback) {
    testsupport::TempDir dir;
    FatByteWriter writer(FatType::Fat32);
    std::string image = dir.Join("v.img");
    writer.SaveTo(image);
    FakeCore core;

    CFAT32FileSystem engine;
    ASSERT_EQ(engine.Initialize(CStringA(image.c_str()), nullptr), 0);
    EXPECT_EQ(engine.m_wMode, CFATFileSystem::kModeImage);
    std::string missing = dir.Join("missing");
    EXPECT_EQ(engine.Initialize(missing.data(), core.FileFound()), ENOENT);
    EXPECT_EQ(engine.m_wMode, CFATFileSystem::kModeDevice);
    EXPECT_EQ(engine.m_pFileFoundCallback, core.FileFound());
    EXPECT_STREQ(engine.m_pszDevicePath, missing.c_str());
    EXPECT_TRUE(engine.m_strSourceName.IsEmpty());
    EXPECT_TRUE(core.FileFoundCalls().empty()); // no "RBS" after a failed open
    engine.DeInitialize();
}

TEST(EngineStart, WholeDiskStartOpensTheDriveUnlessAPathIsToBeUsed) {
    testsupport::TempDir dir;
    std::string file = dir.WriteFile("disk", std::vector<uint8_t>(4096, 0));
    CFAT32FileSystem engine;
    // The drive source cannot be opened by number on this platform.
    EXPECT_NE(engine.InitializePhy(file.data(), 0, 3, nullptr), 0);
    EXPECT_NE(engine.InitializePhy(const_cast<char*>("*"), 1, 3, nullptr), 0);
    EXPECT_EQ(engine.InitializePhy(file.data(), 1, 3, nullptr), 0);
    engine.DeInitialize();
}

namespace {

// The normal scan of `image` in the physical-drive mode, set by hand after a device start, reporting to the
// current FakeCore.
void ScanInPhysicalDriveMode(std::string image) {
    CFAT32FileSystem engine;
    ASSERT_EQ(engine.Initialize(image.data(), FakeCore::FileFound()), 0);
    engine.m_wMode = CFATFileSystem::kModePhysicalDrive;
    engine.m_pAdvScanFileCallback = FakeCore::AdvScanFile();
    ASSERT_EQ(engine.ScanDrive(), 0);
    engine.DeInitialize();
}

} // namespace

TEST(EngineModes, PhysicalDriveModeReportsFoldersAndStepsButNoFiles) {
    testsupport::TempDir dir;
    FatByteWriter writer(FatType::Fat32);
    const auto docs = writer.AddFolder(FatByteWriter::kRoot, "DOCS", "My documents");
    writer.Delete(writer.AddFile(docs, "GONE.TXT", std::vector<uint8_t>(10, 1)));
    writer.AddFile(FatByteWriter::kRoot, "FILE.TXT", std::vector<uint8_t>(10, 1));
    std::string image = dir.Join("v.img");
    writer.SaveTo(image);

    FakeCore core;
    ASSERT_NO_FATAL_FAILURE(ScanInPhysicalDriveMode(image));

    EXPECT_TRUE(core.FinishedScan().empty());
    EXPECT_EQ(core.Count("No of Files"), 0u);
    const auto reports = core.AdvScanFileCalls();
    std::vector<std::string> names;
    for (const auto& r : reports) {
        names.push_back(r.file.name);
        EXPECT_EQ(r.file.status, 101u);
        EXPECT_EQ(r.value, 0);
    }
    // Root: the slot, the folder (reported before its walk, then stepped), the file, then the end.
    EXPECT_EQ(names, (std::vector<std::string>{"Tob_Progress_Step_Up", "My documents", "Tob_Progress_Step_Up",
                                               "Tob_Progress_Step_Up", "Tob_Progress_Step_Up"}));
    const auto& folder = reports.at(1).file;
    EXPECT_EQ(folder.folderPath, "/");
    EXPECT_EQ(folder.deletionMarker, "1");
    EXPECT_EQ(folder.directory, 1);
    EXPECT_EQ(folder.longName, "My documents");
    EXPECT_EQ(folder.wideName, L"My documents");
    EXPECT_EQ(folder.wideFolderPath, L"/");
    EXPECT_EQ(folder.entrySector * 512 + folder.entryOffset, writer.EntryOffsetOf(docs));
    EXPECT_EQ(reports.back().file.entryOffset, 0u); // the end entry's step
}

// A subfolder's narrow and wide paths follow one rule: the narrow from its display name, the wide from its
// 8.3 bytes, each with '/' as '_', a blank name as "_", "." and ".." as "_" and "__", a leading 0xE5 as
// '~'. The reports of the folder inside each show both paths.
TEST(EngineModes, SubfolderPathsFollowOneNameRule) {
    testsupport::TempDir dir;
    FatByteWriter writer(FatType::Fat32);
    const auto named = [&](const std::string& shortName, const std::string& longName, const char raw[12]) {
        const auto folder = writer.AddFolder(FatByteWriter::kRoot, shortName, longName);
        writer.AddFolder(folder, "IN");
        testsupport::DirEntry entry = writer.ReadEntry(writer.EntryOffsetOf(folder));
        std::copy(raw, raw + 11, entry.name.begin());
        writer.WriteEntry(writer.EntryOffsetOf(folder), entry);
        return folder;
    };
    named("BLANK", "", "           ");
    named("SLASH", "", "A/B        ");
    named("DOTS", "Dots", "..         ");
    named("GONE", "", "\xE5OLD       ");
    std::string image = dir.Join("names.img");
    writer.SaveTo(image);

    FakeCore core;
    ASSERT_NO_FATAL_FAILURE(ScanInPhysicalDriveMode(image));

    std::vector<std::pair<std::string, std::wstring>> inside;
    for (const auto& r : core.AdvScanFileCalls())
        if (r.file.name == "IN") inside.emplace_back(r.file.folderPath, r.file.wideFolderPath);
    EXPECT_EQ(inside, (std::vector<std::pair<std::string, std::wstring>>{
                          {"/_/", L"/_/"}, {"/A_B/", L"/A_B/"}, {"/Dots/", L"/__/"}, {"/~OLD/", L"/~OLD/"}}));
}
