// The ticks of a list of found files: the ticked rows in the order they were ticked (the order a save run
// takes them in), a per-row mark so that asking whether a row is ticked is O(1), and the total of their
// sizes in 64 bits. Ticking or unticking one row is O(1) (amortised), every row linear, so ticking the
// root of a large tree never turns quadratic.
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

    bool isTicked(size_t row) const { return row < serial_.size() && serial_[row] != 0; }
    size_t count() const { return count_; }
    size_t rows() const { return serial_.size(); }
    bool allTicked() const { return !serial_.empty() && count_ == serial_.size(); }
    uint64_t total() const { return total_; }
    // The ticked rows in the order they were ticked.
    std::vector<size_t> order() const;

private:
    void compactIfStale();

    // Entries of rows that were unticked (or ticked again later) stay in order_ until they outnumber the
    // live ones: an entry is live while its serial is the row's.
    struct Entry {
        size_t row;
        uint64_t serial;
    };
    std::vector<Entry> order_;
    std::vector<uint64_t> serial_; // per row: the serial of its live tick, 0 when not ticked
    uint64_t nextSerial_ = 1;
    size_t count_ = 0;
    uint64_t total_ = 0;
};

} // namespace ql
