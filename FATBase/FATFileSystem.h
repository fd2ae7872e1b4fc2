// CFATFileSystem: the engine base shared by the FAT12, FAT16 and FAT32 plug-ins, on the neutral engine base
// (source, callbacks, pause word, messages, known headers, carved-file savers). It owns the parsed boot
// sector, the directory entry and long name being looked at, the one directory-walk skeleton of the normal
// scan and the quick scan's lost-folder walk, the cluster chains and the in-place undelete. The FAT types
// differ only by the virtual operations (boot-sector acceptance and geometry, FAT entry width, the root
// region) and by the steps they give the undelete (fat::undelete::TypeSteps).
//
// The operations that may run while a scan runs on another thread (RecoverForPreview, GetClusterChain of a
// device path, RawFilePreview, CheckCrossLinks) work on a volume of their own (SideVolume) and write no
// member of this engine that a scan uses; the operations on the engine's one source answer 101 meanwhile.
//
// The class is not packed and never crosses a bundle; on-disk bytes are parsed with little-endian loads.
// Operations declared here whose bodies live in other files of FATBase/ (or of a plug-in) are grouped by
// family below.
#pragma once

#include "Bpb.h"
#include "ClusterSet.h"
#include "DirEntry.h"
#include "PluginEngine.h"
#include "Undelete.h"

#include "CString.h"
#include "GoodTime.h"
#include "PluginCallbacks.h"
#include "ScanRecords.h"
#include "Sector.h"
#include "ULargeInteger.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CFATFileSystem : public CPluginEngine {
public:
    // Folder nesting a directory walk enters at most; deeper folders are left out.
    static constexpr unsigned kMaxFolderDepth = 256;
    // A chain text longer than this stops growing (a crafted FAT cannot exhaust memory through it).
    static constexpr size_t kMaxChainTextBytes = 16u << 20;

    CFATFileSystem();
    virtual ~CFATFileSystem();
    CFATFileSystem(const CFATFileSystem&) = delete;
    CFATFileSystem& operator=(const CFATFileSystem&) = delete;

    // ---- Virtual operations, in their fixed slot order (each FAT type gives its own bodies). ----------
    // Appends "- %u " for each cluster of the chain starting at `cluster`; 0, or 3 when a FAT read failed.
    virtual int GetFATChain(_ULARGE_INTEGER cluster, CStringA& chain);
    // The FAT entry of `cluster` (masked to the FAT's width); 0, or 3 when it cannot be read.
    virtual int GetIthFATEntry(_ULARGE_INTEGER cluster, uint32_t& entry);
    // Whether the clusters of a deleted file are still free (chain checks); 0 or 102. The base reads
    // nothing (ClusterChains.cpp): "not determined" (status 101, 102) for a file with sectors, else status
    // 100 and 0; a type whose check reads the FAT gives its own.
    virtual int CheckForUnusedEntriesInFAT(_ULARGE_INTEGER cluster, uint32_t& sectorCount, short& status,
                                           CStringA& chain);
    // First sector of a cluster; the caller range-checks the cluster first (ValidCluster).
    virtual uint64_t GetFirstSectorOfTheCluster(_ULARGE_INTEGER cluster);
    // Data-area geometry after an accepted boot sector.
    virtual void DSComputation();
    // Accepts the boot sector held by the sector buffer (0) or refuses it (4).
    virtual int ParseBootSector();

    // ---- Starts, boot sector, end (Lifecycle.cpp). Each opens its source read-only; while a scan runs
    // each answers 101 and changes nothing. ------------------------------------------------------------
    // Device start (mode 0): resets the pause word, sends "RBS", reads the boot sector.
    int Initialize(char* devicePath, FileFoundCallback callback);
    // Image start (mode 1): reads the boot sector; no message. A missing image answers 4, nothing is created.
    int Initialize(CStringA imagePath, FileFoundCallback callback);
    // Physical-drive start (mode 2).
    int Initialize(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback);
    // Opens a whole disk for saving carved files; reads no boot sector.
    int InitializePhy(char* devicePath, int usePath, int drive, FileFoundCallback callback);
    // Reads sector 0 at a sector size of 512: 3 read failed, 4 refused, else 0 with the geometry set.
    int ReadBootSector();

    // ---- Directory entries (DirectoryEntries.cpp). ------------------------------------------------------
    // Copies 32 bytes into the current entry.
    void ParseDirectoryEntry(const uint8_t* entry);
    // Puts the 13 units of a long-name slot in front of the gathered long name (both forms, bounded).
    void ParseLongFileEntry(const uint8_t* slot);
    // Empties the gathered long name (both forms).
    void ClearLongName();
    // True when the gathered long name has text (a name whose first unit ends it counts as none).
    bool HasLongName() const { return m_strLongName.GetString()[0] != '\0'; }
    // A FAT time word and date word as a calendar time; only invalid fields are replaced.
    void GetCTimeForDirEntry(uint16_t time, uint16_t date, CGoodTime& result);
    // Display name of the current entry: the long name when one was gathered, else the 8.3 rules.
    CStringA CurrentDisplayName() const;

    // ---- Normal scan (NormalScan.cpp, Reports.cpp). -----------------------------------------------------
    // Walks one folder and, through calls of itself, every folder below it.
    int ScanDirectoryTable(_ULARGE_INTEGER firstSector, CStringA folderPath, wchar_t* wideFolderPath,
                           CStringA marker, _ULARGE_INTEGER firstCluster);
    // One report of the walk: "No of Files", the step report, or (physical-drive mode) the current entry.
    void RaiseFileFoundMessage(CStringA firstText, wchar_t* widePath, CStringA thirdText,
                               _ULARGE_INTEGER sector, uint32_t value);
    // The scan results as a new[] array of found files, one element each, in their order; its receiver
    // releases it.
    _FindFileStructs* BuildFoundArray();
    // Sends the scan results as the "finished scan" array (when a found-file callback is set); always 0.
    int ConvertVector();

    // ---- Quick scan and lost folders (the FAT32 bodies are in FAT32/). ----------------------------------
    // See CFAT32FileSystem::QuickScan and ScanDirectoryTable1.

    // ---- Saving found files (the carved-file savers are the engine base's). ----------------------------
    // A found file from its first cluster, on a volume of its own opened on `devicePath` (SaveFoundFile.cpp).
    int RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t unused1,
                          char* devicePath, CStringA unused2, uint32_t size);
    // A carved file by its record, after the physical-drive start (SaveWholeDisk.cpp); 101 while a scan runs.
    int RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct* record);
    // Copies `size` bytes of a found file from `firstCluster` on, from the clusters that FileClusters
    // names, to `out` in reads of `piece` sectors with `rule` (SaveFoundFile.cpp): 0; the rule's endedShort
    // when the clusters or the medium end before the size (what they held is written); 3 for a cluster
    // outside the volume; a code of the copy.
    int CopyFoundFile(uint32_t firstCluster, uint64_t size, int out, uint32_t piece,
                      const saving::ReadRule& rule);

    // ---- Undelete in place (each type's RecoverFile runs RecoverInPlace with its steps). ----------------
    // Undeletes the entry of `request` (UndeletePlan.cpp): every check first, then the FAT, the slots, the
    // entry and the free count, written through the start's source reopened read-write. 0; 5 not a deleted
    // short entry; 3 any other refusal (or the type's code for a cluster of the run in use), or a read
    // failed; 6 the source cannot be reopened for writing, or a write failed; 101 while a scan runs.
    int RecoverInPlace(const fat::undelete::Request& request, fat::undelete::TypeSteps& steps);
    int RecoverLongFileName(_ULARGE_INTEGER entrySector, uint32_t entryOffset, CStringA unused,
                            const char* wideLongName);

    // ---- Raw-photo preview (FATBase/preview: its own library, linked only by the plug-ins that preview). -
    // Raw-photo preview start: sends "RBS" when a callback is given; returns 0 (101 while a scan runs).
    int InitializeRawPreview(char* devicePath, int unused, FileFoundCallback callback);
    // Copies a found file into `tempPath` from a volume of its own, asks Pictrel and LibRaw for its picture
    // and reports ThumbInfo (RunRawPreview with the default rules).
    int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t unused1,
                       unsigned short clusterFlag, char* devicePath, const char* unused2, uint32_t length,
                       int drive, ThumbCallback callback);
    // What tells the plug-ins' raw-photo previews apart.
    struct RawPreviewRules {
        bool driveMode = true;       // the device path "*" names the physical drive `drive`
        bool keepCopy = false;       // the temporary copy stays after the preview (else it is removed)
        bool answerAfterCopy = true; // after the copy, the result is Pictrel's or LibRaw's answer (else 0)
    };
    int RunRawPreview(_ULARGE_INTEGER start, const char* tempPath, unsigned short clusterFlag,
                      char* devicePath, uint32_t length, int drive, ThumbCallback callback,
                      const RawPreviewRules& rules);

    // ---- Cluster chains and cross-link checks (ClusterChains.cpp). --------------------------------------
    // The entry and chain of a path, on a volume of its own opened on `devicePath`.
    int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector,
                        uint32_t& entryOffset, CStringA& chain);
    // The same below a directory of this engine's volume.
    int GetClusterChain(_ULARGE_INTEGER directorySector, CStringA pathBelow, _ULARGE_INTEGER& entrySector,
                        uint32_t& entryOffset, CStringA& chain, _ULARGE_INTEGER directoryCluster);
    // Whether a deleted file's clusters are still free; writes nothing of the engine.
    int CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA unused, uint32_t size, short flag,
                        short& status, CStringA& chain, uint32_t& count);

    // ---- Signature scans of the volume and of a whole disk (the known headers are the engine base's). ---
    int SectorScan(char* devicePath, AdvScanCallback callback);
    uint32_t ReadAndScanClusters();
    int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount, CStringA label,
                           uint32_t startSector, AdvScanCallback callback);
    uint32_t ReadAndScanPhysicalClusters();

    // ---- Geometry helpers shared by every walk, save and check. -----------------------------------------
    // 2 <= cluster <= usable cluster count + 1.
    bool ValidCluster(uint64_t cluster) const {
        return cluster >= 2 && cluster <= uint64_t(m_dwUsableClusters) + 1;
    }
    uint32_t UsableClusters() const { return m_dwUsableClusters; }
    // The last valid cluster (usable count + 1): the bound of the walks.
    uint64_t LastValidCluster() const { return uint64_t(m_dwUsableClusters) + 1; }
    // The last cluster the boot sector and the FAT give the volume, whether or not the medium holds it
    // whole, up to the one that holds the medium's last byte: the bound of the saves, whose copies end at
    // the medium's end in turn.
    uint64_t LastClusterOfTheVolume() const;
    const fat::Bpb& BootParameters() const { return m_Bpb; }

    // The one cursor every directory walk steps through a folder with (FolderCursor.h).
    class FolderCursor;
    // The start's source reopened read-write for the writes of an in-place change (WritableSource.h).
    class WritableSource;
    // A volume of its own for an operation that may run beside a scan (SideVolume.h).
    class SideVolume;
    // The clusters a found file's data lies in (FileClusters.h).
    class FileClusters;

protected:
    // What a FAT entry means, for the FAT width of the engine.
    struct FatEntryRules {
        uint32_t mask;       // bits that count
        uint32_t bad;        // bad-cluster mark
        uint32_t endOfChain; // this and above end a chain
    };
    enum class Link { kFree, kBad, kEnd, kNext };

    // Where the root directory lies: a cluster chain (FAT32) or a fixed run of sectors (FAT12/16).
    struct RootRegion {
        uint64_t firstSector = 0;
        uint32_t firstCluster = 0; // 0 for a fixed region
        uint32_t fixedSectors = 0; // 0: the root is a cluster chain
    };

    // How the directory walks of a FAT type read entries and which folders they pass over. The defaults are
    // the FAT32 rules.
    struct WalkRules {
        // The first cluster is FstClusHI:FstClusLO; false: FstClusLO alone (bytes 20-21 hold other data on
        // FAT12/16 volumes), and records carry 0 as the high word.
        bool clusterHighWord = true;
        // A root folder whose long name is "Recycled" is not entered.
        bool passesOverRootRecycled = true;
        // A folder whose second character is a control byte is not entered.
        bool passesOverOddSecondCharacter = true;
        // The quick walk records only after a device start; false: it sets the device mode as it enters a
        // lost folder, so it records after any start.
        bool quickRecordsInDeviceModeOnly = true;
        // Both walks record after any start, the mode left as it is; false: after a device start only.
        bool recordsAfterAnyStart = false;
        // The normal walk records only entries marked deleted; false: also the files below a deleted folder
        // and those whose first cluster is free in the FAT.
        bool recordsDeletedEntriesOnly = false;
        // A subfolder's marker ends with "0" for its own deletion only; false: also below a deleted folder.
        bool markerOfOwnDeletionOnly = false;
        // Each folder the normal walk enters sends "Progress_Message" "SDT" without a path; false: "SPD" with
        // the folder's path.
        bool folderPhaseWithoutPath = false;
        // A normal scan that passed over an unreadable folder sector answers that first read's own code;
        // false: 3.
        bool answersFolderReadCode = false;
        // Found files carry the attribute class of their attribute byte; false: the class as constructed.
        bool attributeClassFromEntry = true;
    };
    // What the quick scan takes a cluster for, from its first 64 bytes.
    enum class LostFolderKind {
        kNone,  // no folder
        kDot,   // a folder's first cluster: "/Folder<n>/", every file recorded
        kExtra, // a folder cluster without dot entries: "<device>/Extra/Folder<n>/", plain long names only
    };

    // ---- Per-type rules behind the shared code. ---------------------------------------------------------
    // A fresh engine of this FAT type, nothing started: the engine of a SideVolume.
    virtual std::unique_ptr<CFATFileSystem> NewEngineOfTheSameType() const = 0;
    virtual fat::FatKind Kind() const = 0;
    virtual FatEntryRules EntryRules() const = 0;
    virtual RootRegion GetRootRegion() const = 0;
    virtual WalkRules GetWalkRules() const { return {}; }
    // The kind of the cluster whose first 64 bytes are `head`: the dot kind ("." and ten blanks) or none.
    virtual LostFolderKind LostFolderKindOf(const uint8_t* head) const;

    // The first cluster of a directory entry, as the walk rules read it.
    uint32_t FirstClusterOf(const fat::DirEntry& entry) const {
        return GetWalkRules().clusterHighWord ? entry.FirstCluster() : entry.clusterLow;
    }

    Link Classify(uint32_t entry) const;
    // One step of a cluster chain, the rule of every chain walk: a cluster whose FAT entry is free or bad
    // is not in the chain (kOutside); one whose entry ends the chain, names a cluster outside 2 to
    // `lastCluster` or one of `seen` is its last (kLast); else `next` is the cluster after it, now in
    // `seen` (kMore).
    enum class ChainStep { kOutside, kLast, kMore, kReadFailed };
    ChainStep StepChain(uint64_t cluster, uint64_t lastCluster, fat::ClusterSet& seen, uint32_t& next);
    // The first cluster from `after` + 1 to `lastCluster` that is free in the FAT (0 when there is none);
    // false when a FAT entry could not be read.
    bool NextFreeCluster(uint32_t after, uint64_t lastCluster, uint32_t& found);
    // The chain text of every FAT type (ChainText.cpp): appends "- %u " for each cluster of the chain from
    // `start`, read through GetIthFATEntry, up to the end mark. A free or bad entry ends the text before its
    // cluster; a link that leaves the valid clusters or revisits one ends it after; the text is capped at
    // kMaxChainTextBytes. 0, or 3 when a FAT read failed.
    int AppendChainText(_ULARGE_INTEGER start, CStringA& chain);
    // First sector of a cluster in a data area that begins with cluster 2 at the first data sector. Clusters
    // 0 and 1 have no sector, nor has a cluster whose sector would pass the last 64-bit one: 0 for them
    // (sector 0 is the boot sector, no cluster's), never a wrapped number.
    uint64_t FirstSectorOfCluster(_ULARGE_INTEGER cluster) const {
        const uint64_t index = cluster.QuadPart - 2, spc = m_Bpb.sectorsPerCluster;
        if (cluster.QuadPart < 2 || (spc != 0 && index > (UINT64_MAX - m_dwFirstDataSector) / spc)) return 0;
        return index * spc + m_dwFirstDataSector;
    }
    // The sector holding byte `position` of the FAT copy that reads use (fat::ReadFatIndex), and the byte's
    // offset in it; sector 0 and offset 0 when no volume was accepted.
    uint64_t FatSectorOf(uint64_t position, uint32_t& offset) const {
        const uint64_t bps = m_Bpb.bytesPerSector;
        if (bps == 0) {
            offset = 0;
            return 0;
        }
        offset = uint32_t(position % bps);
        return m_Bpb.reservedSectors + fat::ReadFatIndex(m_Bpb) * m_Bpb.sectorsPerFat + position / bps;
    }
    // The FAT entry of `cluster` for FATs of whole-byte entries (`kind` FAT16: 2 bytes, FAT32: 4), read from
    // the FAT copy that reads use and masked to the type's entry bits (FatEntries.cpp). 0, or 3 when no
    // volume was accepted, the FAT holds no entry for the cluster, or its sector cannot be read.
    int ReadWholeByteFatEntry(_ULARGE_INTEGER cluster, fat::FatKind kind, uint32_t& entry);
    // Shared acceptance: the ladder, then the FAT type by cluster count; sets the members on success and
    // resizes the sector buffer to the volume's sector size (to 512 when bytes per sector was refused).
    int ParseBootSectorAs(fat::FatKind kind);
    // Steps of ScanDrive shared by every FAT type: results emptied, "SDT", the root walked, the device
    // probed after a device-gone code, "finished scan".
    int RunNormalScan();
    // Steps of QuickScan shared by every FAT type (QuickScan.cpp): the batch walk over the data area,
    // ended by `resultName` ("Quick Fat32", ...) carrying the scan results.
    int RunQuickScan(char* devicePath, QuickScanCallback callback, const char* resultName);
    // The quick scan's last message: `resultName` with the bytes per sector in slot 4 and the list of scan
    // results in slot 17 (a type may hand them over otherwise).
    virtual void HandOverQuickResults(const char* resultName);
    // The walk of one lost folder and, through calls of itself, its subfolders (ScanDirectoryTable1).
    int WalkLostFolder(_ULARGE_INTEGER firstSector, const CStringA& folderPath, const CStringA& marker,
                       _ULARGE_INTEGER firstCluster);
    // A folder entry met by WalkLostFolder: passed over, or walked as a subfolder.
    int HandleLostFolderEntry(const CStringA& folderPath, const CStringA& marker);
    // A file entry met by WalkLostFolder: recorded (in mode 0) under the folder's path.
    void RecordLostFile(const CStringA& folderPath, const CStringA& marker, uint64_t sector, uint32_t offset);
    // The folder steps and file steps of the normal walk for the current entry.
    int HandleFolderEntry(const CStringA& folderPath, const std::wstring& widePath, const CStringA& marker,
                          uint64_t sector, uint32_t offset);
    void HandleFileEntry(const CStringA& folderPath, wchar_t* widePath, const CStringA& marker,
                         uint64_t sector, uint32_t offset);

    // ---- What both directory walks share (FolderWalkSteps.cpp). ---------------------------------------
    // What one kind of walk does with the entries WalkFolder meets; the gathered long name is the loop's.
    class FolderVisitor {
    public:
        virtual ~FolderVisitor() = default;
        // Asked before each entry: a code other than 0 ends the folder with it.
        virtual int BeforeEntry() { return 0; }
        // The current entry is a folder; a code other than 0 ends the folder with it.
        virtual int Folder(uint64_t sector, uint32_t offset) = 0;
        // The current entry is a file.
        virtual void File(uint64_t sector, uint32_t offset) = 0;
        // After each entry that did not end the folder, slots included.
        virtual void AfterEntry() {}
        // At the entry that ends the folder.
        virtual void AtEnd() {}
    };
    // As a walk enters a folder: the gathered long name emptied, the working sector size set to the
    // volume's; false when no volume was accepted (nothing to walk).
    bool EnterFolder();
    // The loop over the entries of the folder `cursor` opened: the pause word polled before each sector,
    // the sector read (ReadFolderSector), the first sector of a folder that needs them tested for its "."
    // and ".." entries, each entry dispatched, the next sector. A sector that cannot be read is passed over
    // (its entries and the long name being gathered are lost, the walk goes on with the next sector), and
    // a FAT sector that cannot be read ends this folder only; both set m_bReadsPassedOver. 0 at the end of
    // the folder or on a stop; a device-gone code; a visitor's code.
    int WalkFolder(FolderCursor& cursor, bool needsDotEntries, FolderVisitor& visitor);
    // The entries of the cursor's sector, dispatched to the visitor: 0 when the sector is done, kFolderEnded
    // at the end entry, or a visitor's code.
    int WalkSectorEntries(FolderCursor& cursor, FolderVisitor& visitor);
    static constexpr int kFolderEnded = -1;
    // Reads the cursor's sector into its copy: 0, a device-gone code unchanged, or 3 (the read's own code
    // when the walk rules answer it).
    int ReadFolderSector(FolderCursor& cursor);
    // The current entry as a scan result of the folder walked (normal and quick walks record alike). The
    // record has no field for the NT byte: its 8.3 bytes carry the name with the lower-case bits applied,
    // as the core and "finished scan" name it.
    _ScanResult ScanResultOfCurrentEntry(const CStringA& folderPath, wchar_t* widePath,
                                         const CStringA& marker, uint64_t sector, uint32_t offset) const;
    // The current folder entry's name as the walks show it: the long name trimmed, else the 8.3 rules.
    CStringA FolderDisplayName() const;
    // "." and "..", and (when the walk rules say so) a root "Recycled" long name (marker "1"): folders a
    // walk never enters.
    bool PassedOverFolder(const CStringA& display, const CStringA& marker) const;
    // A control byte as the second character marks no folder a file system wrote: a folder the walk rules
    // pass over.
    bool OddSecondCharacter(const CStringA& display) const;
    // The paths of the subfolder the current folder entry names, narrow and wide: the folder's path, the
    // component and a '/'. The narrow component is made from the display name, the wide one from the
    // entry's 8.3 bytes, both through fat::PathComponent.
    struct ChildPaths {
        CStringA narrow;
        std::wstring wide;
    };
    ChildPaths ChildFolderPaths(const CStringA& folderPath, const std::wstring& widePath,
                                const CStringA& display) const;
    // The marker of a subfolder: "0" appended when it is deleted or (unless the walk rules say otherwise)
    // below a deleted folder, else "1".
    CStringA ChildMarker(const CStringA& marker, bool deleted) const;
    // True when the marker ends with "0": the folder is deleted or lies below a deleted one.
    static bool EndsWithZero(const CStringA& marker);
    // The first entry of a subfolder's first sector is ".", the second "..".
    static bool HasDotEntries(const uint8_t* sector);

public:
    // ---- Members (in their fixed order; the normal-scan state follows). ---------------------
    uint8_t m_BootSector[512] = {};         // copy of the boot sector's first 90 bytes
    CStringA m_strLongName;                 // gathered long name, narrow bytes (text up to the first NUL)
    wchar_t m_wszLongName[256] = {};        // gathered long name, wide
    std::u16string m_LongNameUnits;         // gathered units the narrow form is made from (bounded)
    void* m_pPreviewFunction = nullptr;     // picture-library function looked up last by the raw preview
    uint64_t m_ullRootDirSector = 0;        // first sector of the root directory
    uint32_t m_dwClusterCount = 0;          // data clusters as the accepted boot sector claims them
    fat::DirEntry m_CurrentEntry;           // the directory entry being looked at
    uint16_t m_wFATType = 0;                // 3 FAT32, 2 FAT16, 1 FAT12
    uint32_t m_dwEndSector = 0;             // total sectors of the volume
    uint32_t m_dwStartSector = 0;           // first data sector
    std::vector<int32_t> m_VisitedClusters; // clusters walked by the quick scan

    // Shared by every FAT type's walks (kept in the base: FAT16 and FAT12 walk with them too).
    uint32_t m_dwFirstDataSector = 0;       // first sector of cluster 2
    uint32_t m_dwFileCount = 0;             // files recorded by the current scan
    std::vector<_ScanResult> m_ScanResults; // entries recorded by the normal and quick scans
    uint32_t m_dwLostFolderCount = 0;       // lost folders found by the current quick scan

    // Hostile-input bounds, set with the geometry.
    fat::Bpb m_Bpb;                  // parsed boot sector of the accepted volume
    uint32_t m_dwUsableClusters = 0; // least of claimed, FAT-addressable and on-device clusters
    fat::ClusterSet m_WalkedFolders; // folder clusters the current normal or quick walk has entered
    unsigned m_nWalkDepth = 0;       // folder nesting of the current walk
    bool m_bExtraFolder = false;     // the quick walk is inside an "Extra" lost folder
    bool m_bReadsPassedOver = false; // the current scan passed over a sector it could not read
    int m_nFirstFolderReadCode = 0;  // the code of the first folder sector the current scan passed over
};
