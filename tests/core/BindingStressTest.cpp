// Binding under stress: a pause look-up racing binds and unloads, and repeated starts of the real Fat32
// that must leave no leak behind once it is unloaded (the leak check runs when the process ends).
#include "CoreDllApp.h"
#include "CoreFixture.h"
#include "FakeSystemRoot.h"
#include "FatImageBuilder.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <thread>

namespace {

using coretest::AppFolder;

TEST(BindingStress, PauseLookUpWhileAnotherThreadBindsAndUnloadsNeverCrashes) {
    AppFolder app;
    app.PlaceFake("FakePlugin", "Fat32");
    app.PlaceFake("FakePluginNoQuickScan", "FAT16");
    CCoreDllApp core;
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::thread pauser([&] {
        while (!done.load()) {
            if (core.BindPlugInFunction("CallPauseScan")) found.fetch_add(1);
            (void)core.PlugInSlots();
        }
    });
    for (int round = 0; round < 200; ++round) {
        core.SetFileSystemCode(round % 2 ? 3 : 2);
        EXPECT_EQ(0, round % 3 ? core.LoadPlugInLoadLibrary(3) : core.LoadPlugInLoadForQuickScan());
        if (round % 4 == 0) core.UnloadPlugIn();
    }
    done.store(true);
    pauser.join();
    core.UnloadPlugIn();
    EXPECT_FALSE(core.HoldsPlugIn());
    RecordProperty("lookups that found CallPauseScan", found.load());
}

TEST(BindingStress, FiveStartsOfTheRealFat32LeaveNoLeakOnceUnloaded) {
    if (!testsupport::FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << testsupport::FatImageBuilder::MissingTools();
    testsupport::FatImageBuilder image(testsupport::FatType::Fat32, 40);
    image.AddFolder("/DCIM");
    image.AddFile("/DCIM/PHOTO.JPG", 3000);
    const std::string imagePath = image.Build();
    testsupport::FakeSystemRoot root;
    const std::string device = root.AddDevice("sdz1", imagePath);
    AppFolder app;
    app.LinkBuiltBundle("Fat32");
    CCoreDllApp core;
    core.SetFileSystemCode(3);
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(0, core.LoadPlugInLoadLibrary(3));
        const PluginFunctions slots = core.PlugInSlots();
        std::string path = device;
        EXPECT_EQ(0, slots.InitialisePlugInD(path.data(), nullptr)) << "round " << round;
        EXPECT_GT(slots.GetNumRootDirEntries(), 0);
        EXPECT_EQ(0, slots.DeInitializePlugIn());
        const std::string so = core.HeldPlugIn()->folder + "/Contents/Linux/Fat32.so";
        core.UnloadPlugIn();
        EXPECT_EQ(nullptr, dlopen(so.c_str(), RTLD_NOW | RTLD_NOLOAD)) << "Fat32 is unloaded";
    }
}

} // namespace
