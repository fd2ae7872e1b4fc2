// The chain memo of the gzip sizer (state.gzipMemo): where the members an earlier candidate decoded end
// and what they decoded, so that a later candidate that begins at one of them takes its answer from there.
#pragma once

#include "carving/CarvingState.h"

#include <cstdint>

namespace carving {

// Readies the memo for a candidate whose first member begins at absolute byte `at`: drops it when the
// source changed, and forgets what lies behind `at` (no later candidate begins there): the ends at or
// before it (a chain that ends at `at` takes it as its origin) and the chains that lie wholly before it.
// Returns the chain whose origin is `at`, or null.
GzipChain* GzipChainAt(CarvingState& state, uint64_t at);

// The number of the chain's ends that a candidate beginning at its origin reaches: the first ones, each at
// or before `limitEnd` with no more than `budget` bytes decoded from the origin through it.
size_t ReachableEnds(const GzipChain& chain, uint64_t limitEnd, uint64_t budget);

inline const GzipMemberEnd& EndAt(const GzipChain& chain, size_t index) {
    return chain.ends[chain.first + index];
}

// A new chain with its origin at `at`: a free slot, else the next one in turn.
GzipChain& StartGzipChain(GzipMemo& memo, uint64_t at);

// Appends to the chain's last end a member that ends at `end` and decoded `decoded` bytes. False when the
// memo is full: the chain is then not extended.
bool ExtendGzipChain(GzipMemo& memo, GzipChain& chain, uint64_t end, uint64_t decoded,
                     uint32_t bytesPerSector);

} // namespace carving
