// The scan requests: the normal, quick and signature scan of a mounted volume and the signature scan of a
// whole disk, each from its callback to the plug-in's scan with a receiver of the relay.
//
// Implementation notes:
// - The device node is a std::string handed to the plug-in as its writable characters: no buffer to free
//   on any of the early returns.
// - Slots are copied under the binding's lock and called after it is let go (a pause request on another
//   thread reaches the same plug-in meanwhile).
// - A function the binding does not require is tested before it is called: a missing FAT32
//   GetNumRootDirEntries leaves the boot sector's root-entry count as the range; a missing SectorScan (HFS
//   binds without requirements) or PhysicalSectorScan answers 100 with nothing sent.
// - Each request marks its run from its first step (ScanGuard.cpp) and tells when its plug-in is started:
//   after InitialisePlugInD for the normal scan, after the bind for the others. A pause given before that
//   is handed over there, so a stop sent during the detection ends the scan at its first check.
#include "CoreDllApp.h"

#include "ResultRelay.h"

#include "PluginMessages.h"

#include "SleepHook.h"

#include <cstdio>

namespace {

bool IsFatCode(int code) {
    return code == fscode::kFat12 || code == fscode::kFat16 || code == fscode::kFat32;
}

} // namespace

int CCoreDllApp::PrepareVolumeRequest(const char* volumePath, UserInterfaceCallback callback, void* context,
                                      bool retryOnNothing, std::string& device) {
    if (retryOnNothing) {
        LoadSettingsFile();
        SetOPLastError(0);
    }
    m_pCallback = callback;
    m_pContext = context;
    UnloadPlugIn();
    device = RetrieveCurrentFileSystem(volumePath);
    int code = GetFileSystem(volumePath, CStringA());
    SetFileSystemCode(code);
    if (code == fscode::kNothing && retryOnNothing) {
        platform::SleepSeconds(kDetectAgainSeconds);
        code = GetFileSystem(volumePath, CStringA());
        SetFileSystemCode(code);
    }
    return code;
}

int CCoreDllApp::ScanDrive(char* volumePath, UserInterfaceCallback callback, void* context) {
    ScanRun run(*this);
    std::string device;
    const int code = PrepareVolumeRequest(volumePath, callback, context, false, device);
    ReadFilesToScan();
    if (code == fscode::kHfs) {
        std::printf("\nDrive selected is HFS it does not support Normal scan\n");
        std::fflush(stdout);
        return int(GetOPLastError());
    }
    if (!IsFatCode(code)) return int(GetOPLastError());
    if (const int bound = LoadPlugInLoadLibrary(code)) return bound;

    const PluginFunctions plugin = PlugInSlots();
    if (const int started = plugin.InitialisePlugInD(device.data(), &ProcessFile)) return started;
    run.Started(false);
    if (code == fscode::kFat32 && plugin.GetNumRootDirEntries)
        SetScanRange(uint32_t(plugin.GetNumRootDirEntries()));
    relay::SendToApplication(msg::kSetRange, ScanRange());
    const int result = plugin.ScanDrive();
    plugin.DeInitializePlugIn();
    return result;
}

int CCoreDllApp::QuickScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    ScanRun run(*this);
    std::string device;
    const int code = PrepareVolumeRequest(volumePath, callback, context, true, device);
    if (!IsFatCode(code)) return int(GetOPLastError());
    if (const int bound = LoadPlugInLoadForQuickScan(code)) return bound;
    const QuickScanFn scan = PlugInSlots().QuickScan;
    if (!scan) return rc::kOk;
    run.Started(false);
    return scan(device.data(), &ProcessFileQuick);
}

int CCoreDllApp::SectorScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    ScanRun run(*this);
    std::string device;
    const int code = PrepareVolumeRequest(volumePath, callback, context, true, device);
    if (!IsFatCode(code) && code != fscode::kHfs) return int(GetOPLastError());
    if (const int bound = LoadPlugInLoadLibrary(code)) return bound;
    const SectorScanFn scan = PlugInSlots().SectorScan;
    if (!scan) return rc::kPluginMissing;
    run.Started(false);
    return scan(device.data(), &ProcessScannedFile);
}

int CCoreDllApp::PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount,
                                    UserInterfaceCallback callback, CStringA diskLabel, uint32_t startSector,
                                    void* context) {
    ScanRun run(*this);
    m_pCallback = callback;
    m_pContext = context;
    UnloadPlugIn();
    if (!HoldPlugInBundle(kWholeDiskBundle)) return rc::kOk;
    const auto scan = reinterpret_cast<PhysicalSectorScanFn>(BindPlugInFunction("PhysicalSectorScan"));
    if (!scan) return rc::kPluginMissing;
    run.Started(true);
    return scan(diskNumber, bytesPerSector, sectorCount, CStringA(diskLabel), startSector,
                &ProcessScannedFile);
}
