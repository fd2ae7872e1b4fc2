// The records of every batch the core hands to the application. They live as long as the core: a caller
// may keep their addresses, and an array a later batch replaces in g_pFileStruct or gFilesRecoverd stays
// here, reachable. When the core itself is unloaded, everything kept goes with it.
//
// Records a plug-in hands over ("finished scan") are adopted: every field that points into the plug-in's
// module is re-pointed into the core's, so they stay readable after the plug-in is unloaded.
#pragma once

#include "CoreTypes.h"
#include "ScanRecords.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ResultStore {
public:
    ResultStore() = default;
    ~ResultStore();
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    // Takes a plug-in's "finished scan" array (made with new[]) over and keeps it; null is nothing.
    void AdoptFound(_FindFileStructs* array, uint32_t count);
    // Releases a plug-in's array once its contents are copied (a FAT12 quick batch).
    static void ReleaseFound(_FindFileStructs* array);

    // A new array of `count` empty quick records, kept and made g_pFileStruct.
    _FindFileStructsQuick* NewQuickBatch(uint32_t count);
    // Releases the records g_pFileStruct holds and clears it.
    void FreeQuickBatch();

    // `count` new empty signature records and their pointer array, kept; the array becomes gFilesRecoverd.
    _FindScannedFileStruct** NewScannedBatch(uint32_t count);

private:
    struct ScannedBatch {
        std::unique_ptr<_FindScannedFileStruct[]> records;
        std::unique_ptr<_FindScannedFileStruct*[]> pointers;
    };

    std::mutex lock_; // protects the lists below and the two globals they set
    std::vector<std::unique_ptr<_FindFileStructs[]>> found_;
    std::vector<std::unique_ptr<_FindFileStructsQuick[]>> quick_;
    std::vector<ScannedBatch> scanned_;
};
