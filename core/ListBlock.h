// What the two lists share: the ListResult block they hand out (the block and its array taken with malloc
// for the caller to free, the records staying the core's), the texts of their records, and the busy flag
// of a refresh.
#pragma once

#include "CoreTypes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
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

// A malloc copy of a record's text.
inline char* CopyRecordText(const std::string& text) {
    char* copy = ::strdup(text.c_str());
    if (!copy) throw std::bad_alloc();
    return copy;
}

// Clears the busy flag of a refresh on every way out.
struct RefreshDone {
    std::atomic<bool>& flag;
    ~RefreshDone() { flag.store(false); }
};
