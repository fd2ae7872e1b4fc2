// The sector stream: a candidate lying in consecutive sectors read as a byte stream at state.seekpt, one,
// two or four bytes at a time, in state.Byteorder (exactly 0x4949 little-endian, else big-endian).
//
// Position p of a read lying wholly in the first block (p + width <= B) comes from CurrentSec; every other
// read maps p to sector initialsec + p / B at byte p % B, with B the true sector size for every reader.
// A value crossing a sector end takes its tail from the next sector (state.mStreamBuffer keeps the earlier
// sector). A negative seekpt (a position of 2^31 or more) reads as all ones without touching the medium.
#pragma once

#include "CarvingState.h"

#include <cstdint>

namespace carving {

// Opens the stream at `sector`: initialsec = CurrentSec = sector, seekpt = 0, Byteorder as given.
void OpenStream(CarvingState& state, uint64_t sector, uint16_t byteOrder);

// seekpt := position, kept as the signed 32-bit stream position (2^31 and more become negative).
void SeekTo(CarvingState& state, uint32_t position);
// seekpt := seekpt + delta, wrapping like the 32-bit position it is.
void SeekBy(CarvingState& state, int64_t delta);

// One byte (0 to 255); 0xFF and seekpt unchanged at a negative position. Advances by 1.
uint32_t get1seek(CarvingState& state);
// Two bytes in Byteorder; 0xFFFF at a negative position. Always advances by 2.
uint16_t get2seek(CarvingState& state);
// Four bytes in Byteorder; 0xFFFFFFFF and seekpt unchanged at a negative position. Advances by 4.
uint32_t get4seek(CarvingState& state);

// The four raw bytes at seekpt, always mapped through initialsec, into state.make[0..3] with make[4] = 0;
// seekpt unchanged. At a negative position the four bytes are 0xFF.
void GetMaker(CarvingState& state);

// The four raw bytes at seekpt (the first block from CurrentSec); advances by 4 and returns true when they
// name a movie atom that may follow another: "moov", "free", "skip", "mdat", "pnot", "PICT" or "wide".
// At a negative position: false, seekpt unchanged.
bool get4Mov(CarvingState& state);

// The raw-bytes primitive under the readers: `width` (1 to 4) bytes at position p into out. Returns false,
// reading nothing, for a negative p or a zero sector size. `firstBlockFromCurrent` selects the CurrentSec
// path for reads wholly inside the first block.
bool ReadStreamBytes(CarvingState& state, int32_t p, unsigned width, bool firstBlockFromCurrent,
                     uint8_t* out);

} // namespace carving
