// The sector-by-sector window walk under the end-marker searches: every byte position from the start of the
// first sector begins exactly one tested window, in order, including the windows that straddle a sector end
// (the tail of one sector followed by the head of the next). Sectors are read in order, each once, and the
// walk stops at the first sector boundary at or past the cap: at most ceil(cap / B) + 1 sectors are read.
#pragma once

#include "CarvingState.h"
#include "CheckerFrame.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace carving {

enum class Visit { kGoOn, kStop };

// Hooks:
//   uint32_t Window()                               the current window length W (1 to maxWindow)
//   Visit Test(const uint8_t* window, uint64_t p)   window at file offset p (W readable bytes)
//   Visit NextSector(const uint8_t* sector)         the following sector was just read, before any
//                                                   window reaching into it is tested
// Returns true when a hook stopped the walk; false at the cap, or at once when maxWindow is 0 or larger
// than a sector (such a window would span three sectors).
template <class Hooks>
bool WalkWindows(CarvingState& state, uint64_t firstSector, uint64_t cap, uint32_t maxWindow, Hooks& hooks) {
    const uint32_t bps = state.NmBytesPerSec;
    if (bps == 0 || maxWindow == 0 || maxWindow > bps) return false;
    // Each buffer holds one sector followed by the head of the next, so a straddling window is contiguous.
    std::vector<uint8_t> cur(size_t(bps) + maxWindow), next(size_t(bps) + maxWindow);
    ReadCandidateSector(state, firstSector, cur.data());
    uint64_t pos = 0;
    for (uint64_t k = 0;; ++k) {
        bool haveNext = false;
        auto readNext = [&] {
            ReadCandidateSector(state, firstSector + k + 1, next.data());
            std::memcpy(cur.data() + bps, next.data(), maxWindow);
            haveNext = true;
            return hooks.NextSector(next.data());
        };
        for (uint32_t off = 0; off < bps; ++off) {
            if (!haveNext && off + hooks.Window() > bps && readNext() == Visit::kStop) return true;
            if (hooks.Test(cur.data() + off, pos + off) == Visit::kStop) return true;
        }
        if (!haveNext && readNext() == Visit::kStop) return true;
        pos += bps;
        if (pos >= cap) return false;
        std::swap(cur, next);
    }
}

} // namespace carving
