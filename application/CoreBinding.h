// The application's binding of the recovery core: the Lintavel bundle is loaded from the application
// folder on the first wrapper call, its 19 functions are looked up by name, and the bundle stays loaded
// for the life of the process. A missing bundle, or a missing function when its wrapper is first called,
// prints "No definition for <name>" and aborts.
//
// The wrappers live in namespace ql::core: ten of them share their names with exports of the core, and
// the executable exports nothing, so the core's own calls never land in them.
#pragma once

#include "CoreTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ql {

// The bound functions, one per wrapper.
struct CoreTable {
    coreapi::SectorScanFn fp_SectorScan = nullptr;
    coreapi::QL_ScanSectorFn fp_DeepScan = nullptr;
    coreapi::ScanDriveFn fp_NormalScan = nullptr;
    coreapi::QL_RecoverDeletedFilesFn fp_RecoverNormalQuick = nullptr;
    coreapi::QL_RecoverFileFromSectorFn fp_RecoverDeep = nullptr;
    coreapi::QL_WipeDriveFn fp_WipeDrive = nullptr;
    coreapi::QL_CallFormatDriveFn fp_FormatDrive = nullptr;
    coreapi::QL_CancelEventFn fp_CancelEvent = nullptr;
    coreapi::QL_PauseEventFn fp_PauseContinueEvent = nullptr;
    coreapi::QL_FreeMemoryFn fp_FreeMemory = nullptr;
    coreapi::QuickScanFn fp_QuickScan = nullptr;
    coreapi::OV_ReadVolumeFn fp_ReadVolume = nullptr;
    coreapi::RefreshVolumeFn fp_RefreshVolume = nullptr;
    coreapi::QL_PysicalVolumeListFn fp_PysicalVolumeList = nullptr;
    coreapi::PhysicalSectorScanFn fp_PhysicalSectorScan = nullptr;
    coreapi::QL_RecoverDeletedPhysicalFilesFn fp_RecoverDeletedPhysicalFiles = nullptr;
    coreapi::QL_PausePhysicalEventFn fp_PausePhysicalEvent = nullptr;
    coreapi::QL_PysicalRefreshVolumeFn fp_PysicalRefreshVolume = nullptr;
    coreapi::FATDriveCountFn fp_FATDriveCount = nullptr;
};

class CoreBinding {
public:
    // Loads the core and looks up every function; aborts when the bundle does not load. Runs on the first
    // wrapper call, and again only when a wrapper finds its function missing.
    static void init();

    // Makes table the core, loading nothing. A function the table lacks then aborts its wrapper as a
    // missing export does. For tests.
    static void installTable(const CoreTable& table);

    // True once init() loaded the bundle or a table was installed.
    static bool isBound();

    // The bundle folder init() loads.
    static std::string bundlePath();

    // The disk number of a whole disk's BSD name: "disk" and a digit, the digits read as a decimal number
    // ("disk2s1" gives 2) that fits an int. Anything else is nothing, and no character past the name's
    // end is read.
    static std::optional<int> diskNumberOf(const char* bsdName);
};

namespace core {

int SectorScan(char* volumePath, UserInterfaceCallback callback, void* context);
int QL_DeepScan(char* volumePath, UserInterfaceCallback callback);
int QL_NormalScan(char* volumePath, UserInterfaceCallback callback, void* context);
int QL_WipeDrive(UserInterfaceCallback callback, char* volumePath, void* context);
int QL_FormatDrive(uint32_t first, uint32_t second);
int QL_CancelEvent();
int QL_PauseContinueEvent(char* volumePath, int flag);
int QL_FreeMemory();
int QL_QuickScan(char* volumePath, UserInterfaceCallback callback, void* context);
// The list wrappers ask for disk images too (exclude-images 0): an image attached as a loop device is a
// card the user may want to scan.
ListResult* OV_ReadVolume();
ListResult* QL_RefreshVolume();
ListResult* QL_PysicalVolumeList();
ListResult* QL_PysicalRefreshVolume();
// bsdName is "disk" and its number; it reaches the core as that number. Any other name answers 100.
int PhysicalSectorScan(const char* bsdName, int bytesPerSector, uint32_t sectorCount,
                       UserInterfaceCallback callback, CStringA label, uint32_t startSector, void* context);
// bsdName reaches the core as "/dev/" + bsdName and as its disk number, in place of diskNumber, which is
// not used. Any other name answers 100.
int QL_RecoverDeletedPhysicalFiles(const char* bsdName, int flag, int diskNumber, int bytesPerSector,
                                   CStringA outputPath, uint64_t first, uint32_t second, uint64_t startSector,
                                   uint32_t third, uint32_t size);
int QL_PausePhysicalEvent(int flag);
int QL_FATDriveCount();
int QL_RecoverDeep(char* volumePath, CStringA outputPath, uint64_t first, uint32_t second,
                   uint64_t startSector, uint32_t third, uint32_t size);
int QL_RecoverNormalQuick(uint32_t firstClusterLow, uint32_t firstClusterHigh, CStringA outputPath,
                          uint32_t sectorCount, uint16_t fileSystem, char* volumePath,
                          char* destinationFolder, uint32_t size);

} // namespace core

} // namespace ql
