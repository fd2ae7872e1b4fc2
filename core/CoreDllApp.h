// CCoreDllApp: all state of the recovery core, held by the one global object theApp. The exported
// functions forward to its members.
//
// Locking. One small mutex (m_SlotLock) guards the plug-in bundle and its function slots, the Sectrel
// bundle, its slots and use count, and the boot-sector state. It is held while a bundle is loaded, bound,
// looked up in or unloaded, and never while a plug-in function runs: a pause request must reach a plug-in
// while a scan of the same plug-in runs on another thread. A caller takes a copy of a slot under the lock
// and calls it after letting go.
#pragma once

#include "BootSectorInfo.h"
#include "CoreRecords.h"
#include "CoreTypes.h"
#include "DiskAccessApi.h"
#include "PluginTypes.h"

#include "Bundle.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// File-system codes of detection.
namespace fscode {
inline constexpr int kNothing = 0; // nothing detected; also when Sectrel cannot be loaded
inline constexpr int kFat12 = 1;
inline constexpr int kFat16 = 2;
inline constexpr int kFat32 = 3;
inline constexpr int kNtfs = 4;
inline constexpr int kHfs = 5;
inline constexpr int kMsdosUnread = 6; // "msdos" whose boot sector could not be read
inline constexpr int kQueryFailed = -1;
} // namespace fscode

// A bundle the core loaded: its folder, and the handle of its shared object, or null when the folder
// exists but its shared object did not load (look-ups in it then find nothing).
struct CoreBundle {
    std::string folder;
    platform::BundleRef handle = nullptr;
};

// What one detection found. The caller decides what to keep of it.
struct FileSystemDetection {
    int code = fscode::kNothing;
    uint32_t lastError = 0; // 1 Sectrel or one of its functions missing; else the open's error
    std::string devicePath; // the device node read, when one was looked up
    std::optional<BootSectorInfo> bootSector; // when sector 0 was read
};

class CCoreDllApp {
public:
    CCoreDllApp();
    ~CCoreDllApp();
    CCoreDllApp(const CCoreDllApp&) = delete;
    CCoreDllApp& operator=(const CCoreDllApp&) = delete;

    // ---- Object ----------------------------------------------------------------------------------------
    int Initialise(int mode, CStringA text);
    int CancelEvent() const { return 0; }
    int CallFormatDrive(uint32_t, uint32_t) const { return 0; }
    uint32_t GetOPLastError() const { return m_dwLastError.load(); }
    void SetOPLastError(uint32_t error) { m_dwLastError.store(error); }
    int FileSystemCode() const { return m_nFileSystem.load(); }
    void SetFileSystemCode(int code) { m_nFileSystem.store(code); }

    // ---- Plug-in bundles -------------------------------------------------------------------------------
    // The bundle path of the stored file-system code, or null; the argument is not used.
    const char* GetBundleForFileSystem(int unused = 0) const;
    // Loads a bundle given relative to the application folder. Nothing for a null path; the message for a
    // folder that is missing (nothing) or whose shared object does not load (a reference without handle).
    static std::optional<CoreBundle> LoadBundle(const char* relativePath);
    // Holds the bundle of the stored code and binds the plug-in interface: 0, or 100 when there is no
    // bundle or a function the check type requires is missing.
    int LoadPlugInLoadLibrary(int checkType);
    // Holds the bundle of the stored code and binds QuickScan and PauseQuickScan: 0, or 100 without bundle.
    int LoadPlugInLoadForQuickScan(int unused = 0);
    // Binds the plug-in of code 2's rules and calls the slot no binding fills: 100.
    int GetFileStruct();
    // Holds the bundle at a path relative to the application folder, whatever the stored code says; false
    // when there is none.
    bool HoldPlugInBundle(const char* relativePath);
    // Unloads the held plug-in and clears every plug-in slot.
    void UnloadPlugIn();
    // Looks `name` up in the held plug-in, stores it in its slot and returns it (null without a plug-in).
    void* BindPlugInFunction(const char* name);
    bool HoldsPlugIn() const;
    std::optional<CoreBundle> HeldPlugIn() const;
    PluginFunctions PlugInSlots() const;

    // ---- File-system detection -------------------------------------------------------------------------
    // The type code of the file system at a mount path (the statfs question): 6 "msdos", 5 "hfs", 4 ntfs
    // and ntfs3, -1 for any other type or a path that does not exist.
    int FileSystemType(const char* mountPath) const;
    // The device node mounted exactly at mountPath, or "".
    std::string RetrieveCurrentFileSystem(const char* mountPath) const;
    // The device node of the mount-table entry numbered volumeIndex, or "".
    std::string RetrieveCurrentFileSystem(int volumeIndex) const;
    std::string retrieveCurrentDriveInfo(int volumeIndex) const;
    // Detects the file system at a mount path; reads sector 0 of an "msdos" volume through Sectrel.
    // Changes nothing of the object but Sectrel's use count: lists keep what they need of the value.
    FileSystemDetection DetectFileSystem(const char* mountPath);
    // Detection for a scan or recovery request: stores the last error and the boot-sector state; the
    // text is not used. Callers store the result as the file-system code.
    int GetFileSystem(const char* mountPath, CStringA unused);
    // Partition form: no disk library on this platform. Type 0, last error 1, result 1.
    int GetFileSystem(int drive, _ULARGE_INTEGER startSector, int& type);
    // The FAT decision on sector 0, kept as the boot-sector state: 1, 2, 3 or 4.
    int ParseBootSector(const unsigned char* sector);
    int ParseBootSectorNTFS(const unsigned char* sector, ntfs_boot_sec_t& bootSector,
                            _ULARGE_INTEGER& totalSectors, unsigned short& sectorsPerCluster) const;
    // Block count and size of the HFS, HFS+ or HFSX volume on a device; false (0 and 0) when there is none.
    bool ParseHeaderForHFS(const char* devicePath, uint64_t* totalBlocks, uint32_t* blockSize) const;

    // The boot sector of the last scan or recovery detection, if any.
    std::optional<BootSectorInfo> LastBootSector() const;
    uint32_t ScanRange() const { return m_dwScanRange.load(); }
    // While a wipe runs it holds a copy of the boot sector's first 90 bytes, which detection refreshes.
    void SetWipeBootCopy(bool present);
    std::optional<std::array<uint8_t, 90>> WipeBootCopy() const;

    // ---- Scan requests ---------------------------------------------------------------------------------
    // Each stores the callback and context for the scan's messages, unloads the held plug-in, detects the
    // volume (a whole disk is always Fat32's) and runs the plug-in's scan with a receiver of the relay.
    // Result: the plug-in scan's own; 100 when its bundle or a function it needs is missing (0 for a whole
    // disk without Fat32, and for a quick scan without QuickScan); else the last-error word when the file
    // system is not one the request serves. Every message reaches the callback before the request returns.
    // The receivers report through theApp, so only theApp makes these requests.
    int ScanDrive(char* volumePath, UserInterfaceCallback callback, void* context);
    int QuickScan(char* volumePath, UserInterfaceCallback callback, void* context);
    int SectorScan(char* volumePath, UserInterfaceCallback callback, void* context);
    int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount,
                           UserInterfaceCallback callback, CStringA diskLabel, uint32_t startSector,
                           void* context);

    // The settings files live in the module's folder, which is never set on this platform: both open
    // nothing and answer -1; ReadFilesToScan empties the settings records first.
    int LoadSettingsFile();
    int ReadFilesToScan();

    // QL_FreeMemory: releases the detail block (never set here): 1, or 0 without one.
    int FreeMemory();
    // QL_FreeQuickMemory: releases the records of the last quick batch and clears g_pFileStruct; 0.
    int FreeQuickMemory();
    // Deletes `count` records made one by one with new, by kind (1 CStringA, 2 _FindFileStructsQuick,
    // 3 _FindFileStructs), and clears their slots. Another kind leaves the slots as they are.
    void FreeRecoverObjects(_DataRecoverd** records, int kind, int count);

    uint32_t EventWord() const { return m_dwEvent; }
    void SetScanRange(uint32_t range) { m_dwScanRange.store(range); }

    // ---- State, in the order of the design ---------------------------------------------------------------
    CScanPreserveSettings m_ScanSettings;
    std::vector<_tagDATData> m_SettingsRecords;
    CStringA m_strWorkingText;
    UserInterfaceCallback m_pCallback = nullptr;
    void* m_pContext = nullptr;
    int m_nMode = 0;

private:
    struct SectrelSlots {
        SetSectorSizeFn SetSectorSize = nullptr;
        ReadSectorFn ReadSector = nullptr;
        CloseDriveRawFn CloseDriveRaw = nullptr;
        OpenDriveRawFn OpenDriveRaw = nullptr;
    };

    // The prelude of a volume request: callback and context stored, the held plug-in unloaded, the device
    // node found, the volume detected; the code is stored and returned. With retryOnNothing (the quick and
    // the signature scan) it first reads the settings file and clears the last error, and detects once more
    // after 50 s when the first detection finds nothing.
    int PrepareVolumeRequest(const char* volumePath, UserInterfaceCallback callback, void* context,
                             bool retryOnNothing, std::string& device);

    // Caller holds m_SlotLock.
    bool HoldBundleLocked(const char* relativePath);
    void UnloadPlugInLocked();
    void BindLocked(const char* name);

    // Loads Sectrel for one detection (or counts one more use of the loaded one); false when it cannot be
    // loaded. The slots are copied out for use after the lock is let go.
    bool AcquireSectrel(SectrelSlots& slots);
    void ReleaseSectrel();
    void KeepBootSector(const BootSectorInfo& info);

    std::atomic<int> m_nFileSystem{fscode::kNothing};

    mutable std::mutex m_SlotLock; // guards the members below up to the boot-sector state
    SectrelSlots m_Sectrel;
    std::optional<CoreBundle> m_SectrelBundle;
    int m_nSectrelUses = 0;
    void* m_hDiskLibrary = nullptr; // the Windows-style disk library: never loaded here
    PluginFunctions m_PlugIn;
    CallPauseScanFn m_pfnCallPauseScanPhysical = nullptr;
    int (*m_pfnGetFileStruct)() = nullptr; // no binding step fills it
    std::optional<CoreBundle> m_PlugInBundle;
    std::optional<BootSectorInfo> m_BootSector; // with the cluster count, bytes per sector and totals
    std::optional<std::array<uint8_t, 90>> m_WipeBootCopy;

    std::atomic<uint32_t> m_dwScanRange{0};
    uint64_t m_ullRecordCount = 0;
    uint32_t m_dwEvent = 0;
    uint8_t m_byEventFlag = 0;
    _PartitionStructs m_Partitions[200];
    int m_nDriveNumbers[100] = {};
    int m_nDriveCount = 0;
    std::atomic<uint32_t> m_dwLastError{0};
    uint32_t m_dwFatVolumeCount = 0;
};
