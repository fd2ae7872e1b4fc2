// CFATFileSystem::AppendChainText: the chain text of a file's clusters, the same for every FAT type over its
// own entry reader.
//
// Implementation notes:
// - On-disk data is hostile: the chain follows only valid clusters (2 to the usable count + 1) and stops at
//   the first revisit (a visited-cluster bitmap), so a looping or crafted FAT ends it; the text is built
//   once and capped, so it cannot exhaust memory either.
#include "FATFileSystem.h"

#include "PluginMessages.h"

#include <cstdio>
#include <string>

int CFATFileSystem::AppendChainText(_ULARGE_INTEGER start, CStringA& chain) {
    std::string text;
    fat::ClusterSet seen(m_dwUsableClusters);
    uint64_t cluster = start.QuadPart;
    if (ValidCluster(cluster)) seen.Insert(uint32_t(cluster));
    int result = rc::kOk;
    char number[24];
    for (;;) {
        uint32_t entry = 0;
        result = GetIthFATEntry(MakeULarge(cluster), entry);
        if (result != rc::kOk) break;
        const Link link = Classify(entry);
        if (link == Link::kFree || link == Link::kBad) break;
        std::snprintf(number, sizeof number, "- %u ", uint32_t(cluster));
        text += number;
        if (link == Link::kEnd || text.size() >= kMaxChainTextBytes) break;
        if (!ValidCluster(entry) || !seen.Insert(entry)) break; // leaves the volume, or loops
        cluster = entry;
    }
    chain += text.c_str();
    return result;
}
