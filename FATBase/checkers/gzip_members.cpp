// gzip members decoded with zlib in its gzip mode, which checks the header, the CRC-32 and the length of
// every member itself.
//
// Implementation notes:
// - Input goes to zlib one sector at a time, so a member (or its trailer) that runs over a sector end is
//   decoded whole; the decoded bytes go to a scratch buffer and are dropped.
// - A later member that fails leaves the length at the end of the last whole one: the bytes after a whole
//   member may be another file that happens to begin 1F 8B 08.
// - The decoded-byte budget is shared by all members of a candidate; zlib is never given room for more
//   than one byte past what is left of it, so a member that would exceed it costs no more work than that.
#include "gzip_members.h"

#include "carving/CheckerFrame.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace carving {

namespace {

constexpr uint8_t kMemberStart[3] = {0x1F, 0x8B, 0x08}; // magic and the deflate method
constexpr uInt kScratchBytes = 64 * 1024;

class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool Ok() const { return ok_; }
    z_stream& Stream() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

// Decodes one member from byte `from`; its end offset, or 0 when it does not decode whole before `limit`
// within the `budgetLeft` decoded bytes (which it counts down).
uint64_t MemberEnd(CarvingState& state, uint64_t start, uint64_t from, uint64_t limit, uint64_t& budgetLeft,
                   Inflater& inflater, std::vector<uint8_t>& input, std::vector<uint8_t>& scratch) {
    z_stream& z = inflater.Stream();
    if (inflateReset(&z) != Z_OK) return 0;
    const uint32_t bps = state.NmBytesPerSec;
    uint64_t next = from; // the first byte not yet handed to zlib
    z.avail_in = 0;
    for (;;) {
        if (z.avail_in == 0) {
            if (next >= limit) return 0;
            const uint32_t take = uint32_t(std::min<uint64_t>(bps - next % bps, limit - next));
            if (!ReadCandidateRun(state, start, next, input.data(), take)) return 0;
            z.next_in = input.data();
            z.avail_in = take;
            next += take;
        }
        // Room for one byte more than the budget allows: a member that fills it has spent the budget.
        const uInt room = uInt(std::min<uint64_t>(kScratchBytes, budgetLeft + 1));
        z.next_out = scratch.data();
        z.avail_out = room;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const uInt produced = room - z.avail_out;
        if (produced > budgetLeft) return 0;
        budgetLeft -= produced;
        if (rc == Z_STREAM_END) return next - z.avail_in;
        // With input and room for output zlib always makes progress; anything else is a broken member.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) return 0;
    }
}

} // namespace

uint32_t GzipMembersLength(CarvingState& state, _ULARGE_INTEGER start, uint64_t limit,
                           uint64_t decodedBudget) {
    const uint32_t bps = state.NmBytesPerSec;
    if (bps == 0) return 0;
    limit = std::min<uint64_t>(limit, UINT32_MAX);
    Inflater inflater;
    if (!inflater.Ok()) return 0;
    std::vector<uint8_t> input(bps), scratch(kScratchBytes);

    uint64_t end = 0; // after the last whole member
    uint64_t budgetLeft = decodedBudget;
    for (;;) {
        if (end != 0) {
            uint8_t next[sizeof kMemberStart];
            if (end + sizeof next > limit ||
                !ReadCandidateRun(state, start.QuadPart, end, next, sizeof next) ||
                !std::equal(next, next + sizeof next, kMemberStart))
                break;
        }
        const uint64_t member =
            MemberEnd(state, start.QuadPart, end, limit, budgetLeft, inflater, input, scratch);
        if (member == 0) break;
        end = member;
    }
    return uint32_t(end);
}

} // namespace carving
