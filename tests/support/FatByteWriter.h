// Writes FAT12/16/32 images byte by byte in memory, independent of any tool, for the cases the tools will
// not make. The volume is laid out from a sane FatLayout (where the FATs, the root directory and each
// cluster are); the boot sector stored in the image is a separate BootSector value, so a test can put
// hostile fields (bytes per sector 0, 500 or 8192, absurd total sectors, FAT32 16-bit fields at 0 or
// not) on top of a volume whose FATs, folders and clusters are still where a sane reader looks.
//
// Fixtures and the calls that make them:
//   deleted file         AddFile, then Delete: entry and long-name slots start with 0xE5, chain freed
//   lost folder          AddLostFolder: a chain that begins with "." and "..", named by no entry
//   folder loop          AddLoopToAncestor: a folder entry whose first cluster is an ancestor's
//   looping chain        MakeLoop: the last cluster of a chain points back at its first
//   cross-linked chains  CrossLink: a cluster of one chain continues into another chain
//   mismatched FATs      SetFatInCopy: one FAT copy differs from the others
//   hostile boot sector  SetBoot with any field changed
// Images made without tweaks pass fsck.fat -n.
#pragma once

#include "FatBootSector.h"
#include "FatDirEntry.h"
#include "FatType.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct FatLayout {
    FatType type = FatType::Fat32;
    uint32_t bytesPerSector = 512;  // power of two, 512 to 32768
    uint32_t sectorsPerCluster = 1; // power of two, 1 to 128
    uint32_t reservedSectors = 32;  // FAT32 needs 8 or more (FSInfo at 1, backup boot sector at 6)
    uint32_t fatCount = 2;
    uint32_t rootEntries = 0;      // fixed root directory of FAT12/16; 0 on FAT32
    uint32_t clusterCount = 65600; // data clusters, numbered 2 to clusterCount + 1
    uint32_t rootCluster = 2;      // FAT32 root directory
    uint8_t media = 0xF8;

    // A small sane layout: FAT12 2000 clusters (~1 MiB), FAT16 4500 (~2.3 MiB), FAT32 65600 (~34 MiB),
    // each of one 512-byte sector; the FAT16 and FAT32 counts sit just above those types' lower limits.
    static FatLayout For(FatType type);
};

class FatByteWriter {
public:
    using DirId = uint32_t;
    static constexpr DirId kRoot = 0;
    static constexpr uint64_t kNoOffset = std::numeric_limits<uint64_t>::max();

    // What an Add call wrote: the short entry, its long-name slots (disk order) and the data clusters.
    struct Placed {
        uint64_t entryOffset = kNoOffset;
        std::vector<uint64_t> slotOffsets;
        std::vector<uint32_t> clusters;
    };

    explicit FatByteWriter(FatType type);
    // Throws std::invalid_argument for a layout the writer cannot place (or larger than 1 GiB).
    explicit FatByteWriter(const FatLayout& layout);

    // Geometry of the layout, in sectors unless named otherwise.
    const FatLayout& Layout() const { return layout_; }
    uint32_t SectorsPerFat() const { return sectorsPerFat_; }
    uint32_t RootDirSectors() const { return rootDirSectors_; }
    uint64_t FirstDataSector() const { return firstDataSector_; }
    uint64_t TotalSectors() const { return totalSectors_; }
    uint32_t BytesPerCluster() const { return layout_.bytesPerSector * layout_.sectorsPerCluster; }
    uint32_t LastCluster() const { return layout_.clusterCount + 1; }
    uint64_t FatOffset(unsigned copy) const;
    uint64_t RootDirOffset() const; // fixed root (FAT12/16) or the root cluster (FAT32)
    uint64_t ClusterOffset(uint32_t cluster) const;

    // The boot sector the layout implies, and the one written last. SetBoot encodes it into sector 0 and,
    // on FAT32, into the backup at sector 6 as well unless alsoBackup is false.
    BootSector SaneBoot() const;
    const BootSector& Boot() const { return boot_; }
    void SetBoot(const BootSector& boot, bool alsoBackup = true);

    // FAT entries. On FAT32 the FSInfo free-cluster count follows every change to the first FAT. Values are
    // stored as given within the entry width (12, 16 or 32 bits; the top 4 bits of a FAT32 entry too); a
    // wider value throws std::invalid_argument, an entry outside the FAT std::out_of_range. SetFat writes
    // every copy.
    uint32_t EndOfChain() const;
    uint32_t BadCluster() const;
    void SetFat(uint32_t cluster, uint32_t value);
    void SetFatInCopy(unsigned copy, uint32_t cluster, uint32_t value);
    uint32_t Fat(uint32_t cluster, unsigned copy = 0) const;
    void LinkChain(std::span<const uint32_t> clusters); // each to the next, the last to end of chain
    void MakeLoop(std::span<const uint32_t> clusters);  // each to the next, the last back to the first
    void CrossLink(uint32_t from, uint32_t into);       // FAT[from] = into
    void FreeChain(std::span<const uint32_t> clusters);

    // Clusters. Allocate hands out free clusters in ascending order, never the same one twice.
    std::vector<uint32_t> Allocate(uint32_t count);
    std::vector<uint32_t> AllocateFor(uint64_t bytes);
    void WriteCluster(uint32_t cluster, std::span<const uint8_t> bytes, uint32_t offset = 0);
    // Spreads bytes over the clusters in order and zeroes the unused tail of the last cluster.
    void WriteData(std::span<const uint32_t> clusters, std::span<const uint8_t> bytes);
    // A cluster that begins with "." (pointing at `self`) and ".." (pointing at `parent`).
    void WriteDotEntries(uint32_t cluster, uint32_t self, uint32_t parent);

    // Directories. Entries fill a folder from its first slot; a full folder throws std::length_error.
    // Names are 8.3 short names as ShortName() takes them; a non-empty long name (UTF-8) adds slots.
    Placed AddFile(DirId dir, std::string_view shortName, std::span<const uint8_t> data,
                   std::string_view longName = {});
    Placed AddFileAt(DirId dir, std::string_view shortName, std::span<const uint8_t> data,
                     std::vector<uint32_t> clusters, std::string_view longName = {});
    DirId AddFolder(DirId parent, std::string_view shortName, std::string_view longName = {},
                    uint32_t clusterCount = 1);
    DirId AddLostFolder(uint32_t parentCluster, uint32_t clusterCount = 1);
    Placed AddFolderEntry(DirId dir, std::string_view shortName, uint32_t firstCluster,
                          std::string_view longName = {});
    Placed AddLoopToAncestor(DirId dir, std::string_view shortName, DirId ancestor);
    uint64_t AddVolumeLabel(std::string_view label); // root entry (attribute 0x08) and boot sector label
    uint64_t AppendEntry(DirId dir, const DirEntry& entry);
    uint64_t AppendRaw(DirId dir, std::span<const uint8_t> entry32);
    std::vector<uint64_t> AppendLongName(DirId dir, std::string_view utf8Name,
                                         const ShortNameBytes& shortName);
    uint64_t NextEntryOffset(DirId dir) const;
    uint32_t FirstClusterOf(DirId dir) const; // 0 for the fixed FAT12/16 root
    const std::vector<uint32_t>& ClustersOf(DirId dir) const;
    uint64_t EntryOffsetOf(DirId dir) const; // kNoOffset for the root and lost folders

    // Deletes as a file system does: 0xE5 on the entry and its slots; the chain is freed unless told.
    void Delete(const Placed& placed, bool freeClusters = true);
    void DeleteFolder(DirId dir, bool freeClusters = true); // its entry only; contents stay as they are
    void MarkDeleted(uint64_t entryOffset);
    DirEntry ReadEntry(uint64_t offset) const;
    void WriteEntry(uint64_t offset, const DirEntry& entry);

    // The raw image.
    const std::vector<uint8_t>& Bytes() const { return image_; }
    void WriteBytes(uint64_t offset, std::span<const uint8_t> bytes);
    // Writes the image as a sparse file (runs of zeros become holes).
    void SaveTo(const std::string& path) const;

private:
    struct Folder {
        bool fixedRoot = false;
        std::vector<uint32_t> clusters;
        uint32_t usedSlots = 0;
        uint64_t entryOffset = kNoOffset;
        std::vector<uint64_t> slotOffsets;
    };

    const Folder& FolderAt(DirId dir) const;
    uint64_t SlotOffset(const Folder& folder, uint32_t slot) const;
    uint32_t SlotCapacity(const Folder& folder) const;
    uint32_t FatCapacity() const;
    uint32_t EntryWidthMask() const;
    void WriteFsInfo();
    DirId NewFolder(std::vector<uint32_t> clusters, uint32_t parentCluster, uint64_t entryOffset);

    FatLayout layout_;
    uint32_t sectorsPerFat_ = 0;
    uint32_t rootDirSectors_ = 0;
    uint64_t firstDataSector_ = 0;
    uint64_t totalSectors_ = 0;
    BootSector boot_;
    std::vector<uint8_t> image_;
    std::vector<Folder> folders_;
    uint32_t nextCluster_ = 2;
    uint32_t freeClusters_ = 0; // clusters 2..LastCluster() whose entry in the first FAT is 0
};

} // namespace testsupport
