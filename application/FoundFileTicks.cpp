// Ticks of found files.
#include "FoundFileTicks.h"

#include <algorithm>

namespace ql {

// Keeps ticks as numbered entries in an append-only list that is thinned out now and then. An
// untick clears just the row's serial and leaves its entry behind as stale.
void FoundFileTicks::reset(size_t rows) {
    order_.clear();
    serial_.assign(rows, 0);
    nextSerial_ = 1;
    count_ = 0;
    total_ = 0;
}

bool FoundFileTicks::tick(size_t row, uint32_t size) {
    if (row >= serial_.size() || serial_[row] != 0) return false;
    serial_[row] = nextSerial_++;
    order_.push_back({row, serial_[row]});
    ++count_;
    total_ += size;
    return true;
}

bool FoundFileTicks::untick(size_t row, uint32_t size) {
    if (row >= serial_.size() || serial_[row] == 0) return false;
    serial_[row] = 0;
    --count_;
    // size must be the one given to tick(), or the total drifts.
    total_ -= size;
    compactIfStale();
    return true;
}

void FoundFileTicks::compactIfStale() {
    // With 100 entries, 50 live ones are left alone and 49 trigger the sweep.
    if (order_.size() < 64 || order_.size() <= 2 * count_) return;
    std::erase_if(order_, [this](const Entry& e) { return serial_[e.row] != e.serial; });
}

void FoundFileTicks::tickAll(const std::vector<FoundFileRow>& rows) {
    reset(rows.size());
    order_.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        serial_[i] = nextSerial_++;
        order_.push_back({i, serial_[i]});
        total_ += rows[i].size;
    }
    count_ = rows.size();
}

void FoundFileTicks::untickAll() {
    reset(serial_.size());
}

// A row ticked again has two entries; the serial test keeps the later one.
std::vector<size_t> FoundFileTicks::order() const {
    std::vector<size_t> rows;
    rows.reserve(count_);
    for (const Entry& e : order_)
        if (serial_[e.row] == e.serial) rows.push_back(e.row);
    return rows;
}

} // namespace ql
