// Loading bundles by path: the Sectrel bundle exports the disk-access interface and nothing else of ours,
// one load per canonical path, and an unload really unloads.
#include "Bundle.h"
#include "AppFolder.h"
#include "DiskAccessApi.h"
#include "DynamicSymbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

std::string SectrelPath() {
    return platform::ApplicationPath("PlugIns/Sectrel.bundle");
}

const std::set<std::string>& DiskAccessNames() {
    static const std::set<std::string> names = {
        "OpenDriveRaw",      "CloseDriveRaw",      "ReadSector",        "ReadSector_Ext",
        "SetSectorSize",     "OpenImage",          "CloseImage",        "WriteSector",
        "OpenDriveRaw9x",    "CloseDriveRaw9x",    "ReadSector9x",      "ReadSectorNT_Ext",
        "WriteSector9x",     "LockVolume9x",       "UnlockVolume9x",    "OpenDiscRaw",
        "CloseDiscRaw",      "CloseDiscRaw9x",     "GetDiscParameters", "ReadSectorImage",
        "WriteSectorImage",  "ReadPhysicalSector", "ReadDiskGeometry",  "ReadDiskGeometry9x",
        "g_wBytesPerSector", "g_hinstPlugInLib"};
    return names;
}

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

TEST(Bundle, SectrelExportsTheDiskAccessInterfaceAndNothingElse) {
    const std::set<std::string> exported =
        testsupport::DynamicSymbols(platform::BundleExecutable(SectrelPath()));
    EXPECT_EQ(DiskAccessNames(), exported);
}

} // namespace
