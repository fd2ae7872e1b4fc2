// The FAT12 bundle's exports: exactly the plug-in interface of a FAT12 volume, the preview result, DllMain
// and the disk-access interface; the functions only the Fat32 bundle has are absent, and the exports that
// answer without work answer as they should.
#include "DynamicSymbols.h"
#include "PluginHarness.h"
#include "Skips.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Both tests start from a loaded bundle: a failed assertion in SetUp ends the test before its body
// runs. The first test compares symbol names read from the bundle's executable file, the second
// calls through the loaded functions, so a name can pass one and still fail the other.
class Fat12Exports : public ::testing::Test, public testsupport::PluginHarness {
protected:
    void SetUp() override { ASSERT_TRUE(LoadPlugin("FAT12", "Quick Fat12")); }
};

TEST_F(Fat12Exports, TheBundleExportsItsInterfaceThePreviewResultAndDllMainOnly) {
    if (testsupport::FindTool("nm").empty()) QUENLO_SKIP_FOR_MISSING() << "nm (binutils) is missing";
    std::set<std::string> expected = {// The plug-in interface of a FAT12 volume.
                                      "InitialisePlugInD",
                                      "InitialisePlugInI",
                                      "InitialisePlugInP",
                                      "DeInitializePlugIn",
                                      "ScanDrive",
                                      "ScanDisk",
                                      "QuickScan",
                                      "PauseQuickScan",
                                      "CallPauseScan",
                                      "SectorScan",
                                      "RecoverFromKnownCluster",
                                      "RecoverForPreview",
                                      "RecoverFilePhysical",
                                      "GetClusterChain",
                                      "CheckCrossLinks",
                                      "RecoverFile",
                                      "CheckFileInFAT",
                                      "RawFilePreview",
                                      "ThumbInfo",
                                      "DllMain"};
    // The names shared with other modules come from the test support lists, so a change there
    // changes what is expected here too.
    expected.insert(testsupport::DiskAccessNames().begin(), testsupport::DiskAccessNames().end());
    expected.insert(testsupport::StringModuleNames().begin(), testsupport::StringModuleNames().end());
    const std::string so = platform::BundleExecutable(testsupport::PluginBundlePath("FAT12"));
    // Sets are compared whole, so an extra export fails just as a missing one does, and order does
    // not matter. A new export must be added to the list above and, because of the second
    // comparison below, to the FAT16 bundle as well.
    EXPECT_EQ(expected, testsupport::DynamicSymbols(so));
    // The same as the FAT16 bundle's, and DllMain.
    std::set<std::string> fat16 =
        testsupport::DynamicSymbols(platform::BundleExecutable(testsupport::PluginBundlePath("FAT16")));
    fat16.insert("DllMain");
    EXPECT_EQ(fat16, testsupport::DynamicSymbols(so));
}

TEST_F(Fat12Exports, BindingsAndAnswersWithoutWork) {
    // Null means that every listed name was bound; otherwise the answer is the first name that was
    // not.
    EXPECT_EQ(nullptr,
              FirstUnboundFunction(api, {"InitialisePlugInD", "InitialisePlugInI", "InitialisePlugInP",
                                         "DeInitializePlugIn", "ScanDrive", "ScanDisk", "QuickScan",
                                         "SectorScan", "CallPauseScan", "PauseQuickScan", "RawFilePreview",
                                         "RecoverFile", "CheckFileInFAT"}));
    // Each name is asked for alone, because a list of all five would stop at the first unbound one
    // and leave the rest unchecked. A bound name gives null, which differs from the text and
    // fails.
    for (const char* fat32Only : {"InitialisePlugInPhy", "InitRawPreview", "GetNumRootDirEntries",
                                  "PhysicalDriveRecover", "PhysicalSectorScan"})
        EXPECT_STREQ(fat32Only, FirstUnboundFunction(api, {fat32Only}));

    // The text starts non-empty so that a call which cleared or overwrote it would show.
    CStringA text("kept");
    EXPECT_EQ(api.CheckFileInFAT(MakeULarge(7), CStringA("/A.TXT"), 100, text), 0);
    EXPECT_STREQ(text.GetString(), "kept");

    using DllMainFn = int (*)(int, unsigned long, void*);
    // Looked up by name in the bundle itself, not through the api table. The cast is unchecked, so
    // the alias must match the exported signature.
    const auto dllMain = reinterpret_cast<DllMainFn>(platform::BundleFunction(bundle, "DllMain"));
    // Fatal, since the next line calls through this pointer.
    ASSERT_NE(dllMain, nullptr);
    EXPECT_EQ(dllMain(0, 1, nullptr), 1);
}

} // namespace
