// Windows executables (MZ with a PE header): the length is the end of the raw data of the last section in
// the section table, pointer + raw size exactly, without sector padding. Walked through the growing
// buffer, at most 2,000 sectors of it; every field read is bounds-checked.
#include "Checkers.h"
#include "growing_buffer.h"

namespace carving {

namespace {

constexpr uint32_t kMaxHeaderOffset = 65534;
constexpr uint32_t kMaxSections = 254;
constexpr uint64_t kMaxSectors = 2000;
constexpr uint64_t kSectionHeaderSize = 40;

// Appends ceil(bytes / B) sectors; false when the buffer would exceed its sector budget.
bool AppendFor(CarvingState& state, uint64_t bytes) {
    uint64_t bps = state.NmBytesPerSec;
    uint64_t sectors = (bytes + bps - 1) / bps;
    if (state.ByteRead / bps + sectors > kMaxSectors) return false;
    for (uint64_t i = 0; i < sectors; ++i)
        AppendSector(state);
    return true;
}

uint32_t Walk(CarvingState& state) {
    // MZ header: +60 LE32 offset e of the PE header (beyond the first sector only when sectors are tiny).
    uint32_t e = 0;
    if (state.ByteRead < 64 && !AppendFor(state, 64 - state.ByteRead)) return 0;
    if (!LE32At(state, 60, e) || e > kMaxHeaderOffset) return 0;
    if (e + 24 > state.ByteRead && !AppendFor(state, e + 24)) return 0;
    // PE header at e: "PE", +6 LE16 number of sections, +20 LE16 size of the optional header.
    uint8_t p = 0, E = 0;
    if (!ByteAt(state, e, p) || !ByteAt(state, e + 1, E) || p != 'P' || E != 'E') return 0;
    uint32_t sections = 0, optional = 0;
    if (!LE16At(state, e + 6, sections) || sections > kMaxSections) return 0;
    if (!LE16At(state, e + 20, optional)) return 0;

    uint64_t table = uint64_t(e) + 24 + optional;
    if (optional > 0 && table > state.ByteRead && !AppendFor(state, optional + 4)) return 0;
    uint64_t tableEnd = table + kSectionHeaderSize * sections;
    if (tableEnd > state.ByteRead && !AppendFor(state, kSectionHeaderSize * sections)) return 0;

    // Last section header (40 bytes before tableEnd): +16 LE32 raw size, +20 LE32 raw pointer.
    uint32_t rawSize = 0, rawPointer = 0;
    if (!LE32At(state, tableEnd - 24, rawSize) || !LE32At(state, tableEnd - 20, rawPointer)) return 0;
    uint64_t end = uint64_t(rawPointer) + rawSize;
    return end > UINT32_MAX ? 0 : uint32_t(end);
}

} // namespace

uint32_t check_EXE(CarvingState& state) {
    uint32_t length = StartGrowingBuffer(state) ? Walk(state) : 0;
    if (length) state.ALLFileSize = length;
    ReleaseGrowingBuffer(state);
    return length;
}

} // namespace carving
