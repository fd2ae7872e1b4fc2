// The length of a gzip file by its own structure: its members decoded one after the other, each checked
// against its CRC-32 and length trailer.
#pragma once

#include "carving/CarvingState.h"

#include <cstdint>

namespace carving {

// Decodes the gzip member that begins at the first byte of sector `start`, and every member that follows
// it directly (the next bytes 1F 8B 08), reading at most `limit` bytes. Returns the offset just after the
// last member that decoded to its end and passed its trailer; 0 when the first one does not (not a gzip
// member, a bad check value, a failed read, the end of the medium or of `limit` before its end).
uint32_t GzipMembersLength(CarvingState& state, _ULARGE_INTEGER start, uint64_t limit);

} // namespace carving
