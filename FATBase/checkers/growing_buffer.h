// The growing buffer of the GIF and EXE stream walkers: the candidate's bytes from its start sector on,
// held in state.buf (state.ByteRead bytes), grown by whole sectors read from state.PresentSectorNo. Every
// byte a walker reads goes through the checked accessors, which refuse positions the buffer does not hold.
#pragma once

#include "carving/CarvingState.h"

#include <cstdint>

namespace carving {

// buf := the sector at PresentSectorNo, ByteRead := B, PresentSectorNo += 1. False when B is 0.
bool StartGrowingBuffer(CarvingState& state);
// Appends the sector at PresentSectorNo: buf grows by B, ByteRead += B, PresentSectorNo += 1.
void AppendSector(CarvingState& state);
// Releases buf (its memory too) and sets ByteRead to 0.
void ReleaseGrowingBuffer(CarvingState& state);

// The byte or little-endian field at `pos`; false when any of its bytes lies at or past ByteRead.
bool ByteAt(const CarvingState& state, uint64_t pos, uint8_t& out);
bool LE16At(const CarvingState& state, uint64_t pos, uint32_t& out);
bool LE32At(const CarvingState& state, uint64_t pos, uint32_t& out);

} // namespace carving
