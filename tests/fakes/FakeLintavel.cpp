// A stand-in for the core bundle Lintavel, for the application's binding tests. It exports the 19
// functions the application binds, with the core's signatures, and appends one line per call (its name and
// arguments) to the file named by QUENLO_FAKE_CORE_LOG; "load" is written when the bundle is loaded.
// Each function answers a code of its own, so a test sees that results come back unchanged.
//
// Variants by compile definition: QUENLO_FAKE_NO_SCANDRIVE, QUENLO_FAKE_NO_FATDRIVECOUNT.
#include "CoreTypes.h"
#include "Environment.h"
#include "QuenloExport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

// The log is opened, appended to and closed again for each line, so a test can read it while the
// bundle is still loaded and finds every finished call there. With no path set, or when the file
// cannot be opened, the line is dropped and the caller still gets its normal answer.
void logLine(const std::string& line) {
    const char* path = platform::TestSeam("QUENLO_FAKE_CORE_LOG");
    if (!path) return;
    if (FILE* log = std::fopen(path, "a")) {
        // The line goes in as an argument, not as the format, so a percent sign in a logged path
        // is written as it stands.
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

// A std::string must not be built from a null pointer, so null gets a text of its own in the log.
std::string text(const char* s) {
    return s ? std::string(s) : std::string("(null)");
}

// A CStringA argument as "<text>#<reference count>".
std::string counted(const CStringA& s) {
    // The string is taken by reference, so no copy is made here that could alter the count being
    // reported.
    return std::string(s.GetString()) + "#" + std::to_string(s.GetData()->nRefs);
}

// Only the presence of the pointer is logged: an address changes from run to run, and a test could
// not compare the whole line with a fixed text.
std::string pointer(const void* p) {
    return p ? "set" : "null";
}

// Tells the caller's callback once, on the caller's thread, that the request arrived.
void report(UserInterfaceCallback callback, const char* name, uint32_t value, void* context) {
    // A null callback is allowed. The exports log before they report, so the call is on record
    // either way.
    if (!callback) return;
    // The message lives on this stack frame, so a callback that wants to keep it must copy it
    // before returning.
    _Message1 message;
    message.m_pszName = name;
    message.m_dwValue = value;
    message.m_pContext = context;
    callback(message, nullptr);
}

// The records of the lists live as long as the bundle, as the core's do.
_driveInfo g_volume{0xF8,
                    const_cast<char*>("/media/tester/CARD"),
                    const_cast<char*>("FAT32"),
                    0x29,
                    8,
                    512,
                    1000,
                    512000ull,
                    1048576ull,
                    1,
                    const_cast<char*>("/dev/sdz1")};
// The fields point at string literals behind a const_cast, so they must be neither written through
// nor freed.
PysicalDrive g_disk{const_cast<char*>("disk8388624"), const_cast<char*>("MBR"), 0, 2048,
                    const_cast<char*>("Fake Card")};

// Each call allocates a new block and a new pointer array with malloc, and both pass to the
// caller. The record itself is not copied: the slot points at the static object, so only the array
// and the block may go to free, the array first because the block holds its address.
ListResult* listOf(void* record) {
    auto* block = static_cast<ListResult*>(std::malloc(sizeof(ListResult)));
    block->m_nCount = 1;
    // There is room for exactly one pointer, so this size and m_nCount have to change together.
    block->m_ppRecords = static_cast<void**>(std::malloc(sizeof(void*)));
    block->m_ppRecords[0] = record;
    return block;
}

// The constructor of this static object runs while the bundle is being loaded, before a caller can
// look up an export, so "load" precedes the lines of the calls. The log variable must therefore be
// set before the load.
struct LoadNote {
    LoadNote() { logLine("load"); }
} g_loadNote;

} // namespace

extern "C" {

// The log line comes first, then the callback, then the return, and the message carries the same
// 13 as the result. A call with a non-null context logs "SectorScan /media/tester/CARD set".
QUENLO_EXPORT int SectorScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    logLine("SectorScan " + text(volumePath) + " " + pointer(context));
    report(callback, "SectorScan", 13, context);
    return 13;
}

// This signature has no context, so the log tells whether a callback came instead. The callback is
// never called.
QUENLO_EXPORT int QL_ScanSector(char* volumePath, UserInterfaceCallback callback) {
    logLine("QL_ScanSector " + text(volumePath) + " " + pointer(reinterpret_cast<void*>(callback)));
    return 14;
}

#ifndef QUENLO_FAKE_NO_SCANDRIVE
// In the variant without this export, a lookup of its name fails, while the rest of the bundle
// stays usable.
QUENLO_EXPORT int ScanDrive(char* volumePath, UserInterfaceCallback callback, void* context) {
    logLine("ScanDrive " + text(volumePath) + " " + pointer(context));
    report(callback, "ScanDrive", 11, context);
    return 11;
}
#endif

// The two cluster halves are logged apart and low first, so low 5 and high 1 appear as "5 1" and a
// swap of the two shows. The count after the path is the one seen while the by-value parameter is
// alive.
QUENLO_EXPORT int QL_RecoverDeletedFiles(uint32_t firstClusterLow, uint32_t firstClusterHigh,
                                         CStringA outputPath, uint32_t sectorCount, uint16_t fileSystem,
                                         char* volumePath, char* destinationFolder, uint32_t size) {
    logLine("QL_RecoverDeletedFiles " + std::to_string(firstClusterLow) + " " +
            std::to_string(firstClusterHigh) + " " + counted(outputPath) + " " + std::to_string(sectorCount) +
            " " + std::to_string(fileSystem) + " " + text(volumePath) + " " + text(destinationFolder) + " " +
            std::to_string(size));
    return 21;
}

// The 64-bit arguments are logged in full: a start sector of 4294967296 cut to 32 bits on the way
// would show as 0.
QUENLO_EXPORT int QL_RecoverFileFromSector(char* volumePath, CStringA outputPath, uint64_t first,
                                           uint32_t second, uint64_t startSector, uint32_t third,
                                           uint32_t size) {
    logLine("QL_RecoverFileFromSector " + text(volumePath) + " " + counted(outputPath) + " " +
            std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(startSector) + " " +
            std::to_string(third) + " " + std::to_string(size));
    return 22;
}

// The callback comes first here, unlike in the scans, but the log keeps to path and context.
// Nothing is written to the path.
QUENLO_EXPORT int QL_WipeDrive(UserInterfaceCallback callback, char* mountPath, void* context) {
    logLine("QL_WipeDrive " + text(mountPath) + " " + pointer(context));
    report(callback, "QL_WipeDrive", 1, context);
    return 1;
}

QUENLO_EXPORT int QL_CallFormatDrive(uint32_t first, uint32_t second) {
    logLine("QL_CallFormatDrive " + std::to_string(first) + " " + std::to_string(second));
    return 31;
}

QUENLO_EXPORT int QL_CancelEvent() {
    logLine("QL_CancelEvent");
    return 32;
}

// The flag is only logged. No state is kept, so a pause has no effect on later calls.
QUENLO_EXPORT int QL_PauseEvent(char* volumePath, int flag) {
    logLine("QL_PauseEvent " + text(volumePath) + " " + std::to_string(flag));
    return 33;
}

// Blocks handed out by the list functions are not touched by this call.
QUENLO_EXPORT int QL_FreeMemory() {
    logLine("QL_FreeMemory");
    return 34;
}

QUENLO_EXPORT int QuickScan(char* volumePath, UserInterfaceCallback callback, void* context) {
    logLine("QuickScan " + text(volumePath) + " " + pointer(context));
    report(callback, "QuickScan", 12, context);
    return 12;
}

// The argument is logged but filters nothing: 0 and 1 both give the one volume record.
QUENLO_EXPORT ListResult* OV_ReadVolume(int excludeImages) {
    logLine("OV_ReadVolume " + std::to_string(excludeImages));
    return listOf(&g_volume);
}

QUENLO_EXPORT ListResult* RefreshVolume(int excludeImages) {
    logLine("RefreshVolume " + std::to_string(excludeImages));
    return listOf(&g_volume);
}

// The slots are untyped, so the caller must know from the function it called that this record is a
// PysicalDrive and not a _driveInfo.
QUENLO_EXPORT ListResult* QL_PysicalVolumeList(int excludeImages) {
    logLine("QL_PysicalVolumeList " + std::to_string(excludeImages));
    return listOf(&g_disk);
}

// The callback sits between the logged arguments in the signature but is left out of the line.
QUENLO_EXPORT int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount,
                                     UserInterfaceCallback callback, CStringA diskLabel, uint32_t startSector,
                                     void* context) {
    logLine("PhysicalSectorScan " + std::to_string(diskNumber) + " " + std::to_string(bytesPerSector) + " " +
            std::to_string(sectorCount) + " " + counted(diskLabel) + " " + std::to_string(startSector) + " " +
            pointer(context));
    report(callback, "PhysicalSectorScan", 15, context);
    return 15;
}

QUENLO_EXPORT int QL_RecoverDeletedPhysicalFiles(char* devicePath, int flag, int diskNumber,
                                                 int bytesPerSector, CStringA outputPath, uint64_t first,
                                                 uint32_t second, uint64_t startSector, uint32_t third,
                                                 uint32_t size) {
    logLine("QL_RecoverDeletedPhysicalFiles " + text(devicePath) + " " + std::to_string(flag) + " " +
            std::to_string(diskNumber) + " " + std::to_string(bytesPerSector) + " " + counted(outputPath) +
            " " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(startSector) +
            " " + std::to_string(third) + " " + std::to_string(size));
    return 23;
}

QUENLO_EXPORT int QL_PausePhysicalEvent(int flag) {
    logLine("QL_PausePhysicalEvent " + std::to_string(flag));
    return 35;
}

QUENLO_EXPORT ListResult* QL_PysicalRefreshVolume(int excludeImages) {
    logLine("QL_PysicalRefreshVolume " + std::to_string(excludeImages));
    return listOf(&g_disk);
}

#ifndef QUENLO_FAKE_NO_FATDRIVECOUNT
// The answer is a fixed code and bears no relation to the one-record lists.
QUENLO_EXPORT int FATDriveCount() {
    logLine("FATDriveCount");
    return 36;
}
#endif

} // extern "C"

// The exports have exactly the types the application binds them into.
static_assert(std::is_same_v<decltype(&SectorScan), coreapi::SectorScanFn>);
// Exports with C linkage are found by name alone, so a changed parameter would still bind and only
// go wrong at the call. These checks turn it into a build error, even for int against uint32_t.
static_assert(std::is_same_v<decltype(&QL_ScanSector), coreapi::QL_ScanSectorFn>);
static_assert(std::is_same_v<decltype(&QL_RecoverDeletedFiles), coreapi::QL_RecoverDeletedFilesFn>);
static_assert(std::is_same_v<decltype(&QL_RecoverFileFromSector), coreapi::QL_RecoverFileFromSectorFn>);
static_assert(std::is_same_v<decltype(&QL_WipeDrive), coreapi::QL_WipeDriveFn>);
static_assert(std::is_same_v<decltype(&QL_CallFormatDrive), coreapi::QL_CallFormatDriveFn>);
static_assert(std::is_same_v<decltype(&QL_CancelEvent), coreapi::QL_CancelEventFn>);
static_assert(std::is_same_v<decltype(&QL_PauseEvent), coreapi::QL_PauseEventFn>);
static_assert(std::is_same_v<decltype(&QL_FreeMemory), coreapi::QL_FreeMemoryFn>);
static_assert(std::is_same_v<decltype(&QuickScan), coreapi::QuickScanFn>);
static_assert(std::is_same_v<decltype(&OV_ReadVolume), coreapi::OV_ReadVolumeFn>);
static_assert(std::is_same_v<decltype(&RefreshVolume), coreapi::RefreshVolumeFn>);
static_assert(std::is_same_v<decltype(&QL_PysicalVolumeList), coreapi::QL_PysicalVolumeListFn>);
static_assert(std::is_same_v<decltype(&PhysicalSectorScan), coreapi::PhysicalSectorScanFn>);
static_assert(
    std::is_same_v<decltype(&QL_RecoverDeletedPhysicalFiles), coreapi::QL_RecoverDeletedPhysicalFilesFn>);
static_assert(std::is_same_v<decltype(&QL_PausePhysicalEvent), coreapi::QL_PausePhysicalEventFn>);
static_assert(std::is_same_v<decltype(&QL_PysicalRefreshVolume), coreapi::QL_PysicalRefreshVolumeFn>);
#ifndef QUENLO_FAKE_NO_SCANDRIVE
// The guard must match the one around the definition, or the variant would name an undeclared
// function and not build.
static_assert(std::is_same_v<decltype(&ScanDrive), coreapi::ScanDriveFn>);
#endif
#ifndef QUENLO_FAKE_NO_FATDRIVECOUNT
static_assert(std::is_same_v<decltype(&FATDriveCount), coreapi::FATDriveCountFn>);
#endif
