// Test fixture pieces for the Fat32 bundle: loading it by path from the application folder and binding
// the exports this suite drives, plus small helpers for crafted images.
#pragma once

#include "AppFolder.h"
#include "Bundle.h"
#include "FakeCore.h"
#include "FatByteWriter.h"
#include "PluginApi.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fat32test {

inline std::string Fat32BundlePath() {
    std::string path = platform::ApplicationPath("PlugIns/Fat32.bundle");
    if (path.empty()) path = std::string(QUENLO_APP_DIR) + "/Contents/PlugIns/Fat32.bundle";
    return path;
}

// The loaded bundle and the exports of the normal scan.
struct Fat32Exports {
    platform::BundleRef bundle = nullptr;
    InitialisePlugInDFn InitialisePlugInD = nullptr;
    InitialisePlugInIFn InitialisePlugInI = nullptr;
    DeInitializePlugInFn DeInitializePlugIn = nullptr;
    ScanDriveFn ScanDrive = nullptr;
    ScanDiskFn ScanDisk = nullptr;
    GetNumRootDirEntriesFn GetNumRootDirEntries = nullptr;
    CallPauseScanFn CallPauseScan = nullptr;

    bool Load() {
        bundle = platform::LoadBundle(Fat32BundlePath());
        if (!bundle) return false;
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                platform::BundleFunction(bundle, name));
            return slot != nullptr;
        };
        return bind(InitialisePlugInD, "InitialisePlugInD") && bind(InitialisePlugInI, "InitialisePlugInI") &&
               bind(DeInitializePlugIn, "DeInitializePlugIn") && bind(ScanDrive, "ScanDrive") &&
               bind(ScanDisk, "ScanDisk") && bind(GetNumRootDirEntries, "GetNumRootDirEntries") &&
               bind(CallPauseScan, "CallPauseScan");
    }

    void Unload() {
        if (bundle) platform::UnloadBundle(bundle);
        bundle = nullptr;
    }
};

// A fixture that loads the bundle for each test (each test runs in its own process under ctest, and a
// test that needs one load for several scans makes them inside one TEST).
class Fat32BundleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(api.Load()) << "cannot load " << Fat32BundlePath(); }
    // The bundle stays loaded to the end of the process: device paths it interned live that long by
    // design, and the leak check can only recognise them while the bundle's symbols are mapped.
    void TearDown() override { unsetenv("QUENLO_FAULT_READ"); }

    // Device start on an image path, then the normal scan; returns ScanDrive's result.
    int StartAndScan(const std::string& image, int* initResult = nullptr) {
        int init = api.InitialisePlugInD(const_cast<char*>(image.c_str()), core.FileFound());
        if (initResult) *initResult = init;
        if (init != 0) return init;
        int result = api.ScanDrive();
        api.DeInitializePlugIn();
        return result;
    }

    Fat32Exports api;
    testsupport::FakeCore core;
    testsupport::TempDir dir{"quenlo-fat32-"};
};

// Names of the records of the last "finished scan" as folder path + name.
inline std::vector<std::string> FoundPaths(const testsupport::FakeCore& core) {
    std::vector<std::string> paths;
    for (const testsupport::FoundFile& f : core.FinishedScan())
        paths.push_back(f.folderPath + f.name);
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline std::vector<uint8_t> Bytes(size_t n, uint8_t fill = 'x') {
    return std::vector<uint8_t>(n, fill);
}

} // namespace fat32test
