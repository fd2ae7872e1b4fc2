// CCoreDllApp: all state of the recovery core, held by the one global object theApp. The exported
// functions forward to its members.
//
// Locking. One small mutex (m_SlotLock) guards the plug-in bundle and its function slots, the Sectrel
// bundle, its slots and use count, and the boot-sector state. It is held while a bundle is loaded, bound,
// looked up in or unloaded, and never while a plug-in function runs: a pause request must reach a plug-in
// while a scan of the same plug-in runs on another thread. A caller takes a copy of a slot under the lock
// and calls it after letting go.
//
// A second lock (m_RequestLock) keeps plug-in requests out of a running scan: a scan request marks itself
// running under it, and every other request that may load, start, end or unload a plug-in holds it for its
// whole run and, while a scan runs, answers without calling anything. A plug-in is therefore never
// unloaded or restarted under a scan, nor a scan started under a save. Pauses of a scan that has not
// started its plug-in yet are kept under it and handed over at the start.
#pragma once

#include "BootSectorInfo.h"
#include "CoreRecords.h"
#include "CoreTypes.h"
#include "DiskAccessApi.h"
#include "PluginTypes.h"

#include "Bundle.h"

#include "MountTable.h"
#include "WholeDisk.h"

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

// The bundle of every whole-disk request, the wait before a detection that found nothing is tried again,
// and the wait that the undelete, the chain look-up and the partition scan begin with.
inline constexpr char kWholeDiskBundle[] = "/Contents/PlugIns/Fat32.bundle";
inline constexpr unsigned kDetectAgainSeconds = 50;
inline constexpr unsigned kUnboundWaitSeconds = 100;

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
    // The same for a volume whose type code (as FileSystemType gives it) and device node are known, as a
    // list or the wipe takes them from one mount-table snapshot.
    FileSystemDetection DetectVolume(int typeCode, const std::string& devicePath);
    // The type code of a mount-table type name: 6 "msdos", 5 "hfs", 4 ntfs, -1 any other or none.
    static int TypeCodeOf(const std::optional<std::string>& type);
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
    // While a wipe runs it holds the first 90 bytes of the boot sector its own detection read; no other
    // detection touches them.
    void SetWipeBootCopy(const std::optional<std::array<uint8_t, 90>>& copy);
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

    // ---- Recovery, preview and pause ---------------------------------------------------------------------
    // The saves of found files, in the plug-in the last scan left held (one is loaded only when none is).
    // Results are the plug-in's; 100 when a bundle or function is missing; 101 when the request cannot run
    // now (a scan is running and the request would load, start or end a plug-in under it).
    int RecoverDeletedFiles(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t sectorCount,
                            uint16_t fileSystem, char* volumePath, CStringA destination, uint32_t size);
    // A file system it does not serve answers the last-error word, or 4 when that word is 0.
    int RecoverFileFromSector(char* volumePath, CStringA outputPath, uint64_t first, uint32_t second,
                              uint64_t startSector, uint32_t third, uint32_t size);
    int RecoverDeletedPhysicalFiles(char* devicePath, int flag, int diskNumber, int bytesPerSector,
                                    CStringA outputPath, uint64_t first, uint32_t second,
                                    uint64_t startSector, uint32_t third, uint32_t size);
    // Pause (1), continue (0) or stop (2) of the running scan; 0, or the binding's 100 when a plug-in had
    // to be loaded and could not. While a scan request has not started its plug-in, the flag is kept for it.
    int CallPauseEvent(char* volumePath, int drive, _ULARGE_INTEGER startSector, int flag);
    int CallPausePhysicalEvent(int flag);
    int PauseQuickScan(char* volumePath, int flag);

    // The unbound requests: each loads its own bundle into the slot and unloads it again.
    int RecoverFilePhysical(CStringA target, _tagFindAdvScanFileStruct* record);
    // Undelete in place, on the volume at a mount path or on a device node; on the image path when one is
    // given.
    int UndeleteFile(char* devicePath, CStringA imagePath, CStringA shortName, CStringA longName,
                     uint8_t chainFlag, uint32_t word, int16_t status, CStringA fourthText,
                     CStringA fifthText, _ULARGE_INTEGER entrySector, uint32_t entryOffset, uint32_t count,
                     _ULARGE_INTEGER firstCluster, const char* wideLongName);
    int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& firstCluster, uint32_t& size,
                        CStringA& chain);
    int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t word, uint16_t startIsCluster,
                       char* devicePath, const char* secondText, uint32_t length, int drive, int mode);
    // Loads Fat32 and looks up a raw-preview pair no plug-in exports: 0.
    int RawPreview(char* devicePath, int flag, int diskNumber, CStringA outputPath, uint64_t first,
                   uint32_t second, uint64_t startSector, uint32_t third, uint32_t size);
    // Creates nothing and never waits: output paths are made by the application, and names from a volume
    // may hold backslashes.
    void CreatePath(const CStringA& path) const;

    // ---- Volume list -----------------------------------------------------------------------------------
    // OV_ReadVolume: the list, built once from one mount-table snapshot; a new block for the caller.
    ListResult* ReadVolume(int excludeImages);
    // RefreshVolume: frees the records and builds the list again; count -1 and no array while another
    // refresh runs.
    ListResult* RefreshVolume(int excludeImages);
    // FATDriveCount: the FAT volumes of the list, built (leaving disk images out) when it is empty.
    int ListFATDriveCount();
    // One record of a listable mount entry, or null: a volume of another file system, or one that cannot be
    // read (a line on standard error). Counts a FAT record into the FAT volume count.
    _driveInfo* GetFileDetail(const platform::MountEntry& entry, bool removable);

    // ---- Whole-disk list --------------------------------------------------------------------------------
    // QL_PysicalVolumeList: the disk list, built when it is empty; a new block for the caller.
    ListResult* PysicalVolumeList(int excludeImages);
    // QL_PysicalRefreshVolume: the list built anew. The records it replaces stay allocated until the core is
    // unloaded, so pointers a caller holds stay valid. Count -1 and no array while another refresh runs.
    ListResult* PysicalRefreshVolume(int excludeImages);
    // The scheme text of a disk, or null when it has none the list knows.
    static const char* DriveType(const platform::WholeDiskEntry& disk);
    // 512-byte blocks, clamped to 32 bits: a whole-disk scan covers the first 2 TiB of a larger disk.
    static uint32_t CalculateBlock(const platform::WholeDiskEntry& disk);
    // A copy of the disk's model for its record, or null.
    static char* DiskModelName(const platform::WholeDiskEntry& disk);
    // QL_IsDriveDiskImage: whether "diskN", the disk of the device mounted exactly at a path, or the disk of
    // a kernel name is a disk image; true when no such disk can be found.
    bool IsDriveDiskImage(const char* name) const;

    // ---- Wipe ------------------------------------------------------------------------------------------
    // Zero-fills the FAT or HFS volume mounted at mountPath, one cluster or block per write, with the range
    // and step messages; 1 done, device gone or nothing to write, 0 refused or failed (nothing is written
    // unless every check passed and the volume was unmounted first).
    int CallWipe(UserInterfaceCallback callback, char* mountPath, void* context);

    // ---- Request entry points, partitions, images, secure delete (nothing in the system calls them) ------
    // Each request entry point fills a request record with its arguments, starts nothing, keeps nothing and
    // answers 0.
    int CallSectorScan(char* volumePath, UserInterfaceCallback callback);
    int CallQuickScan(char* volumePath, UserInterfaceCallback callback);
    int CallPhysicalDriveRecovery(int first, int second, uint32_t firstWord, int third, const char* text,
                                  uint32_t lastWord);
    int CallScanDisk(int drive, int partition, _ULARGE_INTEGER startSector, _ULARGE_INTEGER endSector);
    int CallScanDiskForPartitions(int drive, int partition, char* text);
    // Clears the event flag first and prints "Before start Thread" and "Behind start Thread".
    int CallScanDrive(int number, char* firstText, char* volumePath, char* lastText);

    // Physical drives and disk libraries of these services have Windows names, which mean nothing here:
    // nothing is opened or loaded for them. GetDriveGeometry finds no drive (0), so the MBR walk of
    // CallGetPartitions has none to walk (0, table untouched).
    int GetDriveGeometry() const { return 0; }
    int CallGetPartitions(int drive) const;
    // The partition scan: waits 100 s, and the partition form of detection finds no file system: the last
    // error, 1.
    int ScanDisk(int drive, _ULARGE_INTEGER startSector, _ULARGE_INTEGER endSector);
    // Without their disk library: 1, as when one of its functions is missing; the request form answers 0.
    int ScanDiskForPartitions(int, int) const { return 1; }
    int CreateImage(char*, CStringA) const { return 1; }
    int CallCreateImage(char* volumePath, char* imagePath) const;
    const _PartitionStructs& Partition(size_t index) const { return m_Partitions[index]; }

    // 0 when enable is 0, 1 for a pass count outside 1 to 255, else 0: nothing is stored.
    int CallSecureDelete(unsigned char enable, int passes) const;
    // Overwrites a regular file in place with three patterns (each synced to the disk), renames it ten times
    // in its folder and removes it: 0. -1, the file left where it is, when it is no regular file (a link is
    // never followed), cannot be opened for writing, or a write or sync fails; -1 also when the removal does.
    int CallSecureDeleteFile(const char* path);
    // Renames and removes an empty folder; a full one keeps its name. 1.
    int CallSecureDeleteFolder(const char* path);
    // Renames the last component of path ten times (never over another entry), then removes the item: 0.
    // When the removal fails the item gets its name back: -1.
    int RenameAndDelete(const char* path, bool isFolder);

    // Sets result to the first text (a copy of the second loses every ":") and returns it.
    CStringA& CreateTempFolder(CStringA first, CStringA second, CStringA& result) const;

    // The settings files live in the module's folder, which is never set on this platform: both open
    // nothing and answer -1; ReadFilesToScan empties the settings records first.
    int LoadSettingsFile();
    int ReadFilesToScan();

    // QL_FreeMemory: releases the detail block (never set here): 1, or 0 without one.
    int FreeMemory();
    // QL_FreeNTFSMemory: releases the NTFS result array (never set here): 1, or 0 without one.
    int FreeNTFSMemory();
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

    // A scan request's mark of its run, from its start to its return (ScanGuard.cpp).
    class ScanRun {
    public:
        explicit ScanRun(CCoreDllApp& app);
        ~ScanRun();
        ScanRun(const ScanRun&) = delete;
        ScanRun& operator=(const ScanRun&) = delete;
        // The plug-in is started (or bound, for the scans without a start): a kept pause goes to it.
        void Started(bool wholeDisk);

    private:
        CCoreDllApp& app_;
    };

    // Held by a request for its whole run; ScanRunning() tells whether a scan request runs meanwhile.
    class RequestHold {
    public:
        explicit RequestHold(CCoreDllApp& app);
        bool ScanRunning() const;

    private:
        CCoreDllApp& app_;
        std::unique_lock<std::recursive_mutex> hold_;
    };

    // Appends the records of one mount-table snapshot to VectorDeviceList; caller holds m_ListLock.
    void BuildVolumeList(int excludeImages);
    // Appends a record for every whole disk with a known scheme and a size to VectorPysicalDeviceList,
    // disk images left out when excludeImages is 1; 0. Caller holds m_DiskListLock.
    int ListPysicalDrive(int excludeImages);

    // Looks CallPauseScan up in the held plug-in (into the whole-disk slot or the volume one) and calls it
    // with the flag; nothing without a plug-in or the function.
    void PauseHeldPlugIn(bool wholeDisk, int flag);
    // The answer to a file system a recovery does not serve: the last-error word, or 4 when it is 0.
    int UnservedAnswer() const;
    // Detects the volume of an unbound request given a mount path or a device node; stores the code and
    // returns it, with the device node to start the plug-in on.
    int DetectTarget(const char* path, std::string& device);
    // Looks `name` up in a bundle this request loaded; without it the bundle is unloaded: null.
    void* BindOrUnload(const char* name);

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

    std::recursive_mutex m_RequestLock; // guards the three below; held by plug-in requests outside scans
    int m_nScansRunning = 0;
    bool m_bScanStarted = false;
    std::optional<int> m_KeptPause; // the last pause given before the running scan started its plug-in

    std::mutex m_ListLock;                  // guards VectorDeviceList and m_dwFatVolumeCount
    std::atomic<bool> m_bRefreshing{false}; // a refresh runs

    std::mutex m_DiskListLock;                  // guards VectorPysicalDeviceList and g_KeptDiskRecords
    std::atomic<bool> m_bDiskRefreshing{false}; // a refresh of the disk list runs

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
    std::atomic<uint8_t> m_byEventFlag{0};
    _PartitionStructs m_Partitions[200];
    int m_nDriveNumbers[100] = {};
    int m_nDriveCount = 0;
    std::atomic<uint32_t> m_dwLastError{0};
    uint32_t m_dwFatVolumeCount = 0;
};
