// The windowed end-marker search over the window walk.
#include "EndMarkerSearch.h"

#include "WindowWalk.h"

#include <cstring>

namespace carving {

namespace {

// Finds a file's length from its end marker. SearchEndMarker checks the row and passes fresh
// MarkerHooks to WalkWindows; the hooks count passing windows and keep the length, which is used
// only if the walk succeeds.
bool Equal(const uint8_t* bytes, std::string_view run) {
    return std::memcmp(bytes, run.data(), run.size()) == 0;
}

struct MarkerHooks {
    const EndMarkerRow& row;
    uint32_t window;
    uint32_t bps;
    uint32_t found = 0;
    uint64_t length = 0;

    uint32_t Window() const { return window; }

    bool Passes(const uint8_t* w) const {
        if (w[0] != uint8_t(row.marker[0]) || !Equal(w, row.marker)) {
            if (row.altMarker.empty() || !Equal(w, row.altMarker)) return false;
        }
        return row.notFollowedBy.empty() || !Equal(w + row.marker.size(), row.notFollowedBy);
    }

    Visit Test(const uint8_t* w, uint64_t p) {
        if (!Passes(w)) return Visit::kGoOn;
        if (++found < row.occurrence) return Visit::kGoOn;
        // With 512-byte sectors, p = 1000 gives 1024 for a sectorEnd row, or 1002 with an addend
        // of 2.
        length = row.sectorEnd ? (p / bps + 1) * bps : p + row.addend;
        return Visit::kStop;
    }

    Visit NextSector(const uint8_t*) { return Visit::kGoOn; }
};

} // namespace

uint32_t SearchEndMarker(CarvingState& state, _ULARGE_INTEGER start, const EndMarkerRow& row) {
    // Passes reads marker[0] and skips marker.size() bytes whichever marker matched, so both
    // conditions must hold.
    if (row.marker.empty() || (!row.altMarker.empty() && row.altMarker.size() != row.marker.size())) return 0;
    MarkerHooks hooks{row, WindowOf(row), state.NmBytesPerSec};
    if (!WalkWindows(state, start.QuadPart + row.firstSectorOffset, row.cap, hooks.window, hooks)) return 0;
    // A length beyond 32 bits becomes 0, not a truncated value.
    return hooks.length > UINT32_MAX ? 0 : uint32_t(hooks.length);
}

} // namespace carving
