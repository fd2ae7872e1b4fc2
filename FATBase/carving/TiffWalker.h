// The TIFF and EXIF walker over the sector stream: the recording walk notes every directory, out-of-line
// value and image strip of a candidate in the extent table and finds the maker's name; the plain walk only
// collects the raw geometry and the image data's position. Results land in the carving state (make,
// k_isNormalTiff, sawDngTag, raw_width, raw_height, data_offset, struoffset/the_iCount). The caller opens the
// stream at the candidate's first sector; every offset read from the file is a stream position.
#pragma once

#include "CarvingState.h"

#include <cstdint>

namespace carving {

// Limits of the walks. The format walk's own: directory entries, TIFF types, main-chain directories, pending
// strips, extent pairs. Ours, so that every walk ends on any input: nesting depth of sub-directories
// (SubIFDs, DNG private data), nested directories visited per walk, offsets followed per SubIFDs tag.
inline constexpr uint32_t kTiffMaxEntries = 512;
inline constexpr uint32_t kTiffMaxType = 13;
inline constexpr int kTiffMainChain = 1000;
inline constexpr int32_t kTiffMaxPendingStrips = 998;
inline constexpr int32_t kTiffMaxPairs = 2000;
inline constexpr int kTiffMaxDepth = 8;
inline constexpr int kTiffNestedBudget = 256;
inline constexpr uint32_t kTiffOffsetsPerTag = 64;

// Empties everything a walk finds: make, k_isNormalTiff, sawDngTag, the geometry, the strip arrays, the
// extent table and its counts. A candidate's length never depends on the candidate walked before it.
void ResetTiffWalk(CarvingState& state);

// The plain walk from stream position 0: raw_width, raw_height, data_offset.
void parse_tiff(CarvingState& state);

// The recording walk from stream position 0: fills the extent table (sorted by offset, equal offsets in
// the order recorded), make, k_isNormalTiff and sawDngTag. Leaves NmBytesPerSec alone.
void parse_tiff1(CarvingState& state);

// The file's end by the extent table: the largest offset + byte count of its the_iCount pairs (0 when
// empty), in 64 bits.
uint64_t TiffExtentEnd(const CarvingState& state);

} // namespace carving
