// CFAT16FileSystem: the entry points of the normal and quick scans, with the rules FAT16 gives the engine
// base's walks.
//
// Implementation notes:
// - The first cluster is FstClusLO alone: bytes 20-21 of a FAT16 entry hold other data on some systems.
// - No folder is passed over for its name: neither a root "Recycled" nor a control byte as the second
//   character.
// - The quick walk records after any start: it sets the device mode as it enters a lost folder.
// - Lost folders are the clusters that begin with "." and ".." entries, and three kinds of cluster whose
//   first two entries look like a file's, a hidden or system file's, or a long-name slot and its short
//   entry (each with FstClusHI 0 and creation tenths up to 199). Only files with a plain long name are
//   recorded in those.
#include "FAT16FileSystem.h"

#include "LittleEndian.h"
#include "PluginMessages.h"

#include <cstring>

namespace {

constexpr uint8_t kMaxCreationTenths = 199;

bool DotEntries(const uint8_t* head) {
    return std::memcmp(head, ".          ", 11) == 0 && std::memcmp(head + 32, "..         ", 11) == 0;
}

// A file entry at 0: no high cluster word, plausible tenths, the archive attribute alone.
bool LooksLikeAFile(const uint8_t* head) {
    return fat::Le16(head + 20) == 0 && head[13] <= kMaxCreationTenths && head[11] == 0x20;
}

// A read-only, hidden or system file at 0, archived or not.
bool LooksLikeAHiddenFile(const uint8_t* head) {
    const uint8_t attribute = head[11];
    const bool attributeFits = (attribute & ~0x23) == 0 && (attribute & 0x03) != 0;
    return fat::Le16(head + 20) == 0 && head[0] != 0 && head[1] != 0 && head[13] <= kMaxCreationTenths &&
           attributeFits;
}

// A long-name slot at 0 and a short entry at 32.
bool LooksLikeANamedFile(const uint8_t* head) {
    return fat::Le16(head + 52) == 0 && head[32] != 0 && head[33] != 0 && head[45] <= kMaxCreationTenths &&
           head[11] == fat::kAttrLongName && head[43] != fat::kAttrLongName && head[0] != 0 && head[1] != 0;
}

} // namespace

CFATFileSystem::WalkRules CFAT16FileSystem::GetWalkRules() const {
    WalkRules rules;
    rules.clusterHighWord = false;
    rules.passesOverRootRecycled = false;
    rules.passesOverOddSecondCharacter = false;
    rules.quickRecordsInDeviceModeOnly = false;
    return rules;
}

CFATFileSystem::LostFolderKind CFAT16FileSystem::LostFolderKindOf(const uint8_t* head) const {
    if (DotEntries(head)) return LostFolderKind::kDot;
    if (LooksLikeAFile(head) || LooksLikeAHiddenFile(head) || LooksLikeANamedFile(head))
        return LostFolderKind::kExtra;
    return LostFolderKind::kNone;
}

int CFAT16FileSystem::ScanDrive() {
    return RunNormalScan();
}

int CFAT16FileSystem::QuickScan(char* devicePath, QuickScanCallback callback) {
    return RunQuickScan(devicePath, callback, msg::kQuickFat16);
}

int CFAT16FileSystem::ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath,
                                          wchar_t* /*wideFolderPath: passed on, never read*/, CStringA marker,
                                          _ULARGE_INTEGER firstCluster) {
    return WalkLostFolder(firstSector, folderPath, marker, firstCluster);
}
