// The saves the application makes after a scan: a file of a normal or quick scan, a carved file of a
// volume, a carved file of a whole disk. Each runs in the plug-in the last scan left held.
//
// Implementation notes:
// - Each holds the request lock for its whole run (ScanGuard.cpp). While a scan runs, the carved saves
//   call nothing and answer 101; the save of a found file goes on in the scan's own plug-in once the scan
//   has started it, and answers 101 before that (the held bundle may still be the previous scan's, which
//   the running scan is about to unload).
// - A held plug-in's functions are looked up again for every save: a quick binding binds none of them,
//   and a slot is never trusted to belong to the bundle now held.
#include "CoreDllApp.h"

#include "ResultRelay.h"

#include "PluginMessages.h"

#include "SleepHook.h"

#include <cstdio>

namespace {

bool IsServedCode(int code) {
    return code == fscode::kFat12 || code == fscode::kFat16 || code == fscode::kFat32 || code == fscode::kHfs;
}

} // namespace

int CCoreDllApp::UnservedAnswer() const {
    const uint32_t error = GetOPLastError();
    return error != 0 ? int(error) : rc::kNotThisFileSystem;
}

int CCoreDllApp::RecoverDeletedFiles(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t sectorCount,
                                     uint16_t, char* volumePath, CStringA destination, uint32_t size) {
    const RequestHold hold(*this);
    if (hold.ScanRunning() && !m_bScanStarted) return rc::kCannotSave;
    // The file-system code argument does not choose the plug-in: the stored code of the last scan does.
    if (!HoldsPlugIn() && !HoldPlugInBundle(GetBundleForFileSystem())) return rc::kPluginMissing;
    const auto recover = reinterpret_cast<RecoverForPreviewFn>(BindPlugInFunction("RecoverForPreview"));
    if (!recover) return rc::kPluginMissing;
    CreatePath(outputPath);
    std::string device = RetrieveCurrentFileSystem(volumePath);
    return recover(firstCluster, CStringA(outputPath), sectorCount, device.data(), CStringA(destination),
                   size);
}

int CCoreDllApp::RecoverFileFromSector(char* volumePath, CStringA outputPath, uint64_t first, uint32_t second,
                                       uint64_t startSector, uint32_t third, uint32_t size) {
    const RequestHold hold(*this);
    if (hold.ScanRunning()) return rc::kCannotSave;
    SetOPLastError(0);
    if (!HoldsPlugIn()) SetFileSystemCode(GetFileSystem(volumePath, CStringA()));
    std::string device = RetrieveCurrentFileSystem(volumePath);
    if (FileSystemCode() == fscode::kNothing) {
        platform::SleepSeconds(kDetectAgainSeconds);
        SetFileSystemCode(GetFileSystem(volumePath, CStringA()));
    }
    const int code = FileSystemCode();
    if (!IsServedCode(code)) return UnservedAnswer();
    if (!HoldsPlugIn())
        if (const int bound = LoadPlugInLoadLibrary(code)) return bound;

    const auto start = reinterpret_cast<InitialisePlugInDFn>(BindPlugInFunction("InitialisePlugInD"));
    const auto recover =
        reinterpret_cast<RecoverFromKnownClusterFn>(BindPlugInFunction("RecoverFromKnownCluster"));
    const auto end = reinterpret_cast<DeInitializePlugInFn>(BindPlugInFunction("DeInitializePlugIn"));
    if (!start || !recover || !end) return rc::kPluginMissing;
    // Started without a callback: the save sends nothing.
    if (const int started = start(device.data(), nullptr)) return started;
    const int result =
        recover(CStringA(outputPath), MakeULarge(first), second, MakeULarge(startSector), third, size);
    end();
    return result;
}

int CCoreDllApp::RecoverDeletedPhysicalFiles(char* devicePath, int flag, int diskNumber, int bytesPerSector,
                                             CStringA outputPath, uint64_t first, uint32_t second,
                                             uint64_t startSector, uint32_t third, uint32_t size) {
    const RequestHold hold(*this);
    if (hold.ScanRunning()) return rc::kCannotSave;
    if (size == 0) {
        std::printf("\n\nFile size is zero for file\n");
        std::printf("\nFile name : %s", outputPath.GetString());
        std::fflush(stdout);
    }
    // No bundle, or a function missing, saves nothing: 100, never the 0 of a saved file.
    if (!HoldsPlugIn() && !HoldPlugInBundle(kWholeDiskBundle)) return rc::kPluginMissing;
    const auto start = reinterpret_cast<InitialisePlugInPhyFn>(BindPlugInFunction("InitialisePlugInPhy"));
    const auto recover = reinterpret_cast<PhysicalDriveRecoverFn>(BindPlugInFunction("PhysicalDriveRecover"));
    const auto end = reinterpret_cast<DeInitializePlugInFn>(BindPlugInFunction("DeInitializePlugIn"));
    if (!start || !recover || !end) return rc::kPluginMissing;
    // Its result is not looked at: the recovery's own answer tells whether the disk could be read.
    start(devicePath, flag, diskNumber, &ProcessFile);
    const int result = recover(devicePath, flag, diskNumber, bytesPerSector, CStringA(outputPath),
                               MakeULarge(first), second, MakeULarge(startSector), third, size);
    end();
    return result;
}
