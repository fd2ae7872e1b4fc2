// The QuickTime movie sizer: follows the top-level atom chain while each next atom has a known name.
//
// Implementation notes:
// - The running total is 64-bit; a total past 2^30 (which the finalisation never accepts) ends the walk
//   with 0 at once, so no total wraps into an acceptable 32-bit length.
// - An atom of size 1 carries its 64-bit size after its name. A size below the 8-byte atom header (or a
//   64-bit size below its 16-byte header) is malformed and ends the chain before that atom; every step
//   therefore moves on by at least 8 bytes.
#include "Checkers.h"

#include "carving/CheckerFrame.h"
#include "carving/StreamReader.h"

namespace carving {

namespace {

constexpr uint64_t kMovieLimit = 0x40000000;

} // namespace

uint32_t Check_Mov(CarvingState& state, _ULARGE_INTEGER start) {
    OpenStream(state, start.QuadPart, 0);
    SendCheckFile(state, 21);

    uint64_t total = 0;
    for (;;) {
        uint64_t size = get4seek(state);
        if (size == 1) {
            SeekTo(state, uint32_t(total + 8)); // past the name
            const uint64_t high = get4seek(state);
            const uint64_t low = get4seek(state);
            size = high << 32 | low;
            if (size < 16) return uint32_t(total);
        } else if (size != 0 && size < 8) {
            return uint32_t(total);
        }
        if (size == 0) return uint32_t(total);
        if (size > kMovieLimit - total) return 0;
        total += size;

        SeekTo(state, uint32_t(total + 4));
        if (!get4Mov(state)) return uint32_t(total);
        SeekTo(state, uint32_t(total));
        if (total >= kMovieLimit) return 0;
    }
}

} // namespace carving
