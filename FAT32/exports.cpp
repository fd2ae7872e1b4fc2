// The Fat32 bundle's exported functions: thin forwarders to theApp. Each catches everything, so no
// exception leaves the bundle; a failure there counts as a failed read (3), as memory exhaustion in the
// middle of a scan does.
#include "Fat32App.h"
#include "PluginApi.h"
#include "PluginMessages.h"

#include <thread>

namespace {

template <typename Call> int Guarded(int onFailure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return onFailure;
    }
}

} // namespace

extern "C" {

int InitialisePlugInD(char* devicePath, FileFoundCallback callback) {
    return Guarded(rc::kReadFailed, [&] { return theApp.CFATFileSystem::Initialize(devicePath, callback); });
}

int InitialisePlugInI(CStringA imagePath, FileFoundCallback callback) {
    return Guarded(rc::kReadFailed, [&] {
        CStringA local(imagePath);
        return theApp.Initialize(local, callback);
    });
}

int DeInitializePlugIn() {
    return Guarded(rc::kReadFailed, [] { return theApp.DeInitialize(); });
}

int ScanDrive() {
    return Guarded(rc::kReadFailed, [] { return theApp.ScanDrive(); });
}

int ScanDisk() {
    return ScanDrive();
}

int GetNumRootDirEntries() {
    return Guarded(0, [] { return theApp.GetNumRootDirEntries(); });
}

int CallPauseScan(int state) {
    return Guarded(0, [&] {
        std::this_thread::yield(); // a zero-length sleep: lets the scan thread run first
        theApp.SetPauseContinueStop(state);
        return 0;
    });
}

// ---- Quick scan, saving found files, saving from a whole disk. -------------------------------------------

int QuickScan(char* devicePath, QuickScanCallback callback) {
    return Guarded(rc::kReadFailed, [&] { return theApp.QuickScan(devicePath, callback); });
}

int PauseQuickScan(int state) {
    return Guarded(0, [&] {
        std::this_thread::yield(); // two zero-length sleeps: let the scan thread run first
        std::this_thread::yield();
        theApp.SetQuickScanPause(static_cast<uint8_t>(state & 0xFF));
        return 0;
    });
}

int RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t unused1, char* devicePath,
                      CStringA unused2, uint32_t size) {
    return Guarded(rc::kCannotSave, [&] {
        CStringA output(outputPath), other(unused2);
        return theApp.CFATFileSystem::RecoverForPreview(firstCluster, output, unused1, devicePath, other,
                                                        size);
    });
}

int RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER unused1, uint32_t unused2,
                            _ULARGE_INTEGER startSector, uint32_t unused3, uint32_t size) {
    return Guarded(rc::kCannotSave, [&] {
        CStringA output(outputPath);
        return theApp.CFATFileSystem::RecoverFromKnownCluster(output, unused1, unused2, startSector, unused3,
                                                              size);
    });
}

int InitialisePlugInPhy(char* devicePath, int usePath, int drive, FileFoundCallback callback) {
    return Guarded(rc::kReadFailed,
                   [&] { return theApp.InitializePhy(devicePath, usePath, drive, callback); });
}

int PhysicalDriveRecover(char* devicePath, int flag, int drive, int bytesPerSector, CStringA outputPath,
                         _ULARGE_INTEGER byteOffset, uint32_t unused1, _ULARGE_INTEGER baseSector,
                         uint32_t unused2, uint32_t size) {
    return Guarded(rc::kCannotSave, [&] {
        CStringA output(outputPath);
        return theApp.CFATFileSystem::PhysicalDriveRecover(devicePath, flag, drive, bytesPerSector, output,
                                                           byteOffset, unused1, baseSector, unused2, size);
    });
}

int RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct* record) {
    return Guarded(rc::kCannotSave, [&] {
        CStringA output(outputPath);
        return theApp.CFATFileSystem::RecoverFilePhysical(output, record);
    });
}

// ---- Signature scans, the physical-drive start and the no-op check ------------------------------------

int InitialisePlugInP(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback) {
    return Guarded(rc::kReadFailed,
                   [&] { return theApp.CFATFileSystem::Initialize(drive, startSector, callback); });
}

int SectorScan(char* devicePath, AdvScanCallback callback) {
    return Guarded(rc::kReadFailed, [&] { return theApp.SectorScan(devicePath, callback); });
}

int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount, CStringA label,
                       uint32_t startSector, AdvScanCallback callback) {
    return Guarded(rc::kReadFailed, [&] {
        CStringA local(label);
        return theApp.CFATFileSystem::PhysicalSectorScan(diskNumber, bytesPerSector, sectorCount, local,
                                                         startSector, callback);
    });
}

int CheckFileInFAT(_ULARGE_INTEGER, CStringA, uint32_t, CStringA&) {
    return 0;
}

// ---- Undelete in place, cluster chains and cross-link checks, the raw-photo preview ----------------------
// (ThumbInfo, the exported preview result, is defined with the preview in RawPreview.cpp.)

int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster, uint32_t unused1,
                short unused2, CStringA unused3, CStringA unused4, _ULARGE_INTEGER entrySector,
                uint32_t entryOffset, uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                const char* wideLongName) {
    return Guarded(rc::kReadFailed, [&] {
        CStringA name(shortName), text(longName), third(unused3), fourth(unused4);
        return theApp.RecoverFile(name, text, singleCluster, unused1, unused2, third, fourth, entrySector,
                                  entryOffset, sectorCount, firstCluster, wideLongName);
    });
}

int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector, uint32_t& entryOffset,
                    CStringA& chain) {
    return Guarded(rc::kReadFailed, [&] {
        CStringA path(filePath);
        return theApp.GetClusterChain(devicePath, path, entrySector, entryOffset, chain);
    });
}

int CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA unused, uint32_t size, short flag, short& status,
                    CStringA& chain, uint32_t& count) {
    return Guarded(rc::kStopped, [&] {
        CStringA text(unused);
        return theApp.CheckCrossLinks(firstCluster, text, size, flag, status, chain, count);
    });
}

int InitRawPreview(char* devicePath, int unused, FileFoundCallback callback) {
    return Guarded(0, [&] { return theApp.InitializeRawPreview(devicePath, unused, callback); });
}

int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t unused1, unsigned short clusterFlag,
                   char* devicePath, const char* unused2, uint32_t length, int drive,
                   ThumbCallback callback) {
    return Guarded(rc::kReadFailed, [&] {
        return theApp.RawFilePreview(start, tempPath, unused1, clusterFlag, devicePath, unused2, length,
                                     drive, callback);
    });
}

} // extern "C"
