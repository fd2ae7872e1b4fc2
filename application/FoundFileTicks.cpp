// Ticks of found files.
#include "FoundFileTicks.h"

#include <algorithm>

namespace ql {

void FoundFileTicks::reset(size_t rows) {
    order_.clear();
    marks_.assign(rows, false);
    total_ = 0;
}

bool FoundFileTicks::tick(size_t row, uint32_t size) {
    if (row >= marks_.size() || marks_[row]) return false;
    marks_[row] = true;
    order_.push_back(row);
    total_ += size;
    return true;
}

bool FoundFileTicks::untick(size_t row, uint32_t size) {
    if (row >= marks_.size() || !marks_[row]) return false;
    marks_[row] = false;
    order_.erase(std::find(order_.begin(), order_.end(), row));
    total_ -= size;
    return true;
}

void FoundFileTicks::tickAll(const std::vector<FoundFileRow>& rows) {
    reset(rows.size());
    order_.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        marks_[i] = true;
        order_.push_back(i);
        total_ += rows[i].size;
    }
}

void FoundFileTicks::untickAll() {
    reset(marks_.size());
}

} // namespace ql
