// CFATFileSystem::FolderCursor: the one way the engine steps through the sectors of a folder: the normal
// walk, the lost-folder walk, the path-to-chain lookup and the long-name slot planner of the undelete. A
// folder is a fixed run of sectors (the FAT12/16 root) or a cluster chain; the cursor knows which sector
// it is at, where that sector lies (the cluster and the sector within it), the next sector, the previous
// one, and holds a copy of the sector being looked at (the FAT reads that its entries need go through the
// engine's one sector buffer meanwhile).
//
// A walking cursor also keeps the walk's bounds: the visited-cluster set (a folder chain that loops, or a
// folder met again, ends there) and the nesting depth (kMaxFolderDepth levels at most).
//
// A deleted folder has no chain left in the FAT. The directory walks open a folder whose first cluster is
// free in the FAT so that, after that cluster, the cursor goes on into the next clusters that are free in
// the FAT, in order, passing over clusters in use, while each reads as directory entries (tested whole
// before the walk sees any of its entries: ReadsAsDirectoryEntries). It stops at a cluster that does not,
// at one that begins with "." and ".." (another folder's start), at a cluster the walk entered already,
// at the volume's last cluster, and after kMaxDeletedFolderBytes of folder.
#pragma once

#include "ClusterSet.h"
#include "FATFileSystem.h"

#include <cstdint>
#include <functional>
#include <vector>

class CFATFileSystem::FolderCursor {
public:
    // How far a folder opened by its first cluster reaches.
    enum class Reach {
        kChain,              // its FAT chain only
        kChainOrFreeClusters // its chain; the free clusters after it when the first cluster is free
    };
    // A folder holds at most 65,536 entries.
    static constexpr uint64_t kMaxDeletedFolderBytes = 2u << 20;

    // A cursor of a walk: `visited` holds the folder clusters the walk entered, `depth` its folder levels.
    FolderCursor(CFATFileSystem& fs, fat::ClusterSet& visited, unsigned& depth);
    // A cursor that only locates directory sectors and steps back from them.
    explicit FolderCursor(CFATFileSystem& fs);
    // Leaves the levels this cursor entered.
    ~FolderCursor();
    FolderCursor(const FolderCursor&) = delete;
    FolderCursor& operator=(const FolderCursor&) = delete;

    // ---- Walking forward (walking cursors). -------------------------------------------------------------
    // Enters one folder level deeper; false when the walk is kMaxFolderDepth levels deep already.
    bool EnterLevel();
    // Starts a folder at `firstSector`: a fixed run of `fixedSectors` sectors, or (`fixedSectors` 0) the
    // clusters from `firstCluster` as `reach` says; the first cluster must be valid and is entered into the
    // visited set; false when it is not valid. The sector copy takes the volume's sector size.
    bool Open(uint64_t firstSector, uint64_t firstCluster, uint32_t fixedSectors,
              Reach reach = Reach::kChain);
    // Moves to the folder's next sector: the next one of the fixed run or of the cluster, else the first
    // sector of the folder's next cluster (of the chain, or the next free one of a deleted folder), when it
    // is valid and not visited yet (it is then). False at the end of the folder; `rc` is then 3 when a FAT
    // entry of the chain could not be read, else 0.
    bool Next(int& rc);
    // True while the cursor is at the folder's first sector.
    bool AtFolderStart() const { return sectorsStepped_ == 0; }

    // ---- Locating and stepping back (the slot planner). -------------------------------------------------
    // Puts the cursor at `sector` of the accepted volume: in the fixed root, or in a valid data cluster.
    // 0, or 3 when it lies in neither or the engine has no usable geometry.
    int Locate(uint64_t sector);
    // Moves to the sector before: the one before in the cluster or the fixed root; at a cluster's first
    // sector, the last sector of the cluster that `precedingCluster` names. 0; 3 at the first sector of the
    // fixed root; the code `precedingCluster` answers.
    int Previous(const std::function<int(uint32_t cluster, uint32_t& previous)>& precedingCluster);

    // ---- The sector being looked at. --------------------------------------------------------------------
    // Reads the current sector into the copy: 0, or the read's code unchanged. Bytes the engine's sector
    // buffer does not hold read as zeros (ReadWhole tells).
    int Read();
    bool ReadWhole() const { return whole_; }
    const uint8_t* Bytes() const { return copy_.data(); }
    uint32_t SectorBytes() const { return uint32_t(copy_.size()); }
    uint64_t Sector() const { return sector_; }
    bool InFixedRegion() const { return fixed_; }
    // The data cluster holding the current sector (0 in the fixed region).
    uint32_t Cluster() const { return cluster_; }

    // Whether a 32-byte slot is one a directory holds: an end mark (first byte 0), a
    // slot that starts with 0xE5, a long-name slot (attribute 0x0F, bytes 26-27 zero), or a short entry
    // whose attribute has bits 6-7 clear and whose 11 name bytes are all at least 0x20 (0x05 allowed
    // first) and none of "*+,/:;<=>?[\]|.
    static bool IsDirectorySlot(const uint8_t* slot);

private:
    // The next cluster of a deleted folder after the current one, or 0 (the folder ends).
    uint32_t NextDeletedFolderCluster();
    // Every sector of `cluster` reads whole and every slot is a directory slot; the first sector does
    // not begin with "." and "..".
    bool ReadsAsDirectoryEntries(uint32_t cluster);
    uint64_t ClusterBytes() const;

    CFATFileSystem& fs_;
    fat::ClusterSet* visited_ = nullptr;
    unsigned* depth_ = nullptr;
    unsigned levelsEntered_ = 0;

    bool fixed_ = false;
    uint32_t fixedSectors_ = 0; // sectors of the fixed region
    uint32_t cluster_ = 0;
    uint32_t index_ = 0; // sector within the cluster, or within the fixed region
    uint64_t sector_ = 0;
    uint64_t sectorsStepped_ = 0;
    Reach reach_ = Reach::kChain;
    uint32_t firstCluster_ = 0;
    bool deleted_ = false;     // a folder that reaches on into free clusters, its first cluster free
    uint64_t folderBytes_ = 0; // bytes of the clusters a deleted folder's walk entered
    std::vector<uint8_t> copy_;
    bool whole_ = false;
};
