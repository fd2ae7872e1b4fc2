// The core's exported functions: thin forwarders to theApp. Each catches everything, so no exception leaves
// the bundle.
#include "CoreApi.h"
#include "CoreGlobals.h"
#include "ExportGuard.h"
#include "PluginMessages.h"
#include "Registry.h"
#include "TestFiles.h"
#include "TextServices.h"
#include "ThreadData.h"

extern "C" {

// An exception during the setup is answered with the code of a stopped scan.
int Initialise(int mode, CStringA text) {
    return Guarded(rc::kStopped, [&] { return theApp.Initialise(mode, text); });
}

// The fallback differs from that of Initialise: an exception here reads as a missing plugin.
int GetFileStruct() {
    return Guarded(rc::kPluginMissing, [] { return theApp.GetFileStruct(); });
}

// ---- Scans: an exception in the middle of one counts as a stopped scan.
// -------------------------------------

int ScanDrive(char* volumePath, UserInterfaceCallback callback, void* context) {
    // The body may capture the parameters by reference because Guarded needs its result before it
    // can return, so they are still alive while the scan runs. The callback is called from inside
    // this call or from whatever the core does there; context is handed on untouched.
    return Guarded(rc::kStopped, [&] { return theApp.ScanDrive(volumePath, callback, context); });
}

int QuickScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    return Guarded(rc::kStopped, [&] { return theApp.QuickScan(volumePath, callback, context); });
}

int SectorScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    return Guarded(rc::kStopped, [&] { return theApp.SectorScan(volumePath, callback, context); });
}

// Takes a disk number and geometry where the volume scans take a path. The label sits between the
// callback and the start sector, and the core method expects the same order, so a reordering must
// be made in both places.
int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount,
                       UserInterfaceCallback callback, CStringA diskLabel, uint32_t startSector,
                       void* context) {
    return Guarded(rc::kStopped, [&] {
        return theApp.PhysicalSectorScan(diskNumber, bytesPerSector, sectorCount, callback, diskLabel,
                                         startSector, context);
    });
}

// The thread entries take one untyped record and leave its reading to threadentry, so its layout
// must agree with whoever fills it. An exception gives kOk here, where the direct QuickScan gives
// kStopped.
int ThreadProcQuickScan(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcQuickScan(record); });
}

int ThreadProcScanDrive(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcScanDrive(record); });
}

int ThreadProcSectorScan(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcSectorScan(record); });
}

// The fallback is kOk, while QL_WipeDrive answers 0 on an exception. The two results should not be
// read by one rule.
int ThreadProcWipe(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcWipe(record); });
}

// ---- Recovery and preview: an exception counts as a file that could not be saved.
// ------------------------

int QL_RecoverDeletedFiles(uint32_t firstClusterLow, uint32_t firstClusterHigh, CStringA outputPath,
                           uint32_t sectorCount, uint16_t fileSystem, char* volumePath,
                           char* destinationFolder, uint32_t size) {
    // The two 32-bit halves become one 64-bit cluster number: low 5 and high 1 give 4294967301.
    // The destination folder is turned into a CStringA inside the body, so an exception from that
    // conversion also ends as kCannotSave.
    return Guarded(rc::kCannotSave, [&] {
        _ULARGE_INTEGER cluster;
        cluster.LowPart = firstClusterLow;
        cluster.HighPart = firstClusterHigh;
        return theApp.RecoverDeletedFiles(cluster, outputPath, sectorCount, fileSystem, volumePath,
                                          CStringA(destinationFolder), size);
    });
}

// Ends in the same core method as QL_RecoverDeletedFiles, with the cluster already joined and the
// folder already a CStringA. A change to that method therefore affects both recovery and preview.
int RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t sectorCount,
                      uint16_t fileSystem, char* volumePath, CStringA destinationFolder, uint32_t size) {
    return Guarded(rc::kCannotSave, [&] {
        return theApp.RecoverDeletedFiles(firstCluster, outputPath, sectorCount, fileSystem, volumePath,
                                          destinationFolder, size);
    });
}

// first and startSector are 64-bit while second, third and size are 32-bit. Neighbouring integers
// convert silently, so a swapped pair would still compile.
int QL_RecoverFileFromSector(char* volumePath, CStringA outputPath, uint64_t first, uint32_t second,
                             uint64_t startSector, uint32_t third, uint32_t size) {
    return Guarded(rc::kCannotSave, [&] {
        return theApp.RecoverFileFromSector(volumePath, outputPath, first, second, startSector, third, size);
    });
}

// Goes through QL_RecoverFileFromSector and so shares its guard and its kCannotSave; a second
// guard here would add nothing.
int RecoverFromKnownCluster(char* volumePath, CStringA outputPath, uint64_t first, uint32_t second,
                            uint64_t startSector, uint32_t third, uint32_t size) {
    return QL_RecoverFileFromSector(volumePath, outputPath, first, second, startSector, third, size);
}

// Here the QL_ function holds the guarded call and the plain name forwards to it. For
// RecoverFilePhysical and UndeleteFile it is the other way round, so check the direction before
// changing one of a pair.
int QL_RecoverDeletedPhysicalFiles(char* devicePath, int flag, int diskNumber, int bytesPerSector,
                                   CStringA outputPath, uint64_t first, uint32_t second, uint64_t startSector,
                                   uint32_t third, uint32_t size) {
    return Guarded(rc::kCannotSave, [&] {
        return theApp.RecoverDeletedPhysicalFiles(devicePath, flag, diskNumber, bytesPerSector, outputPath,
                                                  first, second, startSector, third, size);
    });
}

int RecoverDeletedPhysicalFiles(char* devicePath, int flag, int diskNumber, int bytesPerSector,
                                CStringA outputPath, uint64_t first, uint32_t second, uint64_t startSector,
                                uint32_t third, uint32_t size) {
    return QL_RecoverDeletedPhysicalFiles(devicePath, flag, diskNumber, bytesPerSector, outputPath, first,
                                          second, startSector, third, size);
}

// The first parameter has no name because the core method takes only the target and the record; it
// remains so that callers can keep passing it.
int RecoverFilePhysical(uint16_t, CStringA target, _tagFindAdvScanFileStruct* record) {
    return Guarded(rc::kCannotSave, [&] { return theApp.RecoverFilePhysical(target, record); });
}

// Hands its number on only to fill the parameter that RecoverFilePhysical ignores. Its own work is
// to turn the target into a CStringA.
int QL_RecoverFileFromPhysical(uint16_t unused, char* target, _tagFindAdvScanFileStruct* record) {
    return RecoverFilePhysical(unused, CStringA(target), record);
}

// wideLongName is passed on as a plain char pointer beside the CStringA longName, and nothing here
// converts or copies its text. It must therefore stay valid until the call returns.
int UndeleteFile(char* devicePath, CStringA imagePath, CStringA shortName, CStringA longName,
                 uint8_t chainFlag, uint32_t word, int16_t status, CStringA fourthText, CStringA fifthText,
                 _ULARGE_INTEGER entrySector, uint32_t entryOffset, uint32_t count,
                 _ULARGE_INTEGER firstCluster, const char* wideLongName) {
    return Guarded(rc::kCannotSave, [&] {
        return theApp.UndeleteFile(devicePath, imagePath, shortName, longName, chainFlag, word, status,
                                   fourthText, fifthText, entrySector, entryOffset, count, firstCluster,
                                   wideLongName);
    });
}

// Five texts become CStringA on the way: the image path, both names, and the fourth and fifth
// text. devicePath and wideLongName go on as the pointers they came in as.
int QL_RecoverFileInplace(char* devicePath, char* imagePath, char* shortName, char* longName,
                          uint8_t chainFlag, uint32_t word, int16_t status, char* fourthText, char* fifthText,
                          _ULARGE_INTEGER entrySector, uint32_t entryOffset, uint32_t count,
                          _ULARGE_INTEGER firstCluster, const char* wideLongName) {
    return UndeleteFile(devicePath, CStringA(imagePath), CStringA(shortName), CStringA(longName), chainFlag,
                        word, status, CStringA(fourthText), CStringA(fifthText), entrySector, entryOffset,
                        count, firstCluster, wideLongName);
}

// firstCluster, size and chain are references the core can write to. What it stored before an
// exception stays in them, so a caller should look at the result before using them.
int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& firstCluster, uint32_t& size,
                    CStringA& chain) {
    return Guarded(rc::kCannotSave,
                   [&] { return theApp.GetClusterChain(devicePath, filePath, firstCluster, size, chain); });
}

// start and startIsCluster go on together unchanged; no conversion between clusters and sectors
// takes place at this level, so the pair must already agree when it arrives.
int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t word, uint16_t startIsCluster,
                   char* devicePath, const char* secondText, uint32_t length, int drive, int mode) {
    return Guarded(rc::kCannotSave, [&] {
        return theApp.RawFilePreview(start, tempPath, word, startIsCluster, devicePath, secondText, length,
                                     drive, mode);
    });
}

int QL_RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t word, uint16_t startIsCluster,
                      char* devicePath, const char* secondText, uint32_t length, int drive, int mode) {
    return RawFilePreview(start, tempPath, word, startIsCluster, devicePath, secondText, length, drive, mode);
}

// An exception gives kOk here, while RawFilePreview gives kCannotSave.
int RawPreview(char* devicePath, int flag, int diskNumber, CStringA outputPath, uint64_t first,
               uint32_t second, uint64_t startSector, uint32_t third, uint32_t size) {
    return Guarded(rc::kOk, [&] {
        return theApp.RawPreview(devicePath, flag, diskNumber, outputPath, first, second, startSector, third,
                                 size);
    });
}

int QL_RawPreview(char* devicePath, int flag, int diskNumber, char* outputPath, uint64_t first,
                  uint32_t second, uint64_t startSector, uint32_t third, uint32_t size) {
    return RawPreview(devicePath, flag, diskNumber, CStringA(outputPath), first, second, startSector, third,
                      size);
}

// ---- Pause
// ----------------------------------------------------------------------------------------------------

int QL_PauseEvent(char* volumePath, int flag) {
    // Only the path and the flag come from the caller. The two arguments between them are fixed at
    // zero, so this export cannot pass on a position.
    return Guarded(rc::kOk, [&] { return theApp.CallPauseEvent(volumePath, 0, MakeULarge(0), flag); });
}

// Takes no path, so the caller cannot say which disk is meant.
int QL_PausePhysicalEvent(int flag) {
    return Guarded(rc::kOk, [&] { return theApp.CallPausePhysicalEvent(flag); });
}

// Has a core method of its own instead of going through CallPauseEvent, so a change to one kind of
// pause does not by itself reach the other.
int QL_PauseQuickScan(char* volumePath, int flag) {
    return Guarded(rc::kOk, [&] { return theApp.PauseQuickScan(volumePath, flag); });
}

// ---- Volume list: an exception gives no block, as a failed allocation of one would.
// -----------------------

ListResult* OV_ReadVolume(int excludeImages) {
    // The result type is spelled out because nullptr alone has the type std::nullptr_t, not
    // ListResult*. Callers must check for null before they read the block.
    return Guarded<ListResult*>(nullptr, [&] { return theApp.ReadVolume(excludeImages); });
}

ListResult* RefreshVolume(int excludeImages) {
    return Guarded<ListResult*>(nullptr, [&] { return theApp.RefreshVolume(excludeImages); });
}

// An exception also gives 0, so a caller cannot tell it from a count of no drives.
int FATDriveCount() {
    return Guarded(0, [] { return theApp.ListFATDriveCount(); });
}

// ---- Whole-disk list: the same; the disk-image test answers true when it cannot tell.
// ----------------------

ListResult* QL_PysicalVolumeList(int excludeImages) {
    return Guarded<ListResult*>(nullptr, [&] { return theApp.PysicalVolumeList(excludeImages); });
}

ListResult* QL_PysicalRefreshVolume(int excludeImages) {
    return Guarded<ListResult*>(nullptr, [&] { return theApp.PysicalRefreshVolume(excludeImages); });
}

// With true as the fallback, false comes back only when the core's test ran to its end and said
// so.
bool QL_IsDriveDiskImage(char* name) {
    return Guarded(true, [&] { return theApp.IsDriveDiskImage(name); });
}

// ---- Wipe: an exception counts as a wipe that did not finish.
// --------------------------------------------

int QL_WipeDrive(UserInterfaceCallback callback, char* mountPath, void* context) {
    // CallWipe answers 1 after a full wipe, but also for a volume with nothing to write and for a
    // device that disappeared; only the messages tell these apart, by a range of 0 or by
    // "disconnected". A 0 does not mean the volume is untouched: a write may have failed halfway,
    // after the unmount and with part of the volume already zeroed. The callback comes first here,
    // unlike in the scans.
    return Guarded(0, [&] { return theApp.CallWipe(callback, mountPath, context); });
}

// ---- Results
// --------------------------------------------------------------------------------------------------

int QL_FreeMemory() {
    return Guarded(0, [] { return theApp.FreeMemory(); });
}

int QL_FreeQuickMemory() {
    return Guarded(0, [] { return theApp.FreeQuickMemory(); });
}

int QL_FreeNTFSMemory() {
    return Guarded(0, [] { return theApp.FreeNTFSMemory(); });
}

// ---- Request entry points and their thread entries: nothing is started.
// ----------------------------------

int QL_ScanSector(char* volumePath, UserInterfaceCallback callback) {
    // Leads to CallSectorScan, not to the SectorScan method behind the export of that name, and
    // has no context parameter to give back to the callback.
    return Guarded(rc::kOk, [&] { return theApp.CallSectorScan(volumePath, callback); });
}

int QL_QuickScan(char* volumePath, UserInterfaceCallback callback) {
    return Guarded(rc::kOk, [&] { return theApp.CallQuickScan(volumePath, callback); });
}

int QL_ScanForDeletedFiles(int number, char* firstText, char* volumePath, char* lastText) {
    return Guarded(rc::kOk, [&] { return theApp.CallScanDrive(number, firstText, volumePath, lastText); });
}

int QL_PhysicalDriveRecovery(int first, int second, uint32_t firstWord, int third, const char* text,
                             uint32_t lastWord) {
    return Guarded(rc::kOk, [&] {
        return theApp.CallPhysicalDriveRecovery(first, second, firstWord, third, text, lastWord);
    });
}

// Takes a partition number as well as a drive and goes to CallScanDisk, whereas ScanDisk further
// down takes only the drive and the two sectors. Both bounds are 64-bit.
int QL_ScanPartition(int drive, int partition, _ULARGE_INTEGER startSector, _ULARGE_INTEGER endSector) {
    return Guarded(rc::kOk, [&] { return theApp.CallScanDisk(drive, partition, startSector, endSector); });
}

// Passes one more text than ScanDiskForPartitions and reaches a different core method.
int QL_EnumeratePartitions(int drive, int partition, char* text) {
    return Guarded(rc::kOk, [&] { return theApp.CallScanDiskForPartitions(drive, partition, text); });
}

// The only thread entry here that answers kStopped on an exception; the others, for scans, wipe
// and image alike, answer kOk.
int ThreadProc(void* record) {
    return Guarded(rc::kStopped, [&] { return threadentry::ThreadProc(record); });
}

int ThreadProcCreateImage(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcCreateImage(record); });
}

int ThreadProcPhysicalSectorScan(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcPhysicalSectorScan(record); });
}

int ThreadProcScanDisk(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcScanDisk(record); });
}

int ThreadProcScanDiskForPartitions(void* record) {
    return Guarded(rc::kOk, [&] { return threadentry::ThreadProcScanDiskForPartitions(record); });
}

// ---- Partitions and images: Windows drives and libraries, nothing opened or loaded.
// ----------------------

int ScanDisk(int drive, _ULARGE_INTEGER startSector, _ULARGE_INTEGER endSector) {
    // The fallback is the plain number 1, not one of the rc codes used by the volume scans.
    return Guarded(1, [&] { return theApp.ScanDisk(drive, startSector, endSector); });
}

int ScanDiskForPartitions(int drive, int partition) {
    return theApp.ScanDiskForPartitions(drive, partition);
}

int GetPartitions(int drive) {
    return theApp.CallGetPartitions(drive);
}

// Accepts any argument list and reads none of it, so the answer is 0 whatever is passed.
int QL_Recoverability(...) {
    return 0;
}

int CreateImage(char* volumePath, CStringA imagePath) {
    return theApp.CreateImage(volumePath, imagePath);
}

int QL_CreateImage(char* volumePath, char* imagePath) {
    return Guarded(rc::kOk, [&] { return theApp.CallCreateImage(volumePath, imagePath); });
}

// ---- Secure delete: an exception counts as a file that could not be deleted.
// -----------------------------

int QL_SecureDelete(unsigned char enable, int passes) {
    return theApp.CallSecureDelete(enable, passes);
}

// The failure values differ: an exception gives -1 for a file but 1 for a folder, so one test
// cannot serve both calls.
int QL_SecureDeleteFile(const char* path) {
    return Guarded(-1, [&] { return theApp.CallSecureDeleteFile(path); });
}

int QL_SecureDeleteFolder(const char* path) {
    return Guarded(1, [&] { return theApp.CallSecureDeleteFolder(path); });
}

// ---- Strings, registry and test files
// --------------------------------------------------------------------

char* QL_CTimeToStr(const char* format, CGoodTime* time) {
    return CTimeToStr(format, time);
}

// Stores nothing and answers 1. The pass count has its own functions below.
int QL_WriteToRegistry() {
    return 1;
}

void QL_ReadFromRegistry() {}

// The flag chooses the name under which the count is stored, so a reader must use the same name to
// find it. The 1 says only that the save was called, not that it succeeded.
int QL_WriteNoPasses(uint32_t value, int flag) {
    SaveDWORDRegValue(0, "", PassCountValueName(flag), value);
    return 1;
}

// Looks up the name belonging to flag 1, whatever flag was used for the last write:
// QL_WriteNoPasses(3, 1) stores its 3 under the name read here.
void QL_ReadNoPasses() {
    LoadDWORDRegValue(0, "", PassCountValueName(1));
}

int testC(char* buffer) {
    return testfiles::TestC(buffer);
}

int testW(wchar_t* buffer) {
    return testfiles::TestW(buffer);
}

// An exception gives 1, here and in readWfileStream. No buffer length is passed, so the callee
// cannot learn the size from this call.
int readCfileStream(const char* path, char* buffer) {
    return Guarded(1, [&] { return testfiles::ReadCFileStream(path, buffer); });
}

int readWfileStream(const char* path) {
    return Guarded(1, [&] { return testfiles::ReadWFileStream(path); });
}

// ---- Object
// -----------------------------------------------------------------------------------------------------

int QL_CancelEvent() {
    // Takes no volume or disk, so unlike QL_PauseQuickScan it gives the caller no way to say which
    // scan is meant.
    return Guarded(rc::kOk, [] { return theApp.CancelEvent(); });
}

int QL_CallFormatDrive(uint32_t first, uint32_t second) {
    return Guarded(rc::kOk, [&] { return theApp.CallFormatDrive(first, second); });
}

} // extern "C"
