// What the two lists share: the ListResult block they hand out (the block and its array taken with malloc
// for the caller to free, the records staying the core's), the texts of their records, and the protocol
// of a read and of a refresh.
#pragma once

#include "CoreTypes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// Appends a record to its list; one that cannot be appended is freed.
template <class Record>
void AppendRecord(std::vector<Record*>& list, Record* record, void (*release)(Record*)) {
    try {
        list.push_back(record);
    } catch (...) {
        release(record);
        throw;
    }
}

// Frees every record of a list and empties it.
template <class Record> void FreeRecords(std::vector<Record*>& list, void (*release)(Record*)) {
    for (Record* record : list)
        release(record);
    list.clear();
}

// A read of a list: under its lock, `build` fills it when it is empty; a new block of it.
template <class Record, class Build>
ListResult* ReadList(std::mutex& lock, const std::vector<Record*>& list, Build build) {
    std::lock_guard<std::mutex> hold(lock);
    if (list.empty()) build();
    return NewListResult(list);
}

// A refresh of a list: the busy block while another refresh runs (the flag is taken atomically and cleared
// on every way out); else, under the list's lock, `rebuild` empties and fills it again; a new block of it.
template <class Record, class Rebuild>
ListResult* RefreshList(std::atomic<bool>& busy, std::mutex& lock, const std::vector<Record*>& list,
                        Rebuild rebuild) {
    if (busy.exchange(true)) return BusyListResult();
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{busy};
    std::lock_guard<std::mutex> hold(lock);
    rebuild();
    return NewListResult(list);
}
