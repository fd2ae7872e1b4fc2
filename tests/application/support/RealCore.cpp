// The real core, installed with the wipe guard.
#include "RealCore.h"

#include "Bundle.h"
#include "CoreBinding.h"
#include "DeviceOpen.h"
#include "MountTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace apptest {

namespace {

// Loads the core bundle once per process and fills the application's function table with its
// exports. The one entry not passed straight through is the wipe: guardedWipe takes its place and
// forwards to the real function only when refusal() finds no objection. install() must run before
// missing(), which searches the same bundle. The counters cover the whole process and are not
// reset, so a test should compare values from before and after.
platform::BundleRef g_bundle = nullptr;
coreapi::QL_WipeDriveFn g_realWipe = nullptr;
std::atomic<int> g_wipes{0};
std::atomic<int> g_refused{0};

template <typename Fn> Fn lookUp(const char* name) {
    return reinterpret_cast<Fn>(platform::BundleFunction(g_bundle, name));
}

// Why the wipe of mountPath must not run here, or "".
std::string refusal(const char* mountPath) {
    const char* sysroot = std::getenv("QUENLO_SYSROOT");
    if (!sysroot || !*sysroot) return "QUENLO_SYSROOT is not set";
    if (!mountPath) return "no mount path";
    // The device is looked up from the mount table at the moment of the wipe, so the check follows
    // the current mounts.
    const std::string node = platform::MountTable::Read().DeviceForMountPoint(mountPath);
    if (node.empty()) return std::string("no device is mounted at ") + mountPath;
    const std::string host = platform::HostPath(node);
    struct stat st;
    // lstat does not follow links, so a symbolic link is refused here along with real block
    // devices.
    if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return node + " is not a regular file";
    char realNode[PATH_MAX];
    char realRoot[PATH_MAX];
    if (!::realpath(host.c_str(), realNode) || !::realpath(sysroot, realRoot))
        return "the paths do not resolve";
    // The added slash stops a sibling from matching: with root /tmp/sys, the node
    // /tmp/sys2/dev/sdz1 is outside.
    const std::string inside = std::string(realRoot) + "/";
    if (std::string(realNode).compare(0, inside.size(), inside) != 0)
        return node + " lies outside the sysroot";
    return {};
}

int guardedWipe(UserInterfaceCallback callback, char* mountPath, void* context) {
    const std::string why = refusal(mountPath);
    if (!why.empty()) {
        ++g_refused;
        // A refused wipe fails the running test, and the real function and the callback are not
        // called.
        ADD_FAILURE() << "QL_WipeDrive refused by the test guard: " << why;
        return 0;
    }
    ++g_wipes;
    return g_realWipe(callback, mountPath, context);
}

} // namespace

bool RealCore::install() {
    // Later calls reuse the loaded bundle but still install a fresh table.
    if (!g_bundle) {
        const std::string path = ql::CoreBinding::bundlePath();
        g_bundle = platform::LoadBundle(path);
        if (!g_bundle) {
            ADD_FAILURE() << "the core bundle " << path << " does not load";
            return false;
        }
    }
    ql::CoreTable t;
    t.fp_SectorScan = lookUp<coreapi::SectorScanFn>("SectorScan");
    t.fp_DeepScan = lookUp<coreapi::QL_ScanSectorFn>("QL_ScanSector");
    t.fp_NormalScan = lookUp<coreapi::ScanDriveFn>("ScanDrive");
    t.fp_RecoverNormalQuick = lookUp<coreapi::QL_RecoverDeletedFilesFn>("QL_RecoverDeletedFiles");
    t.fp_RecoverDeep = lookUp<coreapi::QL_RecoverFileFromSectorFn>("QL_RecoverFileFromSector");
    g_realWipe = lookUp<coreapi::QL_WipeDriveFn>("QL_WipeDrive");
    // A core without the wipe export gets a null entry, not the guard, so the guard cannot call a
    // null function.
    t.fp_WipeDrive = g_realWipe ? guardedWipe : nullptr;
    t.fp_FormatDrive = lookUp<coreapi::QL_CallFormatDriveFn>("QL_CallFormatDrive");
    t.fp_CancelEvent = lookUp<coreapi::QL_CancelEventFn>("QL_CancelEvent");
    t.fp_PauseContinueEvent = lookUp<coreapi::QL_PauseEventFn>("QL_PauseEvent");
    t.fp_FreeMemory = lookUp<coreapi::QL_FreeMemoryFn>("QL_FreeMemory");
    t.fp_QuickScan = lookUp<coreapi::QuickScanFn>("QuickScan");
    t.fp_ReadVolume = lookUp<coreapi::OV_ReadVolumeFn>("OV_ReadVolume");
    t.fp_RefreshVolume = lookUp<coreapi::RefreshVolumeFn>("RefreshVolume");
    t.fp_PysicalVolumeList = lookUp<coreapi::QL_PysicalVolumeListFn>("QL_PysicalVolumeList");
    t.fp_PhysicalSectorScan = lookUp<coreapi::PhysicalSectorScanFn>("PhysicalSectorScan");
    t.fp_RecoverDeletedPhysicalFiles =
        lookUp<coreapi::QL_RecoverDeletedPhysicalFilesFn>("QL_RecoverDeletedPhysicalFiles");
    t.fp_PausePhysicalEvent = lookUp<coreapi::QL_PausePhysicalEventFn>("QL_PausePhysicalEvent");
    t.fp_PysicalRefreshVolume = lookUp<coreapi::QL_PysicalRefreshVolumeFn>("QL_PysicalRefreshVolume");
    t.fp_FATDriveCount = lookUp<coreapi::FATDriveCountFn>("FATDriveCount");
    ql::CoreBinding::installTable(t);
    return true;
}

// Gives the first name in the list that the bundle lacks, or an empty string when it has them all.
std::string RealCore::missing(const std::vector<std::string>& exports) {
    for (const std::string& name : exports)
        if (!platform::BundleFunction(g_bundle, name.c_str())) return name;
    return {};
}

int RealCore::wipesCalled() {
    return g_wipes.load();
}

int RealCore::wipesRefused() {
    return g_refused.load();
}

} // namespace apptest
