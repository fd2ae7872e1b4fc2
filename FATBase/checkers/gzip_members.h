// The length of a gzip file by its own structure: its members decoded one after the other, each checked
// against its CRC-32 and length trailer.
#pragma once

#include "carving/CarvingState.h"

#include <cstdint>

namespace carving {

// The decoded bytes one candidate's members may produce. Deflate expands its input up to about 1,032
// times, so within the input the rows allow (4,000,000 bytes) one crafted candidate could decode some 4 GB,
// seconds of inflate. Text, logs, documents and archives compress 2 to 20 times and so decode to well under
// 100 MB within that input; only run-dominated data (zero-filled images) goes past 256 MiB, and such a file
// is sized by its row's marker rule, like a member that does not end within the input. 256 MiB keeps the
// decode of one candidate under a second.
inline constexpr uint64_t kGzipDecodedBudget = uint64_t(256) << 20;

// Decodes the gzip member that begins at the first byte of sector `start`, and every member that follows
// it directly (the next bytes 1F 8B 08), reading at most `limit` bytes and decoding at most
// `decodedBudget` bytes in all. Returns the offset just after the last member that decoded to its end and
// passed its trailer; 0 when the first one does not (not a gzip member, a bad check value, a failed read,
// the end of the medium or of `limit`, or the budget spent before its end), and 0 for every candidate
// once the scan's inflate budget (state.gzipScanBudget) is spent. Members an earlier candidate decoded are
// taken from state.gzipMemo: the same length, and the same sector read last, as decoding them again.
uint32_t GzipMembersLength(CarvingState& state, _ULARGE_INTEGER start, uint64_t limit,
                           uint64_t decodedBudget);
inline uint32_t GzipMembersLength(CarvingState& state, _ULARGE_INTEGER start, uint64_t limit) {
    return GzipMembersLength(state, start, limit, kGzipDecodedBudget);
}

} // namespace carving
