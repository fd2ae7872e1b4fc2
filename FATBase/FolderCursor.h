// CFATFileSystem::FolderCursor: the one way the engine steps through the sectors of a folder: the normal
// walk, the lost-folder walk, the path-to-chain lookup and the long-name slot planner of the undelete. A
// folder is a fixed run of sectors (the FAT12/16 root) or a cluster chain; the cursor knows which sector
// it is at, where that sector lies (the cluster and the sector within it), the next sector, the previous
// one, and holds a copy of the sector being looked at (the FAT reads that its entries need go through the
// engine's one sector buffer meanwhile).
//
// A walking cursor also keeps the walk's bounds: the visited-cluster set (a folder chain that loops, or a
// folder met again, ends there) and the nesting depth (kMaxFolderDepth levels at most).
#pragma once

#include "ClusterSet.h"
#include "FATFileSystem.h"

#include <cstdint>
#include <functional>
#include <vector>

class CFATFileSystem::FolderCursor {
public:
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
    // chain of `firstCluster`, which must be a valid cluster and is entered into the visited set; false when
    // it is not valid. The sector copy takes the volume's sector size.
    bool Open(uint64_t firstSector, uint64_t firstCluster, uint32_t fixedSectors);
    // Moves to the folder's next sector: the next one of the fixed run or of the cluster, else the first
    // sector of the next cluster of the chain, when it is valid and not visited yet (it is then). False at
    // the end of the folder; `rc` is then 3 when the FAT entry could not be read, else 0.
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

private:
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
    std::vector<uint8_t> copy_;
    bool whole_ = false;
};
