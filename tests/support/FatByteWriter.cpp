// Byte-level FAT image writer. Implementation notes:
//  - Geometry is derived once from the layout: sectors per FAT from the entry width and cluster count,
//    the root directory region from the root entries, so data sectors / sectors per cluster is exactly
//    the layout's cluster count.
//  - Every store goes through the bounds-checked little-endian helpers; the image never grows.
//  - Allocation is a forward-only cursor, so freed clusters are never handed out again and a deleted
//    file's data stays where it was written.
#include "FatByteWriter.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace {

// Builds a FAT12, FAT16 or FAT32 volume in one byte vector that a test can then damage entry by
// entry and save as a file. The constructor checks the layout, fixes the geometry and writes the
// boot sector, the first FAT entries and the root folder. Adding a file or folder links its
// clusters in the FAT, fills them and appends entries at the next slot of the parent. Folders are
// known by their index in folders_, whose cluster lists, not the FAT, decide where entries go.
// Changes reach the image at once, so it can be saved at any point.
constexpr uint64_t kMaxImageBytes = 1ull << 30;

// Clearing the lowest set bit leaves 0 only for a power of two: 512 & 511 is 0, while 768 & 767 is
// 512. Zero is ruled out first because it would pass the same test.
bool PowerOfTwo(uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// FAT32 counts as 32 bits because its entries take four bytes on disk, although only the low 28
// hold the cluster value.
unsigned EntryBits(FatType type) {
    switch (type) {
    case FatType::Fat12:
        return 12;
    case FatType::Fat16:
        return 16;
    case FatType::Fat32:
        return 32;
    }
    return 32;
}

// Pads with blanks and adds no terminator, as fixed-width FAT text fields need; text longer than N
// is cut.
template <size_t N> std::array<uint8_t, N> Text(const char* text) {
    std::array<uint8_t, N> bytes;
    bytes.fill(' ');
    for (size_t i = 0; i < N && text[i]; ++i)
        bytes[i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

} // namespace

// Readers tell the FAT type from the cluster count, so 2000 stays under the FAT12 limit of 4084
// and 4500 lies above it for FAT16. FAT32 keeps the defaults of FatLayout.
FatLayout FatLayout::For(FatType type) {
    FatLayout layout;
    layout.type = type;
    switch (type) {
    case FatType::Fat12:
        layout.reservedSectors = 1;
        layout.rootEntries = 224;
        layout.clusterCount = 2000;
        break;
    case FatType::Fat16:
        layout.reservedSectors = 1;
        layout.rootEntries = 512;
        layout.clusterCount = 4500;
        break;
    case FatType::Fat32:
        break;
    }
    return layout;
}

FatByteWriter::FatByteWriter(FatType type) : FatByteWriter(FatLayout::For(type)) {}

// All checks run before any member is sized, and the image must have its final size before the
// first boot sector or FAT store.
FatByteWriter::FatByteWriter(const FatLayout& layout) : layout_(layout) {
    const bool fat32 = layout.type == FatType::Fat32;
    auto reject = [](const char* why) { throw std::invalid_argument(std::string("FatByteWriter: ") + why); };
    if (!PowerOfTwo(layout.bytesPerSector) || layout.bytesPerSector < 512 || layout.bytesPerSector > 32768)
        reject("bytes per sector must be a power of two from 512 to 32768");
    if (!PowerOfTwo(layout.sectorsPerCluster) || layout.sectorsPerCluster > 128)
        reject("sectors per cluster must be a power of two up to 128");
    // FAT32 needs sectors 0 to 7: the backup boot sector goes to 6 and the backup FSInfo to 7.
    if (layout.reservedSectors < (fat32 ? 8u : 1u) || layout.reservedSectors > 0xFFFF)
        reject("reserved sectors out of range (FAT32 needs 8 or more)");
    if (layout.fatCount < 1 || layout.fatCount > 0xFF) reject("FAT count must be 1 to 255");
    if (layout.rootEntries > 0xFFFF || (fat32 && layout.rootEntries != 0))
        reject("root entries must fit 16 bits and be 0 on FAT32");
    if (!fat32 && layout.rootEntries == 0) reject("FAT12/16 need root entries");
    // The highest cluster number is the count plus 1, so this limit keeps it at 0x0FFFFFF1 or
    // less, below the FAT32 bad-cluster mark 0x0FFFFFF7.
    if (layout.clusterCount < 1 || layout.clusterCount > 0x0FFFFFF0) reject("cluster count out of range");
    if (fat32 && (layout.rootCluster < 2 || layout.rootCluster > layout.clusterCount + 1))
        reject("root cluster outside the data area");

    // Entries 0 and 1 describe no cluster, hence the 2 extra. For FAT12 with 2000 clusters, 2002
    // entries of 12 bits take 3003 bytes, which is 6 sectors of 512 bytes.
    const uint64_t entries = uint64_t(layout.clusterCount) + 2;
    const uint64_t fatBytes = (entries * EntryBits(layout.type) + 7) / 8;
    const uint64_t spf = (fatBytes + layout.bytesPerSector - 1) / layout.bytesPerSector;
    const uint64_t rootSectors =
        (uint64_t(layout.rootEntries) * 32 + layout.bytesPerSector - 1) / layout.bytesPerSector;
    const uint64_t firstData = layout.reservedSectors + uint64_t(layout.fatCount) * spf + rootSectors;
    const uint64_t total = firstData + uint64_t(layout.clusterCount) * layout.sectorsPerCluster;
    // Must stay ahead of the assign below, so that a huge layout throws instead of asking for the
    // memory. The limits above keep the product well inside 64 bits.
    if (total * layout.bytesPerSector > kMaxImageBytes) reject("image larger than 1 GiB");
    if (!fat32 && spf > 0xFFFF) reject("FAT12/16 sectors per FAT must fit 16 bits");
    sectorsPerFat_ = static_cast<uint32_t>(spf);
    rootDirSectors_ = static_cast<uint32_t>(rootSectors);
    firstDataSector_ = firstData;
    totalSectors_ = total;
    // Zero bytes mean free FAT entries and unused directory slots, so at this point every cluster
    // really is free.
    image_.assign(total * layout.bytesPerSector, 0);
    freeClusters_ = layout.clusterCount;

    SetBoot(SaneBoot());
    // Entry 0 carries the media byte in its low 8 bits: 0xF8 gives 0xFFF8 on FAT16. Neither this
    // entry nor entry 1 changes the free count.
    SetFat(0, (EndOfChain() & ~0xFFu) | layout.media);
    SetFat(1, EndOfChain());
    Folder root;
    if (fat32) {
        WriteFsInfo();
        root.clusters = {layout.rootCluster};
        // The root's own cluster is in use, so this call also lowers the free count that
        // WriteFsInfo has just stored.
        SetFat(layout.rootCluster, EndOfChain());
    } else {
        root.fixedRoot = true;
    }
    // The root is pushed first and so gets index 0; ids of later folders follow in the order they
    // are made.
    folders_.push_back(root);
}

// Starts from the layout and not from the last boot sector set, so a label or a changed field does
// not carry over. A test can alter one field of the result and pass it to SetBoot.
BootSector FatByteWriter::SaneBoot() const {
    const bool fat32 = layout_.type == FatType::Fat32;
    BootSector boot;
    boot.jump = fat32 ? std::array<uint8_t, 3>{0xEB, 0x58, 0x90} : std::array<uint8_t, 3>{0xEB, 0x3C, 0x90};
    boot.bytesPerSector = static_cast<uint16_t>(layout_.bytesPerSector);
    boot.sectorsPerCluster = static_cast<uint8_t>(layout_.sectorsPerCluster);
    boot.reservedSectors = static_cast<uint16_t>(layout_.reservedSectors);
    boot.fatCount = static_cast<uint8_t>(layout_.fatCount);
    boot.rootEntries = static_cast<uint16_t>(layout_.rootEntries);
    boot.media = layout_.media;
    // Only one of the two total fields is filled and the other stays 0. The 16-bit one serves
    // FAT12/16 volumes of up to 65535 sectors.
    if (!fat32 && totalSectors_ <= 0xFFFF)
        boot.totalSectors16 = static_cast<uint16_t>(totalSectors_);
    else
        boot.totalSectors32 = static_cast<uint32_t>(totalSectors_);
    boot.fat32Extension = fat32;
    if (fat32) {
        boot.sectorsPerFat32 = sectorsPerFat_;
        boot.rootCluster = layout_.rootCluster;
        boot.fsTypeText = Text<8>("FAT32");
    } else {
        boot.sectorsPerFat16 = static_cast<uint16_t>(sectorsPerFat_);
        boot.fsTypeText = Text<8>(layout_.type == FatType::Fat12 ? "FAT12" : "FAT16");
    }
    return boot;
}

// Only the stored bytes and boot_ change. Offsets are still computed from the layout, so later
// writes land in the right place even after a boot sector with absurd values.
void FatByteWriter::SetBoot(const BootSector& boot, bool alsoBackup) {
    boot_ = boot;
    const auto bytes = boot.Encode();
    WriteBytes(0, bytes);
    // The backup goes to sector 6 whatever the backupBootSector field of the given boot sector
    // says.
    if (alsoBackup && layout_.type == FatType::Fat32) WriteBytes(6ull * layout_.bytesPerSector, bytes);
}

// Fills 512 bytes whatever the sector size. With 4096-byte sectors the two copies start at bytes
// 4096 and 28672, and the rest of each sector is left as it was.
void FatByteWriter::WriteFsInfo() {
    std::vector<uint8_t> sector(512, 0);
    std::span<uint8_t> out(sector);
    Store32(out, 0, 0x41615252);      // lead signature "RRaA"
    Store32(out, 484, 0x61417272);    // structure signature "rrAa"
    Store32(out, 488, freeClusters_); // free cluster count
    Store32(out, 492, 0xFFFFFFFF);    // next free cluster: unknown
    Store32(out, 508, 0xAA550000);    // trail signature
    WriteBytes(1ull * layout_.bytesPerSector, sector);
    WriteBytes(7ull * layout_.bytesPerSector, sector); // backup, beside the backup boot sector
}

// The copies lie back to back after the reserved sectors. With 1 reserved sector, 6 sectors per
// FAT and 512-byte sectors, copy 1 starts at byte 3584.
uint64_t FatByteWriter::FatOffset(unsigned copy) const {
    if (copy >= layout_.fatCount) throw std::out_of_range("FatByteWriter: no such FAT copy");
    return (uint64_t(layout_.reservedSectors) + uint64_t(copy) * sectorsPerFat_) * layout_.bytesPerSector;
}

// FAT12/16 keep the root in a fixed region between the last FAT copy and cluster 2. On FAT32 this
// is only the start of the root's first cluster.
uint64_t FatByteWriter::RootDirOffset() const {
    if (layout_.type == FatType::Fat32) return ClusterOffset(layout_.rootCluster);
    return (uint64_t(layout_.reservedSectors) + uint64_t(layout_.fatCount) * sectorsPerFat_) *
           layout_.bytesPerSector;
}

// The data area begins with cluster 2, hence the subtraction. With the first data sector at 27,
// one sector per cluster and 512-byte sectors, cluster 5 is sector 30, byte 15360.
uint64_t FatByteWriter::ClusterOffset(uint32_t cluster) const {
    if (cluster < 2 || cluster > LastCluster())
        throw std::out_of_range("FatByteWriter: cluster " + std::to_string(cluster) +
                                " outside the data area");
    return (firstDataSector_ + uint64_t(cluster - 2) * layout_.sectorsPerCluster) * layout_.bytesPerSector;
}

// The FAT32 mark leaves the top four bits clear, as they are not part of the cluster value; the
// narrower types use all their bits, 0xFFF or 0xFFFF.
uint32_t FatByteWriter::EndOfChain() const {
    return EntryWidthMask() == 0xFFFFFFFF ? 0x0FFFFFFF : EntryWidthMask();
}

// Gives 0xFF7, 0xFFF7 or 0x0FFFFFF7.
uint32_t FatByteWriter::BadCluster() const {
    return EndOfChain() - 8;
}

uint32_t FatByteWriter::EntryWidthMask() const {
    unsigned bits = EntryBits(layout_.type);
    // Shifting a 32-bit one by 32 is undefined in C++, so the full width needs its own case.
    return bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
}

// Counts the entries that fit the whole sectors of one FAT, which can be more than the volume has
// clusters: 6 sectors of 512 bytes hold 2048 FAT12 entries, though 2000 clusters need 2002. The
// spare ones can be set too.
uint32_t FatByteWriter::FatCapacity() const {
    uint64_t entries = uint64_t(sectorsPerFat_) * layout_.bytesPerSector * 8 / EntryBits(layout_.type);
    return static_cast<uint32_t>(std::min<uint64_t>(entries, 0xFFFFFFFF));
}

// Keeps all copies alike. Copy 0 alone moves the free count, so a cluster is counted once however
// many copies there are.
void FatByteWriter::SetFat(uint32_t cluster, uint32_t value) {
    for (unsigned copy = 0; copy < layout_.fatCount; ++copy)
        SetFatInCopy(copy, cluster, value);
}

// Changes one copy, which lets a test make the FATs disagree. On FAT32 the value is stored with
// all 32 bits, the top four included.
void FatByteWriter::SetFatInCopy(unsigned copy, uint32_t cluster, uint32_t value) {
    if (cluster >= FatCapacity())
        throw std::out_of_range("FatByteWriter: FAT entry " + std::to_string(cluster) + " beyond the FAT");
    if (value > EntryWidthMask())
        throw std::invalid_argument("FatByteWriter: FAT value wider than the entry");
    // The old entry has to be read before the store below. The count moves only when an entry
    // turns from zero to nonzero or back, so relinking a used cluster leaves it alone, as do
    // entries outside the data area.
    if (copy == 0 && cluster >= 2 && cluster <= LastCluster()) {
        const uint32_t old = Fat(cluster);
        if ((old == 0) != (value == 0)) {
            freeClusters_ = value == 0 ? freeClusters_ + 1 : freeClusters_ - 1;
            if (layout_.type == FatType::Fat32) {
                std::span<uint8_t> image(image_);
                // Patches just the four count bytes in both FSInfo sectors, so other bytes a test
                // has changed there survive.
                Store32(image, 1ull * layout_.bytesPerSector + 488, freeClusters_);
                Store32(image, 7ull * layout_.bytesPerSector + 488, freeClusters_);
            }
        }
    }
    std::span<uint8_t> image(image_);
    const uint64_t base = FatOffset(copy);
    switch (layout_.type) {
    case FatType::Fat12: {
        // Two entries share three bytes: an even entry owns the low 12 bits, an odd one the high 12.
        const uint64_t at = base + uint64_t(cluster) * 3 / 2;
        const uint16_t pair = Load16(image, at);
        // Entry 5 starts at byte 7 (15 / 2). Storing 0xABC there gives 0xABC0 plus the old low
        // four bits, which are the top of entry 4.
        const uint16_t packed = (cluster & 1) ? static_cast<uint16_t>((pair & 0x000F) | value << 4)
                                              : static_cast<uint16_t>((pair & 0xF000) | value);
        Store16(image, at, packed);
        break;
    }
    case FatType::Fat16:
        Store16(image, base + uint64_t(cluster) * 2, static_cast<uint16_t>(value));
        break;
    case FatType::Fat32:
        Store32(image, base + uint64_t(cluster) * 4, value);
        break;
    }
}

// Reads one copy, undoing the packing of SetFatInCopy. A FAT32 entry comes back with its top four
// bits, so a caller that wants only the cluster value must mask them.
uint32_t FatByteWriter::Fat(uint32_t cluster, unsigned copy) const {
    if (cluster >= FatCapacity())
        throw std::out_of_range("FatByteWriter: FAT entry " + std::to_string(cluster) + " beyond the FAT");
    std::span<const uint8_t> image(image_);
    const uint64_t base = FatOffset(copy);
    switch (layout_.type) {
    case FatType::Fat12: {
        const uint16_t pair = Load16(image, base + uint64_t(cluster) * 3 / 2);
        return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
    }
    case FatType::Fat16:
        return Load16(image, base + uint64_t(cluster) * 2);
    case FatType::Fat32:
        return Load32(image, base + uint64_t(cluster) * 4);
    }
    return 0;
}

// Follows the order given, not the cluster numbers: {5, 9, 7} makes 5 point to 9, 9 to 7, and 7
// gets the end mark. An empty list changes nothing.
void FatByteWriter::LinkChain(std::span<const uint32_t> clusters) {
    for (size_t i = 0; i < clusters.size(); ++i)
        SetFat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : EndOfChain());
}

// The end mark that LinkChain puts in the last cluster is replaced by a link to the first; a
// single cluster then points to itself.
void FatByteWriter::MakeLoop(std::span<const uint32_t> clusters) {
    if (clusters.empty()) return;
    LinkChain(clusters);
    SetFat(clusters.back(), clusters.front());
}

// The old link of `from` is lost, so the clusters that followed it stay marked as used but are no
// longer reached through it.
void FatByteWriter::CrossLink(uint32_t from, uint32_t into) {
    SetFat(from, into);
}

// Zeroes the entries of the listed clusters without following the chain; their data bytes are not
// touched.
void FatByteWriter::FreeChain(std::span<const uint32_t> clusters) {
    for (uint32_t cluster : clusters)
        SetFat(cluster, 0);
}

// The clusters returned are still 0 in the FAT until the caller links them; only the cursor keeps
// them from being handed out twice.
std::vector<uint32_t> FatByteWriter::Allocate(uint32_t count) {
    std::vector<uint32_t> clusters;
    while (clusters.size() < count) {
        if (nextCluster_ > LastCluster()) throw std::length_error("FatByteWriter: no free cluster left");
        uint32_t cluster = nextCluster_++;
        // Skips clusters already in use, such as the FAT32 root or clusters a test chose itself
        // through AddFileAt.
        if (Fat(cluster) == 0) clusters.push_back(cluster);
    }
    return clusters;
}

std::vector<uint32_t> FatByteWriter::AllocateFor(uint64_t bytes) {
    // Rounds up, so 513 bytes need two clusters of 512, and an empty file gets none. The check
    // that follows also keeps the cast to 32 bits from cutting the count.
    const uint64_t count = (bytes + BytesPerCluster() - 1) / BytesPerCluster();
    if (count > layout_.clusterCount) throw std::length_error("FatByteWriter: data larger than the volume");
    return Allocate(static_cast<uint32_t>(count));
}

void FatByteWriter::WriteCluster(uint32_t cluster, std::span<const uint8_t> bytes, uint32_t offset) {
    // Without this check a long write would run on into the next cluster, which WriteBytes would
    // accept as still inside the image.
    if (uint64_t(offset) + bytes.size() > BytesPerCluster())
        throw std::out_of_range("FatByteWriter: write beyond the cluster");
    WriteBytes(ClusterOffset(cluster) + offset, bytes);
}

void FatByteWriter::WriteData(std::span<const uint32_t> clusters, std::span<const uint8_t> bytes) {
    const uint64_t clusterBytes = BytesPerCluster();
    if (bytes.size() > clusters.size() * clusterBytes)
        throw std::invalid_argument("FatByteWriter: data larger than its clusters");
    const std::vector<uint8_t> zeros(clusterBytes, 0);
    for (size_t i = 0; i < clusters.size(); ++i) {
        // Clamping the start to the data size keeps subspan in range for clusters past the end.
        // 700 bytes in three clusters of 512 are written as 512, 188 and 0.
        const uint64_t start = std::min<uint64_t>(i * clusterBytes, bytes.size());
        const uint64_t length = std::min<uint64_t>(clusterBytes, bytes.size() - start);
        // Clears the cluster first so that no older bytes remain behind the data. With empty data
        // this blanks all the clusters, which NewFolder relies on.
        WriteCluster(clusters[i], zeros);
        WriteCluster(clusters[i], bytes.subspan(start, length));
    }
}

// These two fill slots 0 and 1 of the first cluster, which is why NewFolder starts a folder with
// two used slots.
void FatByteWriter::WriteDotEntries(uint32_t cluster, uint32_t self, uint32_t parent) {
    WriteCluster(cluster, DirEntry::Make(".", kAttrDirectory, self, 0).Encode(), 0);
    WriteCluster(cluster, DirEntry::Make("..", kAttrDirectory, parent, 0).Encode(), 32);
}

// The reference points into folders_, so it must not be kept across a call that adds a folder.
const FatByteWriter::Folder& FatByteWriter::FolderAt(DirId dir) const {
    if (dir >= folders_.size()) throw std::out_of_range("FatByteWriter: no such folder");
    return folders_[dir];
}

// Uses the recorded cluster list, so a looped or broken FAT chain does not alter how many entries
// fit. An entry takes 32 bytes.
uint32_t FatByteWriter::SlotCapacity(const Folder& folder) const {
    if (folder.fixedRoot) return layout_.rootEntries;
    return static_cast<uint32_t>(folder.clusters.size() * (BytesPerCluster() / 32));
}

// With 512-byte clusters there are 16 slots in each, so slot 20 is entry 4 of the folder's second
// cluster, at byte 128. A folder does not grow: a full one throws.
uint64_t FatByteWriter::SlotOffset(const Folder& folder, uint32_t slot) const {
    if (slot >= SlotCapacity(folder)) throw std::length_error("FatByteWriter: folder full");
    if (folder.fixedRoot) return RootDirOffset() + uint64_t(slot) * 32;
    const uint32_t perCluster = BytesPerCluster() / 32;
    return ClusterOffset(folder.clusters[slot / perCluster]) + uint64_t(slot % perCluster) * 32;
}

uint64_t FatByteWriter::NextEntryOffset(DirId dir) const {
    const Folder& folder = FolderAt(dir);
    return SlotOffset(folder, folder.usedSlots);
}

// Takes any 32 bytes, well formed or not. The slot is counted only after the write, so a failed
// call leaves the position as it was.
uint64_t FatByteWriter::AppendRaw(DirId dir, std::span<const uint8_t> entry32) {
    if (entry32.size() != 32) throw std::invalid_argument("FatByteWriter: a directory entry is 32 bytes");
    const uint64_t offset = NextEntryOffset(dir);
    WriteBytes(offset, entry32);
    folders_[dir].usedSlots++;
    return offset;
}

uint64_t FatByteWriter::AppendEntry(DirId dir, const DirEntry& entry) {
    return AppendRaw(dir, entry.Encode());
}

// VFAT expects the slots of a long name right before their short entry, so the caller must append
// that entry to the same folder next.
std::vector<uint64_t> FatByteWriter::AppendLongName(DirId dir, std::string_view utf8Name,
                                                    const ShortNameBytes& shortName) {
    std::vector<uint64_t> offsets;
    for (const EntryBytes& slot : LongNameSlots(utf8Name, shortName))
        offsets.push_back(AppendRaw(dir, slot));
    return offsets;
}

FatByteWriter::Placed FatByteWriter::AddFile(DirId dir, std::string_view shortName,
                                             std::span<const uint8_t> data, std::string_view longName) {
    // Clusters are taken before the folder is touched, so running out of space leaves no stray
    // entry behind.
    return AddFileAt(dir, shortName, data, AllocateFor(data.size()), longName);
}

// The caller picks the clusters, so a file can be fragmented, own more than it needs or share
// clusters with another. Both size checks come before the first change to the image.
FatByteWriter::Placed FatByteWriter::AddFileAt(DirId dir, std::string_view shortName,
                                               std::span<const uint8_t> data, std::vector<uint32_t> clusters,
                                               std::string_view longName) {
    if (data.size() > 0xFFFFFFFF) throw std::invalid_argument("FatByteWriter: file larger than 4 GiB");
    if (data.size() > clusters.size() * uint64_t(BytesPerCluster()))
        throw std::invalid_argument("FatByteWriter: data larger than its clusters");
    Placed placed;
    if (!longName.empty()) placed.slotOffsets = AppendLongName(dir, longName, ShortName(shortName));
    LinkChain(clusters);
    WriteData(clusters, data);
    // FAT gives a file without clusters the first cluster 0.
    const uint32_t first = clusters.empty() ? 0 : clusters.front();
    placed.entryOffset =
        AppendEntry(dir, DirEntry::Make(shortName, kAttrArchive, first, static_cast<uint32_t>(data.size())));
    // Moved last, because the steps above still read the list.
    placed.clusters = std::move(clusters);
    return placed;
}

// The list must not be empty, since its front is read; both callers refuse a count of 0.
FatByteWriter::DirId FatByteWriter::NewFolder(std::vector<uint32_t> clusters, uint32_t parentCluster,
                                              uint64_t entryOffset) {
    LinkChain(clusters);
    // A zero first byte marks the end of a directory, so the blanked clusters keep old data from
    // being read as entries.
    WriteData(clusters, {});
    WriteDotEntries(clusters.front(), clusters.front(), parentCluster);
    Folder folder;
    folder.clusters = std::move(clusters);
    folder.usedSlots = 2;
    folder.entryOffset = entryOffset;
    folders_.push_back(std::move(folder));
    return static_cast<DirId>(folders_.size() - 1);
}

FatByteWriter::DirId FatByteWriter::AddFolder(DirId parent, std::string_view shortName,
                                              std::string_view longName, uint32_t clusterCount) {
    // Called only for its check: an unknown parent throws here, before clusters are taken.
    FolderAt(parent);
    if (clusterCount == 0) throw std::invalid_argument("FatByteWriter: a folder needs a cluster");
    std::vector<uint32_t> clusters = Allocate(clusterCount);
    Placed entry = AddFolderEntry(parent, shortName, clusters.front(), longName);
    // ".." of a folder in the root names cluster 0 on every FAT type.
    DirId id =
        NewFolder(std::move(clusters), parent == kRoot ? 0 : FirstClusterOf(parent), entry.entryOffset);
    // Kept so that DeleteFolder can later mark the long-name slots along with the entry.
    folders_[id].slotOffsets = std::move(entry.slotOffsets);
    return id;
}

// No directory entry leads to this folder, and kNoOffset records that. The parent cluster goes
// into its \"..\" entry only.
FatByteWriter::DirId FatByteWriter::AddLostFolder(uint32_t parentCluster, uint32_t clusterCount) {
    if (clusterCount == 0) throw std::invalid_argument("FatByteWriter: a folder needs a cluster");
    return NewFolder(Allocate(clusterCount), parentCluster, kNoOffset);
}

// Writes just the name entry, with size 0 as FAT requires for folders. The first cluster is
// neither checked nor linked, so it may belong to something else, as AddLoopToAncestor needs.
FatByteWriter::Placed FatByteWriter::AddFolderEntry(DirId dir, std::string_view shortName,
                                                    uint32_t firstCluster, std::string_view longName) {
    Placed placed;
    if (!longName.empty()) placed.slotOffsets = AppendLongName(dir, longName, ShortName(shortName));
    placed.entryOffset = AppendEntry(dir, DirEntry::Make(shortName, kAttrDirectory, firstCluster, 0));
    return placed;
}

FatByteWriter::Placed FatByteWriter::AddLoopToAncestor(DirId dir, std::string_view shortName,
                                                       DirId ancestor) {
    // The new entry names the ancestor's own first cluster, so a walk that keeps no track of
    // visited folders goes round without end. For a fixed root that cluster is 0.
    return AddFolderEntry(dir, shortName, FirstClusterOf(ancestor));
}

uint64_t FatByteWriter::AddVolumeLabel(std::string_view label) {
    if (label.size() > 11) throw std::invalid_argument("FatByteWriter: a volume label has at most 11 bytes");
    // The name is a placeholder, overwritten below with the label's bytes as given, padded with
    // blanks.
    DirEntry entry = DirEntry::Make("X", kAttrVolumeLabel, 0, 0);
    entry.name.fill(' ');
    std::copy(label.begin(), label.end(), entry.name.begin());
    const uint64_t offset = AppendEntry(kRoot, entry);
    // Starts from the boot sector last set, so fields a test has changed there are kept.
    BootSector boot = boot_;
    boot.volumeLabel = entry.name; // checkers expect the boot sector to carry the same label
    SetBoot(boot);
    return offset;
}

// A fixed root has no cluster and gives 0, the same value FAT uses for the root in \"..\" entries.
uint32_t FatByteWriter::FirstClusterOf(DirId dir) const {
    const Folder& folder = FolderAt(dir);
    return folder.fixedRoot ? 0 : folder.clusters.front();
}

// Empty for a fixed root. Adding a folder can leave the reference dangling, so copy the list if it
// is needed later.
const std::vector<uint32_t>& FatByteWriter::ClustersOf(DirId dir) const {
    return FolderAt(dir).clusters;
}

uint64_t FatByteWriter::EntryOffsetOf(DirId dir) const {
    return FolderAt(dir).entryOffset;
}

// Marks the long-name slots as well as the short entry, or they would stay behind as orphans.
// Without freeClusters the chain remains allocated although no live entry names it.
void FatByteWriter::Delete(const Placed& placed, bool freeClusters) {
    for (uint64_t slot : placed.slotOffsets)
        MarkDeleted(slot);
    if (placed.entryOffset != kNoOffset) MarkDeleted(placed.entryOffset);
    if (freeClusters) FreeChain(placed.clusters);
}

// Does not visit the contents: entries and clusters of files inside stay as they were, and the
// folder keeps its place in folders_, so other ids remain valid.
void FatByteWriter::DeleteFolder(DirId dir, bool freeClusters) {
    if (dir == kRoot) throw std::invalid_argument("FatByteWriter: the root cannot be deleted");
    const Folder& folder = FolderAt(dir);
    Placed placed{folder.entryOffset, folder.slotOffsets,
                  freeClusters ? folder.clusters : std::vector<uint32_t>{}};
    Delete(placed, freeClusters);
}

// Overwrites only the first byte of the entry; the rest of the name, the first cluster and the
// size stay for recovery to find.
void FatByteWriter::MarkDeleted(uint64_t entryOffset) {
    Store8(image_, entryOffset, kDeletedMarker);
}

DirEntry FatByteWriter::ReadEntry(uint64_t offset) const {
    // subspan does no range check of its own, so this has to come first.
    CheckRange(image_.size(), offset, 32);
    return DirEntry::Decode(std::span<const uint8_t>(image_).subspan(offset, 32));
}

void FatByteWriter::WriteEntry(uint64_t offset, const DirEntry& entry) {
    WriteBytes(offset, entry.Encode());
}

void FatByteWriter::WriteBytes(uint64_t offset, std::span<const uint8_t> bytes) {
    // Guards the plain copy below, which would otherwise write past the end of the vector.
    CheckRange(image_.size(), offset, bytes.size());
    std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void FatByteWriter::SaveTo(const std::string& path) const {
    // Truncating drops the contents of an existing file, so blocks skipped below cannot show its
    // old bytes.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto fail = [&](const char* what) {
        // close may change errno, so the cause is saved before the clean-up.
        int saved = errno;
        if (fd >= 0) close(fd);
        throw std::runtime_error(std::string("FatByteWriter: cannot ") + what + " " + path + ": " +
                                 std::strerror(saved));
    };
    if (fd < 0) fail("create");
    // Sets the full length up front: skipped blocks then read as zeros, and an image that ends in
    // zeros still gets its whole size.
    if (ftruncate(fd, static_cast<off_t>(image_.size())) != 0) fail("size");
    constexpr size_t kBlock = 4096;
    for (size_t at = 0; at < image_.size(); at += kBlock) {
        const size_t length = std::min(kBlock, image_.size() - at);
        const auto begin = image_.begin() + static_cast<std::ptrdiff_t>(at);
        if (std::all_of(begin, begin + static_cast<std::ptrdiff_t>(length), [](uint8_t b) { return b == 0; }))
            continue; // left as a hole
        size_t done = 0;
        while (done < length) {
            // pwrite may store less than asked, so the loop goes on from the bytes done; an
            // interrupted call is simply tried again.
            ssize_t n = pwrite(fd, image_.data() + at + done, length - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("write");
            done += static_cast<size_t>(n);
        }
    }
    if (close(fd) != 0) {
        // Stops fail from closing the same descriptor a second time.
        fd = -1;
        fail("close");
    }
}

} // namespace testsupport
