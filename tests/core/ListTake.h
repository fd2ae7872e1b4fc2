// A list block taken as the application takes it: each record copied into a row of the test's own, then
// the array and the block freed, as the caller of a list export must.
#pragma once

#include "CoreTypes.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace coretest {

template <class Row> struct Listed {
    int32_t count = 0;
    bool array = false; // the block came with an array
    std::vector<Row> rows;
};

// `copy` makes the row of one record (given as const Record&); a null block gives nothing.
template <class Record, class Copy> auto TakeList(ListResult* block, Copy copy) {
    Listed<decltype(copy(std::declval<const Record&>()))> listed;
    if (!block) return listed;
    listed.count = block->m_nCount;
    listed.array = block->m_ppRecords != nullptr;
    for (int32_t i = 0; i < block->m_nCount; ++i)
        listed.rows.push_back(copy(*static_cast<const Record*>(block->m_ppRecords[i])));
    std::free(block->m_ppRecords);
    std::free(block);
    return listed;
}

} // namespace coretest
