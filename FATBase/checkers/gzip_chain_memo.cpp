// The gzip sizer's chain memo.
//
// Implementation notes:
// - A chain keeps one end per sector, the last member to end in it: a candidate begins at a sector start,
//   and a member that ends there is always the last to end in the sector before, so every end a candidate
//   can begin at is kept. A walk that stops between two kept ends decodes the members between them again.
// - Ends behind the latest candidate are dropped from the front (an index moves on; the vector is
//   compacted once half of it is behind), so what the memo holds lies within one candidate's reach.
#include "gzip_chain_memo.h"

#include <algorithm>

namespace carving {

namespace {

void Forget(GzipMemo& memo, GzipChain& chain) {
    memo.ends -= chain.Ends();
    chain = GzipChain{};
}

// Drops the chain's ends at or before `at`; the last one dropped becomes its origin.
void DropEndsUpTo(GzipMemo& memo, GzipChain& chain, uint64_t at) {
    while (chain.Ends() && chain.ends[chain.first].end <= at) {
        chain.origin = chain.ends[chain.first].end;
        chain.originDecoded = chain.ends[chain.first].decoded;
        ++chain.first;
        --memo.ends;
    }
    if (chain.first > 64 && chain.first * 2 > chain.ends.size()) {
        chain.ends.erase(chain.ends.begin(), chain.ends.begin() + std::ptrdiff_t(chain.first));
        chain.first = 0;
    }
}

} // namespace

GzipChain* GzipChainAt(CarvingState& state, uint64_t at) {
    GzipMemo& memo = state.gzipMemo;
    if (MemoSourceChanged(memo.source, state)) {
        memo.Clear();
        memo.source = CurrentMemoSource(state);
    }
    GzipChain* found = nullptr;
    for (GzipChain& chain : memo.chains) {
        if (!chain.inUse) continue;
        DropEndsUpTo(memo, chain, at);
        if (chain.origin == at && !found) {
            found = &chain;
        } else if (chain.origin <= at && chain.Ends() == 0) {
            Forget(memo, chain); // behind `at`, or the same member as `found`
        }
    }
    return found;
}

size_t ReachableEnds(const GzipChain& chain, uint64_t limitEnd, uint64_t budget) {
    const auto begin = chain.ends.begin() + std::ptrdiff_t(chain.first);
    const auto reached = std::partition_point(begin, chain.ends.end(), [&](const GzipMemberEnd& e) {
        return e.end <= limitEnd && e.decoded - chain.originDecoded <= budget;
    });
    return size_t(reached - begin);
}

GzipChain& StartGzipChain(GzipMemo& memo, uint64_t at) {
    GzipChain* slot = nullptr;
    for (GzipChain& chain : memo.chains)
        if (!chain.inUse && !slot) slot = &chain;
    if (!slot) {
        slot = &memo.chains[memo.next];
        memo.next = (memo.next + 1) % kGzipChainSlots;
        Forget(memo, *slot);
    }
    slot->inUse = true;
    slot->origin = at;
    return *slot;
}

bool ExtendGzipChain(GzipMemo& memo, GzipChain& chain, uint64_t end, uint64_t decoded,
                     uint32_t bytesPerSector) {
    const GzipMemberEnd next{end, chain.LastDecoded() + decoded};
    if (chain.Ends() && (chain.ends.back().end - 1) / bytesPerSector == (end - 1) / bytesPerSector) {
        chain.ends.back() = next; // the later end of the same sector
        return true;
    }
    if (memo.ends >= kGzipMemoEnds) return false;
    chain.ends.push_back(next);
    ++memo.ends;
    return true;
}

} // namespace carving
