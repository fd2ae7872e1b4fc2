// The ListResult block the list functions hand out: the block and its array taken with malloc for the
// caller to free, the records staying the core's.
#pragma once

#include "CoreTypes.h"

#include <cstdlib>
#include <new>
#include <vector>

// A new block with the list's size and an array of its record pointers in list order (an array of one
// unused slot for an empty list, so the caller always gets an allocation to free).
template <class Record> ListResult* NewListResult(const std::vector<Record*>& records) {
    auto* block = static_cast<ListResult*>(std::malloc(sizeof(ListResult)));
    auto* array = static_cast<void**>(std::malloc(sizeof(void*) * (records.empty() ? 1 : records.size())));
    if (!block || !array) {
        std::free(block);
        std::free(array);
        throw std::bad_alloc();
    }
    for (size_t i = 0; i < records.size(); ++i)
        array[i] = records[i];
    block->m_nCount = static_cast<int32_t>(records.size());
    block->m_ppRecords = array;
    return block;
}

// The block of a refresh turned away because another one runs: count -1, no array.
inline ListResult* BusyListResult() {
    auto* block = static_cast<ListResult*>(std::malloc(sizeof(ListResult)));
    if (!block) throw std::bad_alloc();
    block->m_nCount = -1;
    block->m_ppRecords = nullptr;
    return block;
}
