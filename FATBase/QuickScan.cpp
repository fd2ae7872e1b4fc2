// The quick scan shared by the FAT types: the data area is read in batches of 100 clusters, every cluster
// that the type's kind test takes for a folder cluster is a lost folder, and each such folder is walked once
// with its subfolders. Every file entry met, deleted or not, becomes a _ScanResult under /Folder<n>/ (a
// cluster beginning with a "." entry); under "<device>/Extra/Folder<n>/" (a folder cluster without dot
// entries, a kind some types test for) only files with a plain long name are recorded, as its entries are
// guessed from their bytes alone. A record's 8.3 bytes carry the NT byte's lower-case bits applied (the
// record has no field for that byte).
//
// Implementation notes:
// - Only valid clusters (2 to the usable count + 1) are read and tested: the last batch stops at the
//   volume's end, so neither stale buffer bytes nor whatever follows the volume is taken for a folder.
// - A batch is read straight into the scan's own buffer; the folder walks and FAT lookups keep using the
//   engine's one-sector buffer meanwhile.
// - A bad sector loses only what it hides: a batch whose read fails is read again cluster by cluster, and
//   only the clusters still unreadable are passed over; an unreadable sector of a lost folder is passed
//   over as in the normal scan. "Quick Fat32" then carries everything found, and the scan answers 3. Only
//   a device that went away ends the scan ("disconnected", no result message).
// - On-disk data is hostile. A cluster entered as a folder cluster in this scan (the first or a later
//   cluster of any folder) is never entered again, and nesting is capped at kMaxFolderDepth: a chain
//   that loops, a folder entry that points at an ancestor, or a lost folder already walked through its
//   parent ends there. Each cluster is read as a folder sector at most once per scan, so the scan is
//   bounded by the volume's size. The first clusters of the folders walked are also kept in the
//   engine's visited-cluster list, in the order walked.
// - A stop in the pause word or the quick-scan pause byte given before the scan stops it; both are cleared
//   when the scan returns (the engine base's ScanTurn), so a stop never reaches the next scan. The wait of
//   the pause byte is the engine base's.
// - The device-gone probe is the engine base's (read-only, creates nothing).
#include "FolderCursor.h"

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

// "/Folder<n>/", or "<device>/Extra/Folder<n>/".
CStringA LostFolderPath(uint32_t number, bool extra, const char* devicePath) {
    char text[40];
    std::snprintf(text, sizeof text, "/%s%u%c", extra ? "Extra/Folder" : "Folder", number, '/');
    CStringA path(extra && devicePath ? devicePath : "");
    path += text;
    return path;
}

// A long name of printable ASCII only.
bool PlainLongName(const CStringA& name) {
    const char* text = name.GetString();
    if (text[0] == '\0') return false;
    for (; *text; ++text)
        if (static_cast<uint8_t>(*text) < 0x20 || static_cast<uint8_t>(*text) > 0x7F) return false;
    return true;
}

} // namespace

CFATFileSystem::LostFolderKind CFATFileSystem::LostFolderKindOf(const uint8_t* head) const {
    return BeginsLikeAFolder(head) ? LostFolderKind::kDot : LostFolderKind::kNone;
}

int CFATFileSystem::RunQuickScan(char* devicePath, QuickScanCallback callback, const char* resultName) {
    const ScanTurn turn(*this);
    if (!turn.Held()) return rc::kCannotSave;
    m_pszDevicePath = devicePath ? InternDevicePath(devicePath) : nullptr;
    m_pQuickScanCallback = callback;
    m_ScanResults.clear();
    m_VisitedClusters.clear();
    m_dwFileCount = 0;
    m_dwLostFolderCount = 0;
    m_bExtraFolder = false;
    m_nWalkDepth = 0;
    m_bReadsPassedOver = false;

    CSector fresh(m_pszDevicePath);
    if (AdoptSource(fresh) != 0) return rc::kReadFailed;
    const SourceCloser closer(*this);

    const int boot = ReadBootSector();
    if (boot != rc::kOk) return boot;

    const uint32_t spc = m_Bpb.sectorsPerCluster;
    const uint64_t clusterBytes = uint64_t(m_Bpb.bytesPerSector) * spc;
    if (clusterBytes == 0) return rc::kNotThisFileSystem; // an accepted boot sector never has this
    const uint64_t lastCluster = uint64_t(m_dwUsableClusters) + 1;
    std::vector<uint8_t> batch(size_t(kBatchClusters * clusterBytes)); // at most 100 x 128 x 4096 bytes
    m_WalkedFolders.Reset(m_dwUsableClusters);
    SendQuickScanMessage(msg::kSetRange, "", "", 0, m_dwEndSector / spc);

    std::vector<bool> unreadable(kBatchClusters);
    // A read that failed because the device went away ends the scan with "disconnected".
    const auto gone = [this](int read) { return rc::IsDeviceGone(read) && !DeviceStillThere(); };

    for (uint64_t first = 2; first <= lastCluster; first += kBatchClusters) {
        if (WaitWhilePaused()) break;
        const uint64_t count = std::min<uint64_t>(kBatchClusters, lastCluster - first + 1);
        const uint64_t batchSector = GetFirstSectorOfTheCluster(MakeULarge(first));
        std::fill(unreadable.begin(), unreadable.end(), false);
        int goneCode = rc::kOk;
        const int read =
            m_Sector.m_Dio.DioReadSectorExt(MakeULarge(batchSector), batch.data(), count * clusterBytes);
        if (gone(read)) {
            goneCode = read;
        } else if (read != rc::kOk) {
            // Read again cluster by cluster: only the clusters still unreadable then are passed over.
            for (uint64_t i = 0; i < count && goneCode == rc::kOk; ++i) {
                const int again = m_Sector.m_Dio.DioReadSectorExt(
                    MakeULarge(batchSector + i * spc), batch.data() + i * clusterBytes, clusterBytes);
                if (gone(again)) goneCode = again;
                unreadable[i] = again != rc::kOk;
                m_bReadsPassedOver = m_bReadsPassedOver || again != rc::kOk;
            }
        }
        if (goneCode != rc::kOk) {
            SendQuickScanMessage(msg::kDisconnected, "", "", 0, 0);
            return goneCode;
        }

        for (uint64_t i = 0; i < count; ++i) {
            if (unreadable[i]) continue;
            const LostFolderKind kind = LostFolderKindOf(batch.data() + i * clusterBytes);
            if (kind == LostFolderKind::kNone) continue;
            if (WaitWhileQuickScanPaused()) break; // the rest of the batch is not looked at
            const uint32_t cluster = uint32_t(first + i);
            // The number is used up even when the folder was walked already.
            m_bExtraFolder = kind == LostFolderKind::kExtra;
            const CStringA folderPath =
                LostFolderPath(m_dwLostFolderCount++, m_bExtraFolder, m_pszDevicePath);
            if (m_WalkedFolders.Contains(cluster)) continue;
            m_VisitedClusters.push_back(int32_t(cluster));
            const uint64_t folderSector = GetFirstSectorOfTheCluster(MakeULarge(cluster));
            const int walked =
                WalkLostFolder(MakeULarge(folderSector), folderPath, CStringA("1"), MakeULarge(cluster));
            // Anything else ended only that folder's walk.
            if (gone(walked)) {
                SendQuickScanMessage(msg::kDisconnected, "", "", 0, 0);
                return walked;
            }
        }

        const uint64_t nextSector = GetFirstSectorOfTheCluster(MakeULarge(first + kBatchClusters));
        SendQuickScanMessage(msg::kSetStep, "", "", 0, uint32_t(nextSector / spc));
    }

    CloseSource();
    HandOverQuickResults(resultName);
    return m_bReadsPassedOver ? rc::kReadFailed : rc::kOk;
}

int CFATFileSystem::WalkLostFolder(_ULARGE_INTEGER firstSector, const CStringA& folderPath,
                                   const CStringA& marker, _ULARGE_INTEGER firstCluster) {
    FolderCursor cursor(*this, m_WalkedFolders, m_nWalkDepth);
    if (!cursor.EnterLevel() || !EnterFolder()) return rc::kOk;
    const bool subfolder = !(marker == "1");
    if (!GetWalkRules().quickRecordsInDeviceModeOnly) m_wMode = kModeDevice;
    SendQuickScanMessage(msg::kProgress, msg::kPhaseScanDirectory, folderPath, 0, 0);
    if (!cursor.Open(firstSector.QuadPart, firstCluster.QuadPart, 0,
                     FolderCursor::Reach::kChainOrFreeClusters))
        return rc::kOk;

    // The lost-folder walk's entries: a stop in the quick-scan pause byte ends it before any entry; files
    // are recorded, folders walked in turn.
    struct LostWalk final : FolderVisitor {
        LostWalk(CFATFileSystem& fs, const CStringA& folderPath, const CStringA& marker)
            : fs(fs), folderPath(folderPath), marker(marker) {}
        int BeforeEntry() override { return fs.m_byQuickScanPause.load() == kStop ? rc::kStopped : rc::kOk; }
        int Folder(uint64_t, uint32_t) override { return fs.HandleLostFolderEntry(folderPath, marker); }
        void File(uint64_t sector, uint32_t offset) override {
            fs.RecordLostFile(folderPath, marker, sector, offset);
        }

        CFATFileSystem& fs;
        const CStringA& folderPath;
        const CStringA& marker;
    } walk(*this, folderPath, marker);
    return WalkFolder(cursor, subfolder, walk);
}

int CFATFileSystem::HandleLostFolderEntry(const CStringA& folderPath, const CStringA& marker) {
    const fat::DirEntry entry = m_CurrentEntry;
    const CStringA display = FolderDisplayName();
    const bool passedOver = PassedOverFolder(display, marker) || OddSecondCharacter(display);
    ClearLongName();
    if (passedOver) return rc::kOk;

    const uint32_t child = FirstClusterOf(entry);
    if (!ValidCluster(child)) return rc::kOk;
    uint32_t unused = 0; // only whether the FAT entry can be read counts
    const bool fatReadFailed = GetIthFATEntry(MakeULarge(child), unused) != rc::kOk;
    if (m_WalkedFolders.Contains(child)) {
        // The FAT sector holds the chain of that folder only, which was walked already: nothing else ends.
        if (fatReadFailed) m_bReadsPassedOver = true;
        return rc::kOk;
    }

    // A lost folder's marker digits follow the folders above it, not the entries' own deletion.
    const CStringA childPath = ChildFolderPaths(folderPath, std::wstring(), display).narrow;
    const CStringA childMarker = ChildMarker(marker, false);
    m_VisitedClusters.push_back(int32_t(child));
    return WalkLostFolder(MakeULarge(GetFirstSectorOfTheCluster(MakeULarge(child))), childPath, childMarker,
                          MakeULarge(child));
}

void CFATFileSystem::RecordLostFile(const CStringA& folderPath, const CStringA& marker, uint64_t sector,
                                    uint32_t offset) {
    const bool recording = m_wMode == kModeDevice || GetWalkRules().recordsAfterAnyStart;
    if (recording && (!m_bExtraFolder || PlainLongName(fat::LongNameText(m_strLongName)))) {
        m_ScanResults.push_back(ScanResultOfCurrentEntry(folderPath, nullptr, marker, sector, offset));
        ++m_dwFileCount;
        SendQuickScanMessage(msg::kNoOfFiles, "", "", 0, m_dwFileCount);
    }
    ClearLongName();
}
