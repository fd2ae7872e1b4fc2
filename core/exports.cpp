// The core's exported functions: thin forwarders to theApp. Each catches everything, so no exception leaves
// the bundle.
#include "CoreApi.h"
#include "CoreGlobals.h"
#include "ExportGuard.h"
#include "PluginMessages.h"
#include "ThreadData.h"

extern "C" {

int Initialise(int mode, CStringA text) {
    return Guarded(rc::kStopped, [&] { return theApp.Initialise(mode, text); });
}

int GetFileStruct() {
    return Guarded(rc::kPluginMissing, [] { return theApp.GetFileStruct(); });
}

// ---- Scans: an exception in the middle of one counts as a stopped scan.
// -------------------------------------

int ScanDrive(char* volumePath, UserInterfaceCallback callback, void* context) {
    return Guarded(rc::kStopped, [&] { return theApp.ScanDrive(volumePath, callback, context); });
}

int QuickScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    return Guarded(rc::kStopped, [&] { return theApp.QuickScan(volumePath, callback, context); });
}

int SectorScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    return Guarded(rc::kStopped, [&] { return theApp.SectorScan(volumePath, callback, context); });
}

int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount,
                       UserInterfaceCallback callback, CStringA diskLabel, uint32_t startSector,
                       void* context) {
    return Guarded(rc::kStopped, [&] {
        return theApp.PhysicalSectorScan(diskNumber, bytesPerSector, sectorCount, callback, diskLabel,
                                         startSector, context);
    });
}

int ThreadProcQuickScan(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcQuickScan(record); });
}

int ThreadProcScanDrive(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcScanDrive(record); });
}

int ThreadProcSectorScan(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcSectorScan(record); });
}

// ---- Results
// --------------------------------------------------------------------------------------------------

int QL_FreeMemory() {
    return Guarded(0, [] { return theApp.FreeMemory(); });
}

int QL_FreeQuickMemory() {
    return Guarded(0, [] { return theApp.FreeQuickMemory(); });
}

// ---- Object
// -----------------------------------------------------------------------------------------------------

int QL_CancelEvent() {
    return Guarded(rc::kOk, [] { return theApp.CancelEvent(); });
}

int QL_CallFormatDrive(uint32_t first, uint32_t second) {
    return Guarded(rc::kOk, [&] { return theApp.CallFormatDrive(first, second); });
}

} // extern "C"
