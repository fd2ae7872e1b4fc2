// CFATFileSystem: the path-to-chain lookup (GetClusterChain) and the cross-link check (CheckCrossLinks).
//
// Implementation notes:
// - Both may run while a scan runs. The lookup of a device path works on a volume of its own (SideVolume);
//   the cross-link check takes no path and writes nothing of the engine (a type whose check reads the FAT
//   opens its own volume on the path the engine last opened; the base's, which FAT32 and FAT12 use,
//   reads nothing).
// - A path is a chain of components separated by backslashes, from the root directory; each component is
//   looked up in one directory and the lookup descends into the matching entry's first cluster. The walk
//   is a loop, not a recursion, over the directory cursor, and stops after kMaxFolderDepth levels.
// - Every directory is followed as its FAT chain, the FAT32 root too (from the boot sector's root
//   cluster); only the fixed root of FAT12/16 is a run of sectors. Within one directory each cluster is
//   read at most once and only valid clusters are followed, so a looping chain or a root without an end
//   mark ends the walk.
// - Names compare without regard to the case of ASCII letters (no locale is involved). An entry with a
//   gathered long name matches by it alone; otherwise by its 8.3 name with the dot ("README." for a file
//   without extension). A folder without extension also matches without the dot ("DCIM"), so paths name
//   folders as they are shown.
#include "FolderCursor.h"
#include "SideVolume.h"

#include "PluginMessages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Each component fits a 256-byte buffer.
constexpr size_t kMaxComponentBytes = 255;

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string TrimRightBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The entry's 8.3 name with the dot: the 8 name bytes trimmed, ".", the 3 extension bytes, trimmed.
std::string DottedShortName(const fat::DirEntry& entry) {
    return TrimRightBlanks(TrimRightBlanks(std::string(entry.name, 8)) + "." +
                           std::string(entry.name + 8, 3));
}

} // namespace

int CFATFileSystem::GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector,
                                    uint32_t& entryOffset, CStringA& chain) {
    SideVolume volume(*this);
    if (const int started = volume.Start(devicePath)) return started;
    entrySector = MakeULarge(0);
    entryOffset = 0;
    chain = "";
    CFATFileSystem& on = volume.Engine();
    const RootRegion root = on.GetRootRegion();
    return on.GetClusterChain(MakeULarge(root.firstSector), filePath, entrySector, entryOffset, chain,
                              MakeULarge(root.firstCluster));
}

int CFATFileSystem::GetClusterChain(_ULARGE_INTEGER directorySector, CStringA pathBelow,
                                    _ULARGE_INTEGER& entrySector, uint32_t& entryOffset, CStringA& chain,
                                    _ULARGE_INTEGER directoryCluster) {
    if (m_wFATType >= 1 && m_wFATType <= 3) m_wBytesPerSector = m_Bpb.bytesPerSector;
    const uint32_t bps = m_Bpb.bytesPerSector;
    if (bps == 0 || m_Bpb.sectorsPerCluster == 0) return rc::kReadFailed; // no volume was accepted
    const RootRegion root = GetRootRegion();

    std::string_view rest(pathBelow.GetString(), size_t(pathBelow.GetLength()));
    uint64_t sector = directorySector.QuadPart;
    uint64_t cluster = directoryCluster.QuadPart;
    fat::ClusterSet walked; // each directory's own: only a loop within one directory ends it
    unsigned depth = 0;
    FolderCursor cursor(*this, walked, depth);

    for (;;) {
        if (!cursor.EnterLevel()) return rc::kOk; // deeper than any walk goes
        const size_t slash = rest.find('\\');
        const bool lastComponent = slash == std::string_view::npos;
        const std::string_view component = rest.substr(0, slash);
        if (!lastComponent) rest.remove_prefix(slash + 1);
        if (component.empty() || component.size() > kMaxComponentBytes) return rc::kOk; // matches nothing

        // Where this directory lies: the fixed FAT12/16 root, or a chain of valid clusters.
        const bool fixed = root.fixedSectors != 0 && cluster == 0 && sector == root.firstSector;
        if (!fixed) walked.Reset(m_dwUsableClusters);
        if (!cursor.Open(sector, cluster, fixed ? root.fixedSectors : 0)) return rc::kOk;

        ClearLongName();
        bool descended = false;
        while (!descended) {
            if (int code = cursor.Read()) return code;
            if (!cursor.ReadWhole()) return rc::kReadFailed;
            for (uint32_t offset = 0; offset + fat::kDirEntrySize <= bps; offset += fat::kDirEntrySize) {
                const uint8_t* bytes = cursor.Bytes() + offset;
                if (bytes[0] == fat::kEndOfDirectory) {
                    ClearLongName();
                    return rc::kOk;
                }
                ParseDirectoryEntry(bytes);
                if (m_CurrentEntry.IsLongNameSlot()) {
                    ParseLongFileEntry(bytes);
                    continue;
                }
                bool match;
                if (HasLongName()) {
                    match = EqualsIgnoringAsciiCase(m_strLongName.GetString(), component);
                } else {
                    const std::string dotted = DottedShortName(m_CurrentEntry);
                    match = EqualsIgnoringAsciiCase(dotted, component) ||
                            (m_CurrentEntry.IsFolder() && dotted.back() == '.' &&
                             EqualsIgnoringAsciiCase(std::string_view(dotted).substr(0, dotted.size() - 1),
                                                     component));
                }
                ClearLongName();
                if (!match) continue;

                const uint32_t first = FirstClusterOf(m_CurrentEntry);
                if (lastComponent) {
                    entrySector = MakeULarge(cursor.Sector());
                    entryOffset = offset;
                    chain = "";
                    return GetFATChain(MakeULarge(first), chain);
                }
                // Any other component: descend, whatever the entry's attribute says.
                cluster = first;
                sector = GetFirstSectorOfTheCluster(MakeULarge(first));
                descended = true;
                break;
            }
            if (descended) break;

            int next = rc::kOk;
            if (!cursor.Next(next)) return next; // the end of this directory, or 3
        }
    }
}

int CFATFileSystem::CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA /*unused*/, uint32_t size,
                                    short flag, short& status, CStringA& chain, uint32_t& count) {
    char type[16];
    std::snprintf(type, sizeof type, "%d ", int(m_wFATType));
    if (flag == 1) {
        status = 101;
        chain = type;
        return rc::kOk;
    }
    uint32_t sectors = uint32_t((uint64_t(size) + 511) / 512);
    CStringA found;
    const int result = CheckForUnusedEntriesInFAT(firstCluster, sectors, status, found);
    chain = type;
    chain += found;
    count = result == rc::kOk ? sectors : 0;
    return result;
}

int CFATFileSystem::CheckForUnusedEntriesInFAT(_ULARGE_INTEGER /*cluster*/, uint32_t& sectorCount,
                                               short& status, CStringA& chain) {
    chain = "";
    if (sectorCount > 0) { // it takes at least one cluster
        status = 101;
        return rc::kStopped; // not determined
    }
    status = 100;
    return rc::kOk;
}
