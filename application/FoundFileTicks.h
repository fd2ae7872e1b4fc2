// The ticks of a list of found files: the ticked rows in the order they were ticked (the order a save run
// takes them in), a per-row mark so that asking whether a row is ticked is O(1), and the total of their
// sizes in 64 bits. Ticking every file of a large scan is linear.
#pragma once

#include "FoundFileRow.h"

#include <cstdint>
#include <vector>

namespace ql {

class FoundFileTicks {
public:
    // rows files, none ticked.
    void reset(size_t rows);

    // False (and nothing changes) for a row out of range or already in that state.
    bool tick(size_t row, uint32_t size);
    bool untick(size_t row, uint32_t size);
    // Every row ticked, in row order, with the sizes of rows.
    void tickAll(const std::vector<FoundFileRow>& rows);
    void untickAll();

    bool isTicked(size_t row) const { return row < marks_.size() && marks_[row]; }
    size_t count() const { return order_.size(); }
    size_t rows() const { return marks_.size(); }
    bool allTicked() const { return !marks_.empty() && order_.size() == marks_.size(); }
    uint64_t total() const { return total_; }
    const std::vector<size_t>& order() const { return order_; }

private:
    std::vector<size_t> order_;
    std::vector<bool> marks_;
    uint64_t total_ = 0;
};

} // namespace ql
