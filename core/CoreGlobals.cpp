// The core's globals, built in this order when the bundle is loaded: the kept batches, the two lists (the
// disk list with the records its refreshes replaced), the "CHECK_FILE" text, then theApp. The pointers are
// constant-initialised to null; the kept batches go last, when everything that could reach them is gone.
#include "CoreGlobals.h"

#include "ListBlock.h"

ResultStore g_Results;
std::vector<_driveInfo*> VectorDeviceList;
namespace {
// The volume records go with the core when it is unloaded (the application never unloads it; tests do).
struct VolumeListRelease {
    ~VolumeListRelease() { FreeRecords(VectorDeviceList, &FreeVolumeRecord); }
} g_VolumeListRelease;
} // namespace
std::vector<PysicalDrive*> VectorPysicalDeviceList;
std::vector<PysicalDrive*> g_KeptDiskRecords;
namespace {
// The disk records, listed and replaced, go with the core as well.
struct DiskListRelease {
    ~DiskListRelease() {
        FreeRecords(VectorPysicalDeviceList, &FreeDiskRecord);
        FreeRecords(g_KeptDiskRecords, &FreeDiskRecord);
    }
} g_DiskListRelease;
} // namespace
_CheckFileStructs m_ptCheckFile;
CCoreDllApp theApp;

_FindFileStructsQuick* g_pFileStruct = nullptr;
_FindScannedFileStruct** gFilesRecoverd = nullptr;
_CheckFileStructs* m_pFileDetails = nullptr;
_FindFileStructs* g_ptNTFSNormal = nullptr;
