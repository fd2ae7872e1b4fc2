// CFATFileSystem::AppendChainText: the chain text of a file's clusters, the same for every FAT type over its
// own entry reader; the chain step and the free-cluster search every walk of the FAT shares.
//
// Implementation notes:
// - On-disk data is hostile: the chain follows only valid clusters (2 to the usable count + 1) and stops at
//   the first revisit (a visited-cluster bitmap), so a looping or crafted FAT ends it; the text is built
//   once and capped, so it cannot exhaust memory either.
#include "FATFileSystem.h"

#include "PluginMessages.h"

#include <algorithm>
#include <cstdio>
#include <string>

CFATFileSystem::ChainStep CFATFileSystem::StepChain(uint64_t cluster, uint64_t lastCluster,
                                                    fat::ClusterSet& seen, uint32_t& next) {
    uint32_t entry = 0;
    if (GetIthFATEntry(MakeULarge(cluster), entry) != rc::kOk) return ChainStep::kReadFailed;
    const Link link = Classify(entry);
    if (link == Link::kFree || link == Link::kBad) return ChainStep::kOutside;
    if (link == Link::kEnd || entry < 2 || entry > lastCluster || !seen.Insert(entry))
        return ChainStep::kLast;
    next = entry;
    return ChainStep::kMore;
}

bool CFATFileSystem::NextFreeCluster(uint32_t after, uint64_t lastCluster, uint32_t& found) {
    found = 0;
    for (uint64_t cluster = std::max<uint64_t>(after, 1) + 1; cluster <= lastCluster; ++cluster) {
        uint32_t entry = 0;
        if (GetIthFATEntry(MakeULarge(cluster), entry) != rc::kOk) return false;
        if (Classify(entry) == Link::kFree) {
            found = uint32_t(cluster);
            return true;
        }
    }
    return true;
}

int CFATFileSystem::AppendChainText(_ULARGE_INTEGER start, CStringA& chain) {
    std::string text;
    fat::ClusterSet seen(m_dwUsableClusters);
    uint64_t cluster = start.QuadPart;
    if (ValidCluster(cluster)) seen.Insert(uint32_t(cluster));
    int result = rc::kOk;
    char number[24];
    for (;;) {
        uint32_t next = 0;
        const ChainStep step = StepChain(cluster, LastValidCluster(), seen, next);
        if (step == ChainStep::kReadFailed) result = rc::kReadFailed;
        if (step == ChainStep::kReadFailed || step == ChainStep::kOutside) break;
        std::snprintf(number, sizeof number, "- %u ", uint32_t(cluster));
        text += number;
        if (step == ChainStep::kLast || text.size() >= kMaxChainTextBytes) break;
        cluster = next;
    }
    chain += text.c_str();
    return result;
}
