// The sector stream readers.
//
// Implementation notes:
// - Positions are int32 like the stream's seekpt; they are advanced through uint32 so that running past
//   2^31 - 1 wraps to a negative position (all ones from then on) instead of overflowing.
// - The block size is always the true sector size: 4 KiB media map positions exactly as 512-byte media.
// - Reads go through state.Nm_Sector, whose cache makes a run of reads inside one sector one device read.
#include "StreamReader.h"

#include "CheckerFrame.h"

#include <cstring>

namespace carving {

namespace {

void EnsureStreamBuffer(CarvingState& state) {
    if (state.mStreamBuffer.size() < state.NmBytesPerSec) state.mStreamBuffer.resize(state.NmBytesPerSec);
}

void Advance(CarvingState& state, uint32_t by) {
    state.seekpt = int32_t(uint32_t(state.seekpt) + by);
}

uint32_t Assemble(const CarvingState& state, const uint8_t* b, unsigned width) {
    uint32_t v = 0;
    if (state.Byteorder == 0x4949) {
        for (unsigned i = width; i-- > 0;)
            v = v << 8 | b[i];
    } else {
        for (unsigned i = 0; i < width; ++i)
            v = v << 8 | b[i];
    }
    return v;
}

} // namespace

bool ReadStreamBytes(CarvingState& state, int32_t p, unsigned width, bool firstBlockFromCurrent,
                     uint8_t* out) {
    const uint32_t bps = state.NmBytesPerSec;
    if (p < 0 || bps == 0 || width == 0 || width > 4) return false;
    EnsureStreamBuffer(state);
    uint8_t* block = state.mStreamBuffer.data();
    const uint64_t pos = uint32_t(p);
    if (firstBlockFromCurrent && pos + width <= bps) {
        ReadCandidateSector(state, state.CurrentSec, block);
        std::memcpy(out, block + pos, width);
        return true;
    }
    const uint64_t q = pos / bps;
    const uint32_t r = uint32_t(pos % bps);
    ReadCandidateSector(state, state.initialsec + q, block);
    if (r + width <= bps) {
        std::memcpy(out, block + r, width);
        return true;
    }
    // The value crosses into the next sector: its head ends this sector, its tail starts the next one.
    const uint32_t head = bps - r;
    std::memcpy(out, block + r, head);
    uint8_t tail[4];
    ReadSectorInto(state.Nm_Sector, state.initialsec + q + 1, tail, width - head);
    std::memcpy(out + head, tail, width - head);
    return true;
}

void OpenStream(CarvingState& state, uint64_t sector, uint16_t byteOrder) {
    state.initialsec = sector;
    state.CurrentSec = sector;
    state.seekpt = 0;
    state.Byteorder = byteOrder;
}

void SeekTo(CarvingState& state, uint32_t position) {
    state.seekpt = int32_t(position);
}

void SeekBy(CarvingState& state, int64_t delta) {
    state.seekpt = int32_t(uint32_t(state.seekpt) + uint32_t(uint64_t(delta)));
}

uint32_t get1seek(CarvingState& state) {
    uint8_t b[1];
    if (!ReadStreamBytes(state, state.seekpt, 1, true, b)) return 0xFF;
    Advance(state, 1);
    return b[0];
}

uint16_t get2seek(CarvingState& state) {
    uint8_t b[2];
    bool ok = ReadStreamBytes(state, state.seekpt, 2, true, b);
    Advance(state, 2);
    return ok ? uint16_t(Assemble(state, b, 2)) : uint16_t(0xFFFF);
}

uint32_t get4seek(CarvingState& state) {
    uint8_t b[4];
    if (!ReadStreamBytes(state, state.seekpt, 4, true, b)) return 0xFFFFFFFFu;
    Advance(state, 4);
    return Assemble(state, b, 4);
}

void GetMaker(CarvingState& state) {
    uint8_t b[4];
    if (!ReadStreamBytes(state, state.seekpt, 4, false, b)) std::memset(b, 0xFF, sizeof b);
    std::memcpy(state.make, b, 4);
    state.make[4] = '\0';
}

bool get4Mov(CarvingState& state) {
    uint8_t b[4];
    if (!ReadStreamBytes(state, state.seekpt, 4, true, b)) return false;
    Advance(state, 4);
    static constexpr const char* kAtoms[] = {"moov", "free", "skip", "mdat", "pnot", "PICT", "wide"};
    for (const char* atom : kAtoms)
        if (std::memcmp(b, atom, 4) == 0) return true;
    return false;
}

} // namespace carving
