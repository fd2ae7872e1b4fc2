// The quick scan shared by the FAT types: the data area is read in batches of 100 clusters, every cluster
// that begins with a "." entry is taken for a lost folder, and each such folder is walked once with its
// subfolders; every file entry met, deleted or not, becomes a _ScanResult under /Folder<n>/.
//
// Implementation notes:
// - Only valid clusters (2 to the usable count + 1) are read and tested: the last batch stops at the
//   volume's end, so neither stale buffer bytes nor whatever follows the volume is taken for a folder.
// - A batch is read straight into the scan's own buffer; the folder walks and FAT lookups keep using the
//   engine's one-sector buffer meanwhile.
// - On-disk data is hostile. A cluster entered as a folder cluster in this scan (the first or a later
//   cluster of any folder) is never entered again, and nesting is capped at kMaxFolderDepth: a chain
//   that loops, a folder entry that points at an ancestor, or a lost folder already walked through its
//   parent ends there. Each cluster is read as a folder sector at most once per scan, so the scan is
//   bounded by the volume's size. The first clusters of the folders walked are also kept in the
//   engine's visited-cluster list, in the order walked.
// - The quick-scan pause byte is set back to 0 when a scan starts, so a stop left by one scan does not
//   cripple the next; its wait is the engine base's.
// - The device-gone probe is the engine base's (read-only, creates nothing).
#include "FATFileSystem.h"

#include "PluginMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBatchClusters = 100;

// The name field of a "." entry: a dot and ten blanks.
bool BeginsLikeAFolder(const uint8_t* cluster) {
    static const uint8_t kDotName[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    return std::memcmp(cluster, kDotName, sizeof kDotName) == 0;
}

std::string TrimmedName(const fat::DirEntry& entry) {
    std::string name = fat::RawShortName(entry);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// The first entry of a subfolder's first sector is ".", the second "..".
bool HasDotEntries(const uint8_t* sector) {
    if (sector[0] == fat::kEndOfDirectory) return false;
    return TrimmedName(fat::ParseDirEntry(sector)) == "." &&
           TrimmedName(fat::ParseDirEntry(sector + fat::kDirEntrySize)) == "..";
}

bool EndsWithZero(const CStringA& marker) {
    const int n = marker.GetLength();
    return n > 0 && marker.GetString()[n - 1] == '0';
}

// "/Folder<n>/".
CStringA LostFolderPath(uint32_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "/%s%u%c", "Folder", number, '/');
    return CStringA(text);
}

} // namespace

int CFATFileSystem::RunQuickScan(char* devicePath, QuickScanCallback callback, const char* resultName) {
    m_pszDevicePath = devicePath ? InternDevicePath(devicePath) : nullptr;
    m_pQuickScanCallback = callback;
    SetPauseContinueStop(kRun);
    m_byQuickScanPause.store(kRun);
    m_ScanResults.clear();
    m_VisitedClusters.clear();
    m_dwFileCount = 0;
    m_dwLostFolderCount = 0;
    m_nWalkDepth = 0;

    CSector fresh(m_pszDevicePath);
    if (AdoptSource(fresh) != 0) return rc::kReadFailed;
    struct CloseOnExit {
        CFATFileSystem& engine;
        ~CloseOnExit() { engine.DeInitialize(); }
    } closer{*this};

    const int boot = ReadBootSector();
    if (boot != rc::kOk) return boot;

    const uint32_t spc = m_Bpb.sectorsPerCluster;
    const uint64_t clusterBytes = uint64_t(m_Bpb.bytesPerSector) * spc;
    if (clusterBytes == 0) return rc::kNotThisFileSystem; // an accepted boot sector never has this
    const uint64_t lastCluster = uint64_t(m_dwUsableClusters) + 1;
    std::vector<uint8_t> batch(size_t(kBatchClusters * clusterBytes)); // at most 100 x 128 x 4096 bytes
    m_WalkedFolders.Reset(m_dwUsableClusters);
    SendQuickScanMessage(msg::kSetRange, "", "", 0, m_dwEndSector / spc);

    for (uint64_t first = 2; first <= lastCluster; first += kBatchClusters) {
        if (WaitWhilePaused()) break;
        const uint64_t count = std::min<uint64_t>(kBatchClusters, lastCluster - first + 1);
        const uint64_t batchSector = GetFirstSectorOfTheCluster(MakeULarge(first));
        const int read =
            m_Sector.m_Dio.DioReadSectorExt(MakeULarge(batchSector), batch.data(), count * clusterBytes);
        if (read != 0) {
            if (rc::IsDeviceGone(read) && !DeviceStillThere()) {
                SendQuickScanMessage(msg::kDisconnected, "", "", 0, 0);
                return read;
            }
            return rc::kReadFailed;
        }

        for (uint64_t i = 0; i < count; ++i) {
            if (!BeginsLikeAFolder(batch.data() + i * clusterBytes)) continue;
            if (WaitWhileQuickScanPaused()) break; // the rest of the batch is not looked at
            const uint32_t cluster = uint32_t(first + i);
            // The number is used up even when the folder was walked already.
            const CStringA folderPath = LostFolderPath(m_dwLostFolderCount++);
            if (m_WalkedFolders.Contains(cluster)) continue;
            m_VisitedClusters.push_back(int32_t(cluster));
            const uint64_t folderSector = GetFirstSectorOfTheCluster(MakeULarge(cluster));
            const int walked =
                WalkLostFolder(MakeULarge(folderSector), folderPath, CStringA("1"), MakeULarge(cluster));
            // Any other failure ends only that folder's walk.
            if (rc::IsDeviceGone(walked) && !DeviceStillThere()) {
                SendQuickScanMessage(msg::kDisconnected, "", "", 0, 0);
                return walked;
            }
        }

        const uint64_t nextSector = GetFirstSectorOfTheCluster(MakeULarge(first + kBatchClusters));
        SendQuickScanMessage(msg::kSetStep, "", "", 0, uint32_t(nextSector / spc));
    }

    DeInitialize();
    SendQuickScanMessage(resultName, "", "", m_wBytesPerSector, 0, &m_ScanResults);
    return rc::kOk;
}

int CFATFileSystem::WalkLostFolder(_ULARGE_INTEGER firstSector, const CStringA& folderPath,
                                   const CStringA& marker, _ULARGE_INTEGER firstCluster) {
    if (m_nWalkDepth >= kMaxFolderDepth) return rc::kOk;
    const WalkDepth depth(m_nWalkDepth);

    ClearLongName();
    const uint32_t bps = m_Bpb.bytesPerSector;
    if (bps == 0) return rc::kOk;
    m_wBytesPerSector = uint16_t(bps);
    const bool subfolder = !(marker == "1");
    SendQuickScanMessage(msg::kProgress, msg::kPhaseScanDirectory, folderPath, 0, 0);

    uint32_t cluster = firstCluster.LowPart;
    if (firstCluster.HighPart != 0 || !ValidCluster(cluster)) return rc::kOk;
    m_WalkedFolders.Insert(cluster); // the caller made sure it was not entered yet
    uint64_t sector = firstSector.QuadPart;
    uint32_t sectorsInCluster = 0, fixedLeft = 0;
    std::vector<uint8_t> own(bps);
    bool firstOfFolder = true;

    for (;;) {
        if (WaitWhilePaused()) return rc::kOk;
        ++sectorsInCluster;
        if (const int read = ReadFolderSector(sector, own)) return read;

        if (firstOfFolder && subfolder && !HasDotEntries(own.data())) return rc::kOk;
        firstOfFolder = false;

        for (uint32_t offset = 0; offset + fat::kDirEntrySize <= bps; offset += fat::kDirEntrySize) {
            if (m_byQuickScanPause.load() == kStop) return rc::kStopped;
            const uint8_t* entry = own.data() + offset;
            if (entry[0] == fat::kEndOfDirectory) {
                ClearLongName();
                return rc::kOk;
            }
            ParseDirectoryEntry(entry);
            if (m_CurrentEntry.IsLongNameSlot()) {
                ParseLongFileEntry(entry);
            } else if (!m_CurrentEntry.IsFolder()) {
                RecordLostFile(folderPath, marker, sector, offset);
            } else if (const int walked = HandleLostFolderEntry(folderPath, marker); walked != rc::kOk) {
                return walked;
            }
        }

        int chainResult = rc::kOk;
        if (!NextFolderSector(sector, cluster, sectorsInCluster, false, fixedLeft, chainResult))
            return chainResult;
    }
}

int CFATFileSystem::HandleLostFolderEntry(const CStringA& folderPath, const CStringA& marker) {
    const fat::DirEntry entry = m_CurrentEntry;
    const CStringA longName = fat::LongNameText(m_strLongName);
    const CStringA display = HasLongName() ? fat::TrimBlanks(longName) : fat::ShortDisplayName(entry);
    const bool recycled = marker == "1" && HasLongName() && longName == "Recycled";
    // Control bytes as a second character mark no folder a file system wrote.
    const bool oddName = display.GetLength() >= 2 && static_cast<uint8_t>(display.GetString()[1]) <= 0x1E;
    ClearLongName();
    if (display == "." || display == ".." || recycled || oddName) return rc::kOk;

    const uint32_t child = entry.FirstCluster();
    if (!ValidCluster(child)) return rc::kOk;
    uint32_t unused = 0; // only whether the FAT entry can be read counts
    const bool fatReadFailed = GetIthFATEntry(MakeULarge(child), unused) != rc::kOk;
    if (m_WalkedFolders.Contains(child)) return fatReadFailed ? rc::kReadFailed : rc::kOk;

    std::string component = display.GetString();
    if (!component.empty() && static_cast<uint8_t>(component[0]) == fat::kDeletedEntry)
        component.replace(0, 1, "~");
    CStringA childPath = folderPath;
    childPath += component.c_str();
    childPath += "/";
    CStringA childMarker = marker;
    childMarker += EndsWithZero(marker) ? "0" : "1";

    m_VisitedClusters.push_back(int32_t(child));
    return WalkLostFolder(MakeULarge(GetFirstSectorOfTheCluster(MakeULarge(child))), childPath, childMarker,
                          MakeULarge(child));
}

void CFATFileSystem::RecordLostFile(const CStringA& folderPath, const CStringA& marker, uint64_t sector,
                                    uint32_t offset) {
    if (m_wMode == kModeDevice) {
        m_ScanResults.push_back(ScanResultOfCurrentEntry(folderPath, nullptr, marker, sector, offset));
        ++m_dwFileCount;
        SendQuickScanMessage(msg::kNoOfFiles, "", "", 0, m_dwFileCount);
    }
    ClearLongName();
}
