// CFATFileSystem::FolderCursor: stepping through the sectors of a folder.
//
// Implementation notes:
// - On-disk data is hostile. A chain is followed only to valid clusters (2 to the usable count + 1) that
//   the visited set does not hold yet, so a looping chain ends; the depth bounds the nesting of a walk.
// - A deleted folder's next cluster is tested with the engine's one sector buffer, sector by sector, before
//   the cursor moves there; the walk then reads its sectors into the copy as any other.
// - The search for a deleted folder's next free cluster starts at a cluster the walk entered (each is
//   entered once) and reads the FAT entries up to the next free cluster: the clusters in use right behind
//   that start. So a walk reads each FAT entry in such searches at most once, however many deleted folders
//   a crafted volume holds.
// - A sector is located from the accepted boot sector alone: the fixed root lies from the end of the FATs
//   to the data area, cluster N at the data area + (N - 2) x sectors per cluster.
#include "FolderCursor.h"

#include "PluginMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

CFATFileSystem::FolderCursor::FolderCursor(CFATFileSystem& fs, fat::ClusterSet& visited, unsigned& depth)
    : fs_(fs), visited_(&visited), depth_(&depth) {}

CFATFileSystem::FolderCursor::FolderCursor(CFATFileSystem& fs) : fs_(fs) {}

CFATFileSystem::FolderCursor::~FolderCursor() {
    if (depth_) *depth_ -= levelsEntered_;
}

bool CFATFileSystem::FolderCursor::EnterLevel() {
    if (!depth_ || *depth_ >= kMaxFolderDepth) return false;
    ++*depth_;
    ++levelsEntered_;
    return true;
}

bool CFATFileSystem::FolderCursor::Open(uint64_t firstSector, uint64_t firstCluster, uint32_t fixedSectors,
                                        Reach reach) {
    fixed_ = fixedSectors > 0;
    fixedSectors_ = fixedSectors;
    cluster_ = 0;
    deleted_ = false;
    if (!fixed_) {
        if ((firstCluster >> 32) != 0 || !fs_.ValidCluster(uint32_t(firstCluster))) return false;
        cluster_ = uint32_t(firstCluster);
        if (visited_) visited_->Insert(cluster_); // the caller made sure it was not entered yet
    }
    reach_ = reach;
    firstCluster_ = cluster_;
    folderBytes_ = ClusterBytes();
    index_ = 0;
    sector_ = firstSector;
    sectorsStepped_ = 0;
    copy_.assign(fs_.m_Bpb.bytesPerSector, 0);
    return true;
}

bool CFATFileSystem::FolderCursor::Next(int& rc) {
    rc = rc::kOk;
    const uint32_t sectorsInRun = fixed_ ? fixedSectors_ : fs_.m_Bpb.sectorsPerCluster;
    if (index_ + 1 < sectorsInRun) {
        ++index_;
        ++sector_;
        ++sectorsStepped_;
        return true;
    }
    if (fixed_) return false;
    uint32_t next = 0;
    if (!deleted_) {
        uint32_t entry = 0;
        if (fs_.GetIthFATEntry(MakeULarge(cluster_), entry) != 0) {
            rc = rc::kReadFailed;
            return false;
        }
        // The entry of the first cluster tells a deleted folder: free in the FAT.
        const Link link = fs_.Classify(entry);
        deleted_ = link == Link::kFree && cluster_ == firstCluster_ &&
                   reach_ == Reach::kChainOrFreeClusters && visited_;
        if (!deleted_ && link != Link::kNext) return false;
        next = entry & fs_.EntryRules().mask;
    }
    if (deleted_) {
        next = NextDeletedFolderCluster();
        if (next == 0) return false;
        folderBytes_ += ClusterBytes();
    }
    if (!fs_.ValidCluster(next) || !visited_ || !visited_->Insert(next)) return false;
    cluster_ = next;
    index_ = 0;
    sector_ = fs_.GetFirstSectorOfTheCluster(MakeULarge(next));
    ++sectorsStepped_;
    return true;
}

int CFATFileSystem::FolderCursor::Locate(uint64_t sector) {
    const fat::Bpb& b = fs_.m_Bpb;
    if (b.bytesPerSector == 0 || b.sectorsPerCluster == 0 || fs_.UsableClusters() == 0 ||
        fs_.m_Sector.m_dwBufferSize < b.bytesPerSector)
        return rc::kReadFailed;
    copy_.assign(b.bytesPerSector, 0);
    sector_ = sector;
    sectorsStepped_ = 0;
    reach_ = Reach::kChain;
    deleted_ = false;
    if (b.rootDirSectors != 0 && sector >= b.fatRegionEnd && sector < b.overhead) {
        fixed_ = true;
        fixedSectors_ = uint32_t(b.overhead - b.fatRegionEnd);
        cluster_ = 0;
        index_ = uint32_t(sector - b.fatRegionEnd);
        return rc::kOk;
    }
    if (sector < b.overhead) return rc::kReadFailed;
    const uint64_t relative = sector - b.overhead;
    const uint64_t cluster = relative / b.sectorsPerCluster + 2;
    if (!fs_.ValidCluster(cluster)) return rc::kReadFailed;
    fixed_ = false;
    cluster_ = uint32_t(cluster);
    index_ = uint32_t(relative % b.sectorsPerCluster);
    return rc::kOk;
}

int CFATFileSystem::FolderCursor::Previous(
    const std::function<int(uint32_t cluster, uint32_t& previous)>& precedingCluster) {
    if (index_ > 0) {
        --index_;
        --sector_;
        return rc::kOk;
    }
    if (fixed_) return rc::kReadFailed; // the fixed root has nothing in front of its first sector
    uint32_t previous = 0;
    if (const int code = precedingCluster(cluster_, previous)) return code;
    cluster_ = previous;
    index_ = fs_.m_Bpb.sectorsPerCluster - 1u;
    sector_ = fs_.GetFirstSectorOfTheCluster(MakeULarge(previous)) + index_;
    return rc::kOk;
}

int CFATFileSystem::FolderCursor::Read() {
    CSector& source = fs_.m_Sector;
    const int read = source.ReadSector(MakeULarge(sector_));
    if (read != 0) return read;
    const size_t have = std::min<size_t>(copy_.size(), source.m_dwBufferSize);
    std::memcpy(copy_.data(), source.m_pBuffer, have);
    std::fill(copy_.begin() + ptrdiff_t(have), copy_.end(), 0);
    whole_ = have == copy_.size();
    return rc::kOk;
}

uint64_t CFATFileSystem::FolderCursor::ClusterBytes() const {
    return uint64_t(fs_.m_Bpb.bytesPerSector) * fs_.m_Bpb.sectorsPerCluster;
}

uint32_t CFATFileSystem::FolderCursor::NextDeletedFolderCluster() {
    if (folderBytes_ + ClusterBytes() > kMaxDeletedFolderBytes) return 0;
    uint32_t next = 0;
    if (!fs_.NextFreeCluster(cluster_, fs_.LastValidCluster(), next) || next == 0) return 0;
    if (visited_->Contains(next) || !ReadsAsDirectoryEntries(next)) return 0;
    return next;
}

bool CFATFileSystem::FolderCursor::ReadsAsDirectoryEntries(uint32_t cluster) {
    const uint32_t bps = fs_.m_Bpb.bytesPerSector;
    const uint64_t first = fs_.GetFirstSectorOfTheCluster(MakeULarge(cluster));
    CSector& source = fs_.m_Sector;
    for (uint32_t i = 0; i < fs_.m_Bpb.sectorsPerCluster; ++i) {
        if (source.ReadSector(MakeULarge(first + i)) != 0 || source.m_dwBufferSize < bps) return false;
        const uint8_t* bytes = source.m_pBuffer;
        if (i == 0 && HasDotEntries(bytes)) return false;
        for (uint32_t offset = 0; offset + fat::kDirEntrySize <= bps; offset += fat::kDirEntrySize)
            if (!IsDirectorySlot(bytes + offset)) return false;
    }
    return true;
}

bool CFATFileSystem::FolderCursor::IsDirectorySlot(const uint8_t* slot) {
    const uint8_t first = slot[0];
    if (first == fat::kEndOfDirectory || first == fat::kDeletedEntry) return true;
    const uint8_t attribute = slot[11];
    if (attribute == fat::kAttrLongName && slot[26] == 0 && slot[27] == 0) return true;
    if ((attribute & 0xC0) != 0) return false;
    static constexpr std::string_view kRefused = "\"*+,/:;<=>?[\\]|";
    for (size_t i = 0; i < 11; ++i) {
        const uint8_t c = slot[i];
        if (c < 0x20 && !(i == 0 && c == 0x05)) return false;
        if (kRefused.find(char(c)) != std::string_view::npos) return false;
    }
    return true;
}
