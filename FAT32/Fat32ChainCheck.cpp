// CFAT32FileSystem::CheckForUnusedEntriesInFAT: the FAT32 engine does not test whether a deleted file's
// clusters are still free; it answers "not determined" for any file that has sectors. It reads nothing,
// neither the volume nor the engine's geometry, so it may run while a scan runs.
#include "FAT32FileSystem.h"

#include "PluginMessages.h"

int CFAT32FileSystem::CheckForUnusedEntriesInFAT(_ULARGE_INTEGER /*cluster*/, uint32_t& sectorCount,
                                                 short& status, CStringA& chain) {
    chain = "";
    if (sectorCount > 0) { // it takes at least one cluster
        status = 101;
        return rc::kStopped; // not determined
    }
    status = 100;
    return rc::kOk;
}
