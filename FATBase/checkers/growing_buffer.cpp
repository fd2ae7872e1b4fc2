// The walkers' growing buffer and its checked accessors.
#include "growing_buffer.h"

#include "carving/ByteLoad.h"
#include "carving/CheckerFrame.h"

#include <algorithm>

namespace carving {

namespace {

// The bytes pos .. pos + width - 1 when the buffer holds all of them, else null.
const uint8_t* Span(const CarvingState& state, uint64_t pos, uint64_t width) {
    uint64_t held = std::min<uint64_t>(state.ByteRead, state.buf.size());
    // Testing pos first keeps held - pos from wrapping, and no pos + width is formed that could
    // overflow. With 512 bytes held, two bytes at 510 pass and four do not.
    if (pos > held || held - pos < width) return nullptr;
    return state.buf.data() + pos;
}

} // namespace

// PresentSectorNo is not reset here: the caller must already have set it to the candidate's first
// sector.
bool StartGrowingBuffer(CarvingState& state) {
    state.buf.clear();
    state.ByteRead = 0;
    if (state.NmBytesPerSec == 0) return false;
    AppendSector(state);
    return true;
}

void AppendSector(CarvingState& state) {
    uint32_t bps = state.NmBytesPerSec;
    size_t at = std::min<size_t>(state.ByteRead, state.buf.size());
    // Resized before the read takes its target address, because growing may move the buffer;
    // pointers taken into it earlier are then stale.
    state.buf.resize(at + bps);
    ReadCandidateSector(state, state.PresentSectorNo, state.buf.data() + at);
    state.ByteRead = uint32_t(at + bps);
    state.PresentSectorNo += 1;
}

void ReleaseGrowingBuffer(CarvingState& state) {
    state.buf.clear();
    // clear() alone would keep the capacity.
    state.buf.shrink_to_fit();
    state.ByteRead = 0;
}

// On false `out` keeps its old value, here and in the two readers below.
bool ByteAt(const CarvingState& state, uint64_t pos, uint8_t& out) {
    const uint8_t* p = Span(state, pos, 1);
    if (!p) return false;
    out = *p;
    return true;
}

bool LE16At(const CarvingState& state, uint64_t pos, uint32_t& out) {
    const uint8_t* p = Span(state, pos, 2);
    if (!p) return false;
    out = LE16(p);
    return true;
}

bool LE32At(const CarvingState& state, uint64_t pos, uint32_t& out) {
    const uint8_t* p = Span(state, pos, 4);
    if (!p) return false;
    out = LE32(p);
    return true;
}

} // namespace carving
