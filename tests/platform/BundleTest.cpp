// Loading bundles by path: the Sectrel bundle exports the disk-access interface and nothing else of ours,
// one load per canonical path, and an unload really unloads. The plug-in bundles: the Fat32 bundle exports
// exactly the plug-in interface besides the disk-access interface, binds wholly through the one binding
// table, and only the bundles that preview raw photos need LibRaw.
#include "Bundle.h"
#include "AppFolder.h"
#include "DiskAccessApi.h"
#include "DynamicSymbols.h"
#include "PluginBundle.h"
#include "PluginTypes.h"
#include "Skips.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string SectrelPath() {
    return platform::ApplicationPath("PlugIns/Sectrel.bundle");
}

using testsupport::DiskAccessNames;

TEST(Bundle, SectrelBindsTheFourDetectionFunctionsByName) {
    ASSERT_FALSE(SectrelPath().empty()) << "QUENLO_APP_BUNDLE not set";
    platform::BundleRef bundle = platform::LoadBundle(SectrelPath());
    ASSERT_NE(nullptr, bundle);
    auto open = reinterpret_cast<OpenDriveRawFn>(platform::BundleFunction(bundle, "OpenDriveRaw"));
    auto close = reinterpret_cast<CloseDriveRawFn>(platform::BundleFunction(bundle, "CloseDriveRaw"));
    auto read = reinterpret_cast<ReadSectorFn>(platform::BundleFunction(bundle, "ReadSector"));
    auto setSize = reinterpret_cast<SetSectorSizeFn>(platform::BundleFunction(bundle, "SetSectorSize"));
    ASSERT_TRUE(open && close && read && setSize);

    // The bundle's own sector size, not ours.
    auto* bps = static_cast<uint32_t*>(platform::BundleFunction(bundle, "g_wBytesPerSector"));
    ASSERT_NE(nullptr, bps);
    EXPECT_NE(&g_wBytesPerSector, bps);
    EXPECT_EQ(512u, *bps);
    setSize(1024);
    EXPECT_EQ(1024u, *bps);
    EXPECT_EQ(512u, g_wBytesPerSector);

    char name[] = "/tmp/quenlo-sectrel-XXXXXX";
    int tmp = mkstemp(name);
    std::string bytes(2048, 'q');
    bytes[1024] = 'Z';
    ASSERT_EQ(2048, write(tmp, bytes.data(), bytes.size()));
    ::close(tmp);
    int fd = -1;
    ASSERT_EQ(0, open(name, &fd));
    unsigned char buf[1024];
    EXPECT_EQ(0, read(fd, MakeULarge(1), buf));
    EXPECT_EQ('Z', buf[0]);
    EXPECT_EQ(0, close(fd));
    unlink(name);

    // Loading the same path again gives the same handle; one unload really unloads, and a fresh load
    // starts with a fresh sector size.
    EXPECT_EQ(bundle, platform::LoadBundle(SectrelPath() + "/"));
    EXPECT_TRUE(platform::UnloadBundle(bundle));
    bundle = platform::LoadBundle(SectrelPath());
    ASSERT_NE(nullptr, bundle);
    bps = static_cast<uint32_t*>(platform::BundleFunction(bundle, "g_wBytesPerSector"));
    EXPECT_EQ(512u, *bps);
    EXPECT_TRUE(platform::UnloadBundle(bundle));
}

TEST(Bundle, MissingBundleDoesNotLoad) {
    EXPECT_EQ(nullptr, platform::LoadBundle("/nonexistent/Nothing.bundle"));
    EXPECT_EQ(nullptr, platform::LoadLibraryFile("relative/path.so"));
    EXPECT_EQ(platform::ApplicationFolder() + "/Contents/PlugIns/X.bundle/Contents/Linux/X.so",
              platform::BundleExecutable(platform::ApplicationFolder() + "/Contents/PlugIns/X.bundle"));
}

// The libraries a shared object needs (readelf -d, its NEEDED entries).
std::vector<std::string> NeededLibraries(const std::string& so) {
    const testsupport::ToolResult readelf = testsupport::RunTool({"readelf", "-d", so}, {});
    EXPECT_EQ(readelf.exitCode, 0) << readelf.err;
    std::vector<std::string> needed;
    std::istringstream lines(readelf.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        const size_t open = line.find('['), close = line.find(']');
        if (open != std::string::npos && close > open)
            needed.push_back(line.substr(open + 1, close - open - 1));
    }
    return needed;
}

bool BinutilsMissing() {
    return testsupport::FindTool("nm").empty() || testsupport::FindTool("readelf").empty();
}

TEST(Bundle, SectrelExportsTheDiskAccessInterfaceAndNothingElse) {
    if (BinutilsMissing()) QUENLO_SKIP_FOR_MISSING() << "nm or readelf (binutils) is missing";
    EXPECT_EQ(DiskAccessNames(), testsupport::DynamicSymbols(platform::BundleExecutable(SectrelPath())));
}

TEST(PluginBundles, Fat32ExportsThePluginInterfaceThePreviewResultAndTheDiskAccessInterface) {
    if (BinutilsMissing()) QUENLO_SKIP_FOR_MISSING() << "nm or readelf (binutils) is missing";
    std::set<std::string> expected = DiskAccessNames();
    for (const PluginFunctionRow& row : kPluginFunctionTable)
        if (row.exported) expected.insert(row.name);
    // The preview result, and the empty-string blocks of the string module every bundle carries.
    for (const char* data : {"ThumbInfo", "_atltmpDataNilA", "_atltmpPchNilA", "_rgInitDataA"})
        expected.insert(data);
    EXPECT_EQ(testsupport::DynamicSymbols(platform::BundleExecutable(testsupport::PluginBundlePath("Fat32"))),
              expected);
}

TEST(PluginBundles, Fat32BindsEveryFunctionOfTheTableAndSectrelNone) {
    testsupport::PluginBundle fat32, sectrel;
    ASSERT_TRUE(fat32.Load("Fat32")) << fat32.path;
    EXPECT_EQ(fat32.missing, 0);
    EXPECT_EQ(FirstUnboundFunction(fat32.fn, {"ScanDrive", "PhysicalSectorScan", "CheckFileInFAT"}), nullptr);
    for (const PluginFunctionRow& row : kPluginFunctionTable)
        EXPECT_EQ(row.isBound(fat32.fn), row.exported) << row.name;

    ASSERT_TRUE(sectrel.Load("Sectrel")) << sectrel.path;
    EXPECT_EQ(sectrel.missing,
              int(std::count_if(std::begin(kPluginFunctionTable), std::end(kPluginFunctionTable),
                                [](const PluginFunctionRow& row) { return row.exported; })));
    EXPECT_STREQ(FirstUnboundFunction(sectrel.fn, {"ScanDrive"}), "ScanDrive");
    EXPECT_STREQ(FirstUnboundFunction(fat32.fn, {"ScanDrive", "NoSuchExport"}), "NoSuchExport");
    EXPECT_EQ(FindPluginFunctionRow("NoSuchExport"), nullptr);
}

// LibRaw makes only the raw-photo preview's thumbnails, so only the bundles that preview link it.
TEST(PluginBundles, OnlyTheBundlesThatPreviewNeedLibRaw) {
    if (BinutilsMissing()) QUENLO_SKIP_FOR_MISSING() << "nm or readelf (binutils) is missing";
    const std::set<std::string> previewing = {"Fat32", "FAT12"};
    namespace fs = std::filesystem;
    size_t bundles = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(platform::ApplicationPath("PlugIns"))) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() != ".bundle") continue;
        ++bundles;
        const std::vector<std::string> needed =
            NeededLibraries(platform::BundleExecutable(entry.path().string()));
        const bool libRaw = std::any_of(needed.begin(), needed.end(),
                                        [](const std::string& lib) { return lib.rfind("libraw", 0) == 0; });
        EXPECT_EQ(libRaw, previewing.count(name) == 1) << name;
    }
    EXPECT_GE(bundles, 2u) << "Fat32 and Sectrel at least";
}

} // namespace
