// CFATFileSystem::FileClusters: the clusters that hold the data of a file found by the normal or quick
// scan, given its first cluster and its size, as runs of consecutive clusters, for the saves and the raw
// preview of such a file.
//
// - First cluster free in the FAT (a deleted file): that cluster, then the clusters after it that are free
//   in the FAT, in order; every cluster the FAT shows in use (bad ones too) is passed over. A file that
//   was written in one free run is that run, as a contiguous copy takes it.
// - First cluster in use: its chain (StepChain).
// The runs end when they hold the size. Whole() tells whether they did: a chain that ends, loops or
// leaves the volume early, a free-cluster walk that reaches the volume's last cluster, or a FAT entry that
// cannot be read ends them short.
#pragma once

#include "ClusterSet.h"
#include "FATFileSystem.h"

#include <cstdint>

class CFATFileSystem::FileClusters {
public:
    struct Run {
        uint32_t firstCluster = 0;
        uint32_t clusters = 0;
    };

    // `firstCluster` must be valid on `fs`'s accepted volume.
    FileClusters(CFATFileSystem& fs, uint32_t firstCluster, uint64_t size);
    FileClusters(const FileClusters&) = delete;
    FileClusters& operator=(const FileClusters&) = delete;

    // The next run; false when no cluster is left.
    bool Next(Run& run);
    // True when the clusters given hold the size.
    bool Whole() const { return taken_ == needed_; }
    uint64_t ClusterBytes() const { return clusterBytes_; }

private:
    bool NextCluster(uint32_t& cluster);
    void Follow(uint64_t cluster);

    CFATFileSystem& fs_;
    uint64_t clusterBytes_;
    uint64_t needed_;
    uint64_t lastCluster_;
    uint64_t taken_ = 0;
    bool deleted_ = false;
    uint32_t pending_ = 0; // the next cluster to give, 0 when none is left
    CFATFileSystem::ChainStep pendingStep_ = CFATFileSystem::ChainStep::kLast; // the pending cluster's step
    uint32_t chainNext_ = 0;                                                   // and the cluster after it
    fat::ClusterSet seen_;                                                     // the chain's clusters
    bool haveLookahead_ = false;
    uint32_t lookahead_ = 0;
};
