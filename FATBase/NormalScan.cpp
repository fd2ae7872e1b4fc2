// The directory-walk skeleton of the normal scan, shared by the FAT types: the root is walked, then every
// folder below it, sector by sector; recoverable files are recorded as _ScanResult.
//
// Implementation notes:
// - The folders are stepped through with the directory cursor and the entry loop both walks share
//   (WalkFolder); the cursor's copy of each sector keeps the entries while the FAT lookups that they need go
//   through the engine's one sector buffer.
// - On-disk data is hostile. A cluster is followed only when it is valid (2 to the usable count + 1) and
//   not yet entered by this scan: a folder chain that loops, a folder entry that points at an ancestor or
//   at any folder cluster already walked, ends there. Nesting is capped at kMaxFolderDepth. Each cluster
//   is therefore read at most once per scan, so the whole walk is bounded by the volume's size.
// - Every folder is walked (no first-folder gate).
// - A bad sector loses only what it hides: a folder sector that cannot be read is passed over and the walk
//   goes on with that folder's next sector, its siblings and its parents; a FAT sector that cannot be read
//   ends only the folder whose chain it holds. "finished scan" then carries everything found, and the scan
//   answers 3 (or, where the walk rules say so, the first unreadable folder sector's own code). Only a
//   device that went away ends the whole walk.
// - The device-gone probe is the engine base's (read-only, creates nothing).
#include "FolderCursor.h"

#include "PluginMessages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

int CFATFileSystem::RunNormalScan() {
    const ScanTurn turn(*this);
    if (!turn.Held()) return rc::kCannotSave;
    m_dwFileCount = 0;
    m_ScanResults.clear();
    m_bReadsPassedOver = false;
    m_nFirstFolderReadCode = 0;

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
    if (result == rc::kOk && m_bReadsPassedOver)
        return GetWalkRules().answersFolderReadCode && m_nFirstFolderReadCode != 0 ? m_nFirstFolderReadCode
                                                                                   : rc::kReadFailed;
    return result;
}

int CFATFileSystem::ScanDirectoryTable(_ULARGE_INTEGER firstSector, CStringA folderPath,
                                       wchar_t* wideFolderPath, CStringA marker,
                                       _ULARGE_INTEGER firstCluster) {
    FolderCursor cursor(*this, m_WalkedFolders, m_nWalkDepth);
    if (!cursor.EnterLevel() || !EnterFolder()) return rc::kOk;
    const bool isRoot = marker == "1";
    if (GetWalkRules().folderPhaseWithoutPath)
        SendFileFoundMessage(msg::kProgress, msg::kPhaseScanDirectoryTree, "", 0);
    else
        SendFileFoundMessage(msg::kProgress, msg::kPhaseScanDirectory, folderPath, 0);

    const RootRegion root = GetRootRegion();
    const uint32_t fixedSectors = isRoot ? root.fixedSectors : 0;
    if (!cursor.Open(firstSector.QuadPart, firstCluster.QuadPart, fixedSectors,
                     FolderCursor::Reach::kChainOrFreeClusters))
        return rc::kOk;

    // The normal walk's entries: folders walked in turn, files recorded, a step per root entry.
    struct NormalWalk final : FolderVisitor {
        NormalWalk(CFATFileSystem& fs, const CStringA& folderPath, wchar_t* wideFolderPath,
                   const CStringA& marker, bool isRoot)
            : fs(fs), folderPath(folderPath), wideFolderPath(wideFolderPath),
              widePath(wideFolderPath ? wideFolderPath : L""), marker(marker), isRoot(isRoot) {}
        int Folder(uint64_t sector, uint32_t offset) override {
            return fs.HandleFolderEntry(folderPath, widePath, marker, sector, offset);
        }
        void File(uint64_t sector, uint32_t offset) override {
            fs.HandleFileEntry(folderPath, wideFolderPath, marker, sector, offset);
        }
        void AfterEntry() override { Step(1); }
        void AtEnd() override { Step(0); }
        void Step(uint32_t value) {
            if (isRoot) fs.RaiseFileFoundMessage(msg::kStepUp, nullptr, msg::kStepUp, MakeULarge(0), value);
        }

        CFATFileSystem& fs;
        const CStringA& folderPath;
        wchar_t* wideFolderPath;
        const std::wstring widePath;
        const CStringA& marker;
        const bool isRoot;
    } walk(*this, folderPath, wideFolderPath, marker, isRoot);
    return WalkFolder(cursor, !isRoot, walk);
}

int CFATFileSystem::HandleFolderEntry(const CStringA& folderPath, const std::wstring& widePath,
                                      const CStringA& marker, uint64_t sector, uint32_t offset) {
    const fat::DirEntry entry = m_CurrentEntry;
    const CStringA display = FolderDisplayName();
    if (PassedOverFolder(display, marker)) {
        ClearLongName();
        return rc::kOk;
    }
    if (m_wMode == kModePhysicalDrive)
        RaiseFileFoundMessage(folderPath, const_cast<wchar_t*>(widePath.c_str()), marker, MakeULarge(sector),
                              offset);

    ChildPaths child = ChildFolderPaths(folderPath, widePath, display);
    const CStringA childMarker = ChildMarker(marker, entry.IsDeleted());

    const uint32_t firstCluster = FirstClusterOf(entry);
    if (OddSecondCharacter(display) || !ValidCluster(firstCluster) ||
        m_WalkedFolders.Contains(firstCluster)) {
        ClearLongName();
        return rc::kOk;
    }
    const int result =
        ScanDirectoryTable(MakeULarge(GetFirstSectorOfTheCluster(MakeULarge(firstCluster))), child.narrow,
                           child.wide.data(), childMarker, MakeULarge(firstCluster));
    ClearLongName();
    return result;
}

void CFATFileSystem::HandleFileEntry(const CStringA& folderPath, wchar_t* widePath, const CStringA& marker,
                                     uint64_t sector, uint32_t offset) {
    const fat::DirEntry& entry = m_CurrentEntry;
    const WalkRules rules = GetWalkRules();
    bool recoverable = entry.IsDeleted();
    if (!recoverable && !rules.recordsDeletedEntriesOnly) {
        uint32_t fatEntry = 0;
        const bool fatRead = GetIthFATEntry(MakeULarge(FirstClusterOf(entry)), fatEntry) == rc::kOk;
        const bool freeInFat = fatRead && fatEntry == 0; // a failed read counts as in use
        recoverable = EndsWithZero(marker) || freeInFat;
    }

    if (recoverable && (m_wMode == kModeDevice || rules.recordsAfterAnyStart) && entry.size != 82) {
        m_ScanResults.push_back(ScanResultOfCurrentEntry(folderPath, widePath, marker, sector, offset));
        ++m_dwFileCount;
        RaiseFileFoundMessage(msg::kNoOfFiles, widePath, CStringA(), MakeULarge(0), m_dwFileCount);
    }
    ClearLongName();
}
