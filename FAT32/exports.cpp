// The Fat32 bundle's exported functions: the exports every FAT plug-in shares (PluginExports.h) on theApp,
// and the ones only the Fat32 bundle has: the root entry count, the whole-disk start, save and scan, and
// the raw-preview start. (ThumbInfo, the exported preview result, is defined with the preview.)
#include "Fat32App.h"
#include "PluginExports.h"

QUENLO_FAT_PLUGIN_EXPORTS(theApp)

extern "C" {

int GetNumRootDirEntries() {
    return plugin::Guarded(0, [] { return theApp.GetNumRootDirEntries(); });
}

int InitialisePlugInPhy(char* devicePath, int usePath, int drive, FileFoundCallback callback) {
    return plugin::Guarded(rc::kReadFailed,
                           [&] { return theApp.InitializePhy(devicePath, usePath, drive, callback); });
}

int PhysicalDriveRecover(char* devicePath, int flag, int drive, int bytesPerSector, CStringA outputPath,
                         _ULARGE_INTEGER byteOffset, uint32_t unused1, _ULARGE_INTEGER baseSector,
                         uint32_t unused2, uint32_t size) {
    return plugin::Guarded(rc::kCannotSave, [&] {
        CStringA output(outputPath);
        return theApp.PhysicalDriveRecover(devicePath, flag, drive, bytesPerSector, output, byteOffset,
                                           unused1, baseSector, unused2, size);
    });
}

int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount, CStringA label,
                       uint32_t startSector, AdvScanCallback callback) {
    return plugin::Guarded(rc::kReadFailed, [&] {
        CStringA local(label);
        return theApp.PhysicalSectorScan(diskNumber, bytesPerSector, sectorCount, local, startSector,
                                         callback);
    });
}

int InitRawPreview(char* devicePath, int unused, FileFoundCallback callback) {
    return plugin::Guarded(0, [&] { return theApp.InitializeRawPreview(devicePath, unused, callback); });
}

} // extern "C"
