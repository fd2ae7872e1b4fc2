// The directory-walk skeleton of the normal scan, shared by the FAT types: the root is walked, then every
// folder below it, sector by sector; recoverable files are recorded as _ScanResult.
//
// Implementation notes:
// - Each walk copies the sector it works on into a buffer of its own: the FAT lookups that its entries
//   need go through the engine's one sector buffer.
// - On-disk data is hostile. A cluster is followed only when it is valid (2 to the usable count + 1) and
//   not yet entered by this scan: a folder chain that loops, a folder entry that points at an ancestor or
//   at any folder cluster already walked, ends there. Nesting is capped at kMaxFolderDepth. Each cluster
//   is therefore read at most once per scan, so the whole walk is bounded by the volume's size.
// - Every folder is walked (no first-folder gate).
// - The device-gone probe is the engine base's (read-only, creates nothing).
#include "FATFileSystem.h"

#include "PluginMessages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool EndsWithZero(const CStringA& marker) {
    const int n = marker.GetLength();
    return n > 0 && marker.GetString()[n - 1] == '0';
}

// The first entry of a subfolder's first sector is ".", the second "..".
bool HasDotEntries(const uint8_t* sector) {
    if (sector[0] == fat::kEndOfDirectory) return false;
    const fat::DirEntry dot = fat::ParseDirEntry(sector);
    const fat::DirEntry dotdot = fat::ParseDirEntry(sector + fat::kDirEntrySize);
    std::string first = fat::RawShortName(dot), second = fat::RawShortName(dotdot);
    while (!first.empty() && first.back() == ' ')
        first.pop_back();
    while (!second.empty() && second.back() == ' ')
        second.pop_back();
    return first == "." && second == "..";
}

std::wstring TrimWideBlanks(std::wstring text) {
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    return text;
}

} // namespace

int CFATFileSystem::RunNormalScan() {
    m_dwFileCount = 0;
    m_ScanResults.clear();
    m_ScanResultNtBytes.clear();

    CStringA rootPath("/");
    if (!m_pszDevicePath) {
        CStringA name = m_strSourceName;
        const char* text = name.GetString();
        const char* slash = std::strrchr(text, '\\');
        rootPath = slash ? slash + 1 : text;
        rootPath += "/";
    }
    std::wstring wideRoot = fat::Widen(rootPath);

    SendFileFoundMessage(msg::kProgress, msg::kPhaseScanDirectoryTree, "", 0);

    m_WalkedFolders.Reset(m_dwUsableClusters);
    m_nWalkDepth = 0;
    int result = rc::kOk;
    const RootRegion root = GetRootRegion();
    if (m_Bpb.bytesPerSector != 0 && (root.fixedSectors > 0 || ValidCluster(root.firstCluster)))
        result = ScanDirectoryTable(MakeULarge(root.firstSector), rootPath, wideRoot.data(), CStringA("1"),
                                    MakeULarge(root.firstCluster));

    // The wide paths the records point at lived only during the walk.
    for (_ScanResult& record : m_ScanResults)
        record.m_pwszFolderPath = nullptr;

    if (rc::IsDeviceGone(result) && !DeviceStillThere()) {
        SendFileFoundMessage(msg::kDisconnected, "", "", 0);
        return result;
    }
    ConvertVector();
    return result;
}

bool CFATFileSystem::NextFolderSector(uint64_t& sector, uint32_t& cluster, uint32_t& sectorsInCluster,
                                      bool fixedRegion, uint32_t& fixedLeft, int& rc) {
    rc = rc::kOk;
    if (fixedRegion) {
        if (--fixedLeft == 0) return false;
        ++sector;
        return true;
    }
    if (sectorsInCluster < m_Bpb.sectorsPerCluster) {
        ++sector;
        return true;
    }
    uint32_t entry = 0;
    if (GetIthFATEntry(MakeULarge(cluster), entry) != 0) {
        rc = rc::kReadFailed;
        return false;
    }
    if (Classify(entry) != Link::kNext) return false;
    const uint32_t next = entry & EntryRules().mask;
    if (!ValidCluster(next) || !m_WalkedFolders.Insert(next)) return false;
    cluster = next;
    sector = GetFirstSectorOfTheCluster(MakeULarge(next));
    sectorsInCluster = 0;
    return true;
}

int CFATFileSystem::ScanDirectoryTable(_ULARGE_INTEGER firstSector, CStringA folderPath,
                                       wchar_t* wideFolderPath, CStringA marker,
                                       _ULARGE_INTEGER firstCluster) {
    if (m_nWalkDepth >= kMaxFolderDepth) return rc::kOk;
    const WalkDepth depth(m_nWalkDepth);

    ClearLongName();
    const uint32_t bps = m_Bpb.bytesPerSector;
    if (bps == 0) return rc::kOk;
    m_wBytesPerSector = uint16_t(bps);
    const bool isRoot = marker == "1";
    SendFileFoundMessage(msg::kProgress, msg::kPhaseScanDirectory, folderPath, 0);

    const RootRegion root = GetRootRegion();
    const bool fixedRegion = isRoot && root.fixedSectors > 0;
    uint32_t fixedLeft = fixedRegion ? root.fixedSectors : 0;
    uint64_t sector = firstSector.QuadPart;
    uint32_t cluster = firstCluster.LowPart;
    if (!fixedRegion) {
        if (firstCluster.HighPart != 0 || !ValidCluster(cluster)) return rc::kOk;
        m_WalkedFolders.Insert(cluster); // the parent made sure it was not walked yet
    }
    uint32_t sectorsInCluster = 0;
    const std::wstring widePath = wideFolderPath ? wideFolderPath : L"";
    std::vector<uint8_t> own(bps);
    bool firstOfFolder = true;

    for (;;) {
        if (WaitWhilePaused()) return rc::kOk;
        ++sectorsInCluster;
        if (const int read = ReadFolderSector(sector, own)) return read;

        if (firstOfFolder && !isRoot && !HasDotEntries(own.data())) return rc::kOk;
        firstOfFolder = false;

        for (uint32_t offset = 0; offset + fat::kDirEntrySize <= bps; offset += fat::kDirEntrySize) {
            const uint8_t* entry = own.data() + offset;
            if (entry[0] == fat::kEndOfDirectory) {
                ClearLongName();
                if (isRoot) RaiseFileFoundMessage(msg::kStepUp, nullptr, msg::kStepUp, MakeULarge(0), 0);
                return rc::kOk;
            }
            ParseDirectoryEntry(entry);
            if (m_CurrentEntry.IsFolder()) {
                const int walked = HandleFolderEntry(folderPath, widePath, marker, isRoot, sector, offset);
                if (walked != rc::kOk) {
                    ClearLongName();
                    return walked;
                }
            } else if (m_CurrentEntry.IsLongNameSlot()) {
                ParseLongFileEntry(entry);
            } else {
                HandleFileEntry(folderPath, wideFolderPath, marker, sector, offset);
            }
            if (isRoot) RaiseFileFoundMessage(msg::kStepUp, nullptr, msg::kStepUp, MakeULarge(0), 1);
        }

        int chainResult = rc::kOk;
        if (!NextFolderSector(sector, cluster, sectorsInCluster, fixedRegion, fixedLeft, chainResult))
            return chainResult;
    }
}

int CFATFileSystem::HandleFolderEntry(const CStringA& folderPath, const std::wstring& widePath,
                                      const CStringA& marker, bool isRoot, uint64_t sector, uint32_t offset) {
    const fat::DirEntry entry = m_CurrentEntry;
    const CStringA longName = fat::LongNameText(m_strLongName);
    CStringA display = HasLongName() ? fat::TrimBlanks(longName) : fat::ShortDisplayName(entry);

    const bool skip = display == "." || display == ".." || (isRoot && longName == "Recycled");
    if (skip) {
        ClearLongName();
        return rc::kOk;
    }
    if (m_wMode == kModePhysicalDrive)
        RaiseFileFoundMessage(folderPath, const_cast<wchar_t*>(widePath.c_str()), marker, MakeULarge(sector),
                              offset);

    std::string component = display.GetString();
    if (!component.empty() && static_cast<uint8_t>(component[0]) == fat::kDeletedEntry)
        component.replace(0, 1, "~");
    CStringA childPath = folderPath;
    childPath += component.c_str();
    childPath += "/";
    std::wstring childWide = widePath + TrimWideBlanks(fat::Widen(fat::RawShortName(entry).c_str())) + L"/";
    CStringA childMarker = marker;
    childMarker += (entry.IsDeleted() || EndsWithZero(marker)) ? "0" : "1";

    // Control bytes as a second character mark no folder a file system wrote.
    const bool oddName = display.GetLength() >= 2 && static_cast<uint8_t>(display.GetString()[1]) <= 0x1E;
    const uint32_t child = entry.FirstCluster();
    if (oddName || !ValidCluster(child) || m_WalkedFolders.Contains(child)) {
        ClearLongName();
        return rc::kOk;
    }
    const int result = ScanDirectoryTable(MakeULarge(GetFirstSectorOfTheCluster(MakeULarge(child))),
                                          childPath, childWide.data(), childMarker, MakeULarge(child));
    ClearLongName();
    return result;
}

void CFATFileSystem::HandleFileEntry(const CStringA& folderPath, wchar_t* widePath, const CStringA& marker,
                                     uint64_t sector, uint32_t offset) {
    const fat::DirEntry& entry = m_CurrentEntry;
    uint32_t fatEntry = 0;
    const bool fatRead = GetIthFATEntry(MakeULarge(entry.FirstCluster()), fatEntry) == rc::kOk;
    const bool freeInFat = fatRead && fatEntry == 0; // a failed read counts as in use
    const bool recoverable = entry.IsDeleted() || EndsWithZero(marker) || freeInFat;

    if (recoverable && m_wMode == kModeDevice && entry.size != 82) {
        m_ScanResults.push_back(ScanResultOfCurrentEntry(folderPath, widePath, marker, sector, offset));
        m_ScanResultNtBytes.push_back(m_CurrentEntry.ntByte);
        ++m_dwFileCount;
        RaiseFileFoundMessage(msg::kNoOfFiles, widePath, CStringA(), MakeULarge(0), m_dwFileCount);
    }
    ClearLongName();
}
