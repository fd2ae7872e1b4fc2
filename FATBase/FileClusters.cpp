// CFATFileSystem::FileClusters: where a found file's data lies.
//
// Implementation notes:
// - The clusters are found one at a time as the copy needs them, so a size read from a directory entry
//   costs no more FAT reads than the clusters it covers, and no list of clusters is kept.
// - A chain is followed with the step every chain walk uses (each cluster once), so a looping or crafted
//   FAT ends it; the free-cluster walk only moves forward and ends at the volume's last cluster. Both reach
//   the last cluster the boot sector and the FAT give the volume even where the medium is cut short
//   before it: the copy then writes what the medium holds and the save answers 3.
#include "FileClusters.h"

CFATFileSystem::FileClusters::FileClusters(CFATFileSystem& fs, uint32_t firstCluster, uint64_t size)
    : fs_(fs), clusterBytes_(uint64_t(fs.m_Bpb.bytesPerSector) * fs.m_Bpb.sectorsPerCluster),
      needed_(clusterBytes_ == 0 ? 0 : size / clusterBytes_ + (size % clusterBytes_ != 0)),
      lastCluster_(fs.LastClusterOfTheVolume()) {
    if (needed_ == 0 || !fs.ValidCluster(firstCluster)) return;
    uint32_t entry = 0;
    if (fs.GetIthFATEntry(MakeULarge(firstCluster), entry) != 0) return;
    deleted_ = fs.Classify(entry) == Link::kFree;
    if (deleted_) {
        pending_ = firstCluster;
        return;
    }
    seen_.Reset(uint32_t(lastCluster_ - 1));
    seen_.Insert(firstCluster);
    Follow(firstCluster);
}

void CFATFileSystem::FileClusters::Follow(uint64_t cluster) {
    pending_ = 0;
    pendingStep_ = fs_.StepChain(cluster, lastCluster_, seen_, chainNext_);
    if (pendingStep_ == ChainStep::kLast || pendingStep_ == ChainStep::kMore) pending_ = uint32_t(cluster);
}

bool CFATFileSystem::FileClusters::NextCluster(uint32_t& cluster) {
    if (pending_ == 0) return false;
    cluster = pending_;
    ++taken_;
    pending_ = 0;
    if (taken_ == needed_) return true;
    if (deleted_) {
        uint32_t next = 0;
        if (fs_.NextFreeCluster(cluster, lastCluster_, next)) pending_ = next;
    } else if (pendingStep_ == ChainStep::kMore) {
        Follow(chainNext_);
    }
    return true;
}

bool CFATFileSystem::FileClusters::Next(Run& run) {
    uint32_t cluster = 0;
    if (haveLookahead_) {
        cluster = lookahead_;
        haveLookahead_ = false;
    } else if (!NextCluster(cluster)) {
        return false;
    }
    run.firstCluster = cluster;
    run.clusters = 1;
    while (NextCluster(cluster)) {
        if (cluster != run.firstCluster + run.clusters) {
            lookahead_ = cluster;
            haveLookahead_ = true;
            break;
        }
        ++run.clusters;
    }
    return true;
}
