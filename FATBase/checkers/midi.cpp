// Standard MIDI files: an "MThd" header chunk followed by chunks of a 4-byte type and a big-endian 32-bit
// size. The walk jumps from chunk header to chunk header (so "MTrk" bytes inside track data do not count),
// counts the "MTrk" chunks, skips chunks of other types, and ends behind the last track the header
// announces, or behind the last whole chunk where no chunk header stands. It reads one sector per chunk
// header through the sector-sized source.
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

#include <algorithm>

namespace carving {

namespace {

constexpr uint64_t kSectors = 40960; // S and the 40,959 sectors after it
constexpr uint8_t kTrack[] = {'M', 'T', 'r', 'k'};

uint32_t BE32At(CandidateBytes& bytes, uint64_t p) {
    return uint32_t(bytes.Peek(p)) << 24 | uint32_t(bytes.Peek(p + 1)) << 16 |
           uint32_t(bytes.Peek(p + 2)) << 8 | bytes.Peek(p + 3);
}

// A chunk type is four printable ASCII characters.
bool IsChunkType(CandidateBytes& bytes, uint64_t p) {
    for (int i = 0; i < 4; ++i) {
        uint8_t c = bytes.Peek(p + i);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

} // namespace

uint32_t Check_Mid(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> first = SectorBuffer(state);
    ReadCandidateSector(state, start.QuadPart, first);
    SendCheckFile(state, 13);
    state.Byteorder = 0;
    uint64_t bps = state.NmBytesPerSec;
    if (bps == 0 || !BytesAt(first, 0, "MThd") || first.size() < 12) return 0;

    // MThd: +4 BE32 header size, +10 BE16 number of tracks. A header of 0 tracks ends after the first one.
    uint32_t tracks = std::max<uint32_t>(1, uint32_t(first[10]) << 8 | first[11]);
    uint64_t limit = bps * kSectors;
    CandidateBytes bytes(state, start.QuadPart);
    uint64_t pos = 8 + uint64_t(BE32At(bytes, 4));
    uint32_t counted = 0;
    while (counted < tracks) { // every round moves pos on by at least 8 bytes, below limit
        if (pos + 8 > limit) return 0;
        if (!IsChunkType(bytes, pos)) break;
        uint64_t chunkEnd = pos + 8 + uint64_t(BE32At(bytes, pos + 4));
        if (chunkEnd > limit) return 0;
        if (bytes.Equals(pos, kTrack)) ++counted;
        pos = chunkEnd;
    }
    return counted == 0 ? 0 : AsLength(pos);
}

} // namespace carving
