// CFAT32FileSystem::CheckForUnusedEntriesInFAT: the FAT32 engine does not test whether a deleted file's
// clusters are still free; it answers "not determined" for any file that has sectors.
#include "FAT32FileSystem.h"

#include "PluginMessages.h"

int CFAT32FileSystem::CheckForUnusedEntriesInFAT(_ULARGE_INTEGER /*cluster*/, uint32_t& sectorCount,
                                                 short& status, CStringA& chain) {
    chain = "";
    const uint32_t spc = m_Bpb.sectorsPerCluster ? m_Bpb.sectorsPerCluster : 1;
    const uint64_t clusters = (uint64_t(sectorCount) + spc - 1) / spc;
    if (clusters > 0) {
        status = 101;
        return rc::kStopped; // not determined
    }
    status = 100;
    return rc::kOk;
}
