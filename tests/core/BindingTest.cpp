// Binding plug-ins: the path table, both loaders over the one {name, slot} table, one plug-in held at a
// time, and unloads that clear every slot. Fakes log their loads and calls; the real Fat32 shows the FAT32
// extra.
#include "CoreDllApp.h"
#include "CoreFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using coretest::AppFolder;
using coretest::CallLog;
using Names = std::vector<std::string>;

bool AllSlotsNull(const PluginFunctions& slots) {
    for (const PluginFunctionRow& row : kPluginFunctionTable)
        if (row.isBound(slots)) return false;
    return true;
}

// Codes with no bundle path: both loaders give 100, say nothing, and leave every slot null, also when a
// plug-in was held before.
TEST(Binding, CodesWithoutABundleGive100SilentlyWithNullSlots) {
    AppFolder app;
    app.PlaceFake("FakePlugin", "Fat32");
    for (int code : {4, 6, 0, -1}) {
        SCOPED_TRACE("code " + std::to_string(code));
        CCoreDllApp core;
        core.SetFileSystemCode(3);
        ASSERT_EQ(0, core.LoadPlugInLoadLibrary(3)) << "a held plug-in first";
        core.SetFileSystemCode(code);
        EXPECT_EQ(nullptr, core.GetBundleForFileSystem());
        testing::internal::CaptureStdout();
        EXPECT_EQ(100, core.LoadPlugInLoadLibrary(code));
        EXPECT_EQ(100, core.LoadPlugInLoadForQuickScan());
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_FALSE(core.HoldsPlugIn());
        EXPECT_TRUE(AllSlotsNull(core.PlugInSlots()));
    }
}

TEST(Binding, PathTableNamesOneBundlePerServedCode) {
    CCoreDllApp core;
    const struct {
        int code;
        const char* path;
    } rows[] = {{1, "/Contents/PlugIns/FAT12.bundle"},
                {2, "/Contents/PlugIns/FAT16.bundle"},
                {3, "/Contents/PlugIns/Fat32.bundle"},
                {5, "/Contents/PlugIns/HFS.bundle"}};
    for (const auto& row : rows) {
        core.SetFileSystemCode(row.code);
        EXPECT_STREQ(row.path, core.GetBundleForFileSystem(7)) << row.code;
    }
}

TEST(Binding, RealFat32BindsTheFat32ExtraAndFat16DoesNot) {
    AppFolder app;
    app.LinkBuiltBundle("Fat32");
    CallLog log;
    app.PlaceFake("FakePlugin", "FAT16");
    {
        CCoreDllApp core;
        core.SetFileSystemCode(3);
        EXPECT_EQ(0, core.LoadPlugInLoadLibrary(3));
        const PluginFunctions slots = core.PlugInSlots();
        EXPECT_NE(nullptr, slots.GetNumRootDirEntries);
        EXPECT_NE(nullptr, slots.InitialisePlugInD);
        EXPECT_NE(nullptr, slots.CallPauseScan);
        EXPECT_EQ(nullptr, slots.InitialisePlugInDU) << "no plug-in exports it";
        EXPECT_EQ(nullptr, slots.QuickScan) << "not a name of this binding";
        core.UnloadPlugIn();
    }
    CCoreDllApp core;
    core.SetFileSystemCode(2);
    EXPECT_EQ(0, core.LoadPlugInLoadLibrary(2));
    EXPECT_EQ(nullptr, core.PlugInSlots().GetNumRootDirEntries)
        << "the fake exports it; code 2 does not bind it";
    EXPECT_NE(nullptr, core.PlugInSlots().RecoverFromKnownCluster);
    core.UnloadPlugIn();
    EXPECT_EQ((Names{"load", "unload"}), log.Names()) << "binding calls nothing";
}

TEST(Binding, NtfsCheckNeedsANameNoPlugInExports) {
    AppFolder app;
    app.PlaceFake("FakePlugin", "Fat32");
    CCoreDllApp core;
    core.SetFileSystemCode(3);
    EXPECT_EQ(100, core.LoadPlugInLoadLibrary(4));
    EXPECT_TRUE(core.HoldsPlugIn()) << "a missing required name keeps the bundle";
    EXPECT_EQ(0, core.LoadPlugInLoadLibrary(3));
    core.UnloadPlugIn();
}

TEST(Binding, HfsCheckWithAnExportlessBundleGivesZeroAndCallsNothing) {
    AppFolder app;
    CallLog log;
    app.PlaceFake("FakePluginNoExports", "HFS");
    CCoreDllApp core;
    core.SetFileSystemCode(5);
    EXPECT_EQ(0, core.LoadPlugInLoadLibrary(5));
    EXPECT_TRUE(core.HoldsPlugIn());
    EXPECT_TRUE(AllSlotsNull(core.PlugInSlots()));
    EXPECT_EQ(100, core.LoadPlugInLoadLibrary(1)) << "the FAT rules need the names";
    EXPECT_EQ((Names{"load"}), log.Names());
    core.UnloadPlugIn();
}

TEST(Binding, FolderWithoutSharedObjectPrintsKeepsAReferenceAndFindsNothing) {
    AppFolder app;
    app.AddBundleWithoutExecutable("FAT12");
    CCoreDllApp core;
    core.SetFileSystemCode(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(100, core.LoadPlugInLoadLibrary(1));
    EXPECT_EQ("\n\nBundle \"/Contents/PlugIns/FAT12.bundle\" could not be loaded \n\n",
              testing::internal::GetCapturedStdout());
    ASSERT_TRUE(core.HoldsPlugIn());
    EXPECT_EQ(nullptr, core.HeldPlugIn()->handle);
    EXPECT_EQ(nullptr, core.BindPlugInFunction("CallPauseScan"));
    EXPECT_TRUE(AllSlotsNull(core.PlugInSlots()));
    EXPECT_EQ(0, core.LoadPlugInLoadForQuickScan()) << "a reference: the quick scan finds the slot empty";
    EXPECT_EQ(nullptr, core.PlugInSlots().QuickScan);
}

TEST(Binding, MissingFolderPrintsAndHoldsNothing) {
    AppFolder app;
    CCoreDllApp core;
    core.SetFileSystemCode(2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(100, core.LoadPlugInLoadForQuickScan());
    EXPECT_EQ("\n\nBundle \"/Contents/PlugIns/FAT16.bundle\" could not be loaded \n\n",
              testing::internal::GetCapturedStdout());
    EXPECT_FALSE(core.HoldsPlugIn());
}

TEST(Binding, QuickBindingWithoutQuickScanGivesZeroAndANullSlot) {
    AppFolder app;
    app.PlaceFake("FakePluginNoQuickScan", "FAT16");
    CCoreDllApp core;
    core.SetFileSystemCode(2);
    EXPECT_EQ(0, core.LoadPlugInLoadForQuickScan());
    const PluginFunctions slots = core.PlugInSlots();
    EXPECT_EQ(nullptr, slots.QuickScan);
    EXPECT_NE(nullptr, slots.PauseQuickScan);
    core.UnloadPlugIn();
}

TEST(Binding, UnloadThenLoadStartsTheBundleAfresh) {
    AppFolder app;
    CallLog log;
    app.PlaceFake("FakePlugin", "Fat32");
    CCoreDllApp core;
    core.SetFileSystemCode(3);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(0, core.LoadPlugInLoadLibrary(3));
        const PluginFunctions slots = core.PlugInSlots();
        slots.CallPauseScan(1);
        slots.CallPauseScan(0);
        core.UnloadPlugIn();
    }
    EXPECT_EQ((std::vector<std::string>{"load", "CallPauseScan 1 #1", "CallPauseScan 0 #2", "unload", "load",
                                        "CallPauseScan 1 #1", "CallPauseScan 0 #2", "unload"}),
              log.Lines());
}

TEST(Binding, TheSameBundleIsKeptAnotherIsUnloadedFirst) {
    AppFolder app;
    CallLog log;
    app.PlaceFake("FakePlugin", "Fat32");
    app.PlaceFake("FakePlugin", "FAT16");
    CCoreDllApp core;
    core.SetFileSystemCode(3);
    ASSERT_EQ(0, core.LoadPlugInLoadLibrary(3));
    ASSERT_EQ(0, core.LoadPlugInLoadForQuickScan());
    EXPECT_EQ((Names{"load"}), log.Names()) << "the held bundle is bound again, not loaded again";
    const std::string fat32 = core.HeldPlugIn()->folder;
    core.SetFileSystemCode(2);
    ASSERT_EQ(0, core.LoadPlugInLoadLibrary(2));
    EXPECT_EQ((Names{"load", "unload", "load"}), log.Names());
    EXPECT_EQ(nullptr, core.PlugInSlots().QuickScan) << "the slots of the earlier bundle are gone";
    EXPECT_EQ(nullptr, dlopen((fat32 + "/Contents/Linux/Fat32.so").c_str(), RTLD_NOW | RTLD_NOLOAD))
        << "the earlier bundle is really unloaded";
    core.UnloadPlugIn();
}

TEST(Binding, AfterAnUnloadEverySlotIsNullAndEveryPathAnswers100) {
    AppFolder app;
    CallLog log;
    app.PlaceFake("FakePlugin", "Fat32");
    CCoreDllApp core;
    core.SetFileSystemCode(3);
    ASSERT_EQ(0, core.LoadPlugInLoadLibrary(3));
    ASSERT_EQ(0, core.LoadPlugInLoadForQuickScan());
    ASSERT_NE(nullptr, core.BindPlugInFunction("CallPauseScan"));
    core.UnloadPlugIn();
    EXPECT_FALSE(core.HoldsPlugIn());
    EXPECT_TRUE(AllSlotsNull(core.PlugInSlots()));
    EXPECT_EQ(nullptr, core.BindPlugInFunction("CallPauseScan"));
    core.SetFileSystemCode(6);
    EXPECT_EQ(100, core.LoadPlugInLoadLibrary(3));
    EXPECT_EQ(100, core.LoadPlugInLoadForQuickScan());
    EXPECT_EQ(100, core.GetFileStruct());
    EXPECT_EQ((Names{"load", "unload"}), log.Names()) << "nothing was called through a stale slot";
}

TEST(Binding, GetFileStructBindsAndFindsItsSlotEmpty) {
    AppFolder app;
    CallLog log;
    app.PlaceFake("FakePlugin", "Fat32");
    CCoreDllApp core;
    core.SetFileSystemCode(3);
    EXPECT_EQ(100, core.GetFileStruct());
    EXPECT_TRUE(core.HoldsPlugIn()) << "the binding of its request stays";
    EXPECT_EQ((Names{"load"}), log.Names());
    core.UnloadPlugIn();
}

} // namespace
