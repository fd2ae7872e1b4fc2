// A set of cluster numbers over the valid range of one volume (2 to count + 1), kept as a bitmap so that
// chain walks and directory walks detect a revisit in constant time and bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fat {

class ClusterSet {
public:
    explicit ClusterSet(uint32_t clusterCount = 0) { Reset(clusterCount); }

    void Reset(uint32_t clusterCount) {
        bits_.assign(size_t(clusterCount) + 2, false);
        size_ = 0;
    }

    // Adds a cluster; false when it was there already or lies outside the range.
    bool Insert(uint32_t cluster) {
        if (cluster >= bits_.size() || bits_[cluster]) return false;
        bits_[cluster] = true;
        ++size_;
        return true;
    }

    bool Contains(uint32_t cluster) const { return cluster < bits_.size() && bits_[cluster]; }
    uint64_t Size() const { return size_; }

private:
    std::vector<bool> bits_;
    uint64_t size_ = 0;
};

} // namespace fat
