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
// - Whether a member ends, and where, depends only on the bytes from its first one on; whether a candidate
//   takes it, only on that end against the candidate's input limit and on its decoded bytes against what
//   is left of the budget. So a candidate that begins at a member of a chain the memo holds takes the
//   chain's ends as far as both allow, and goes on decoding from there as it would have. The sectors read
//   last are those of the decode it is spared: the one holding the last byte it takes, or the one in which
//   zlib refused the member that follows (recorded with the refusal).
// - The scan's inflate budget counts every byte handed to zlib and every byte it produced; once it is
//   spent, this candidate and every later one of the scan give 0.
#include "gzip_members.h"

#include "gzip_chain_memo.h"

#include "carving/CheckerFrame.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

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

enum class Outcome {
    kEnded,     // decoded to its end and passed its trailer
    kRefused,   // zlib refused its bytes (a bad header, block or check value)
    kOpen,      // not ended within the input limit or the budget, or zlib could not run
    kUnread,    // a read failed or reached past the medium
    kScanSpent, // the scan's inflate budget is spent
};

struct Member {
    Outcome outcome;
    uint64_t end = 0;     // kEnded: just after its trailer; kRefused: the first byte not handed to zlib
    uint64_t decoded = 0; // kEnded, kRefused: bytes produced
};

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// One candidate's members: taken from the chain memo as far as it knows them, decoded from there on.
class MemberWalk {
public:
    MemberWalk(CarvingState& state, uint64_t startSector, uint64_t limit, uint64_t budget)
        : state_(state), start_(startSector), bps_(state.NmBytesPerSec), limit_(limit), budgetLeft_(budget) {
        memo_ = state.gzipMemo.enabled && start_ < (UINT64_MAX - limit_) / bps_;
        base_ = memo_ ? start_ * bps_ : 0;
        GzipScanBudget& scan = state.gzipScanBudget;
        scan.firstSector = std::min(scan.firstSector, start_);
        scan.lastSector = std::max(scan.lastSector, start_);
        const uint64_t span = SaturatingMul(scan.lastSector - scan.firstSector + 1, bps_);
        scanLimit_ = SaturatingAdd(scan.allowance, SaturatingMul(scan.perByte, span));
    }

    uint32_t Run();

private:
    Member Decode(uint64_t from);
    bool NextIsMember(uint64_t at);
    // What a decode that refused the chain's last member would have done from `at` (0: the first member).
    bool KnownRefusal(const GzipChain& chain, uint64_t at) const;
    bool Remember(GzipChain*& chain, uint64_t at, const Member& member);
    // Reads the sector holding the candidate's byte `offset`, as the decode the memo spares read it last.
    void Touch(uint64_t offset) {
        uint8_t byte;
        ReadCandidateRun(state_, start_, offset, &byte, 1);
    }
    bool Spend(uint64_t bytes);

    CarvingState& state_;
    const uint64_t start_;
    const uint32_t bps_;
    const uint64_t limit_;
    uint64_t budgetLeft_;
    bool memo_ = false;
    uint64_t base_ = 0; // absolute offset of the candidate's first byte (with the memo)
    uint64_t scanLimit_ = 0;
    std::unique_ptr<Inflater> inflater_; // made by the first decode: a walk the memo answers needs none
    std::unique_ptr<uint8_t[]> input_, scratch_;
};

uint32_t MemberWalk::Run() {
    if (state_.gzipScanBudget.exhausted) return 0;
    uint64_t end = 0; // after the last whole member
    GzipChain* chain = nullptr;
    bool record = memo_;
    if (memo_) {
        chain = GzipChainAt(state_, base_);
        if (chain) {
            const size_t reached = ReachableEnds(*chain, base_ + limit_, budgetLeft_);
            if (reached > 0) {
                const GzipMemberEnd& last = EndAt(*chain, reached - 1);
                end = last.end - base_;
                budgetLeft_ -= last.decoded - chain->originDecoded;
                Touch(end - 1);
            }
            if (reached < chain->Ends()) {
                record = false; // the members that follow are remembered already
            } else if (chain->broken) {
                if (KnownRefusal(*chain, end)) {
                    Touch(chain->brokenFedTo - base_ - 1);
                    return uint32_t(end);
                }
                record = false;
            }
        }
    }
    for (;;) {
        if (end != 0 && !NextIsMember(end)) break;
        const Member member = Decode(end);
        if (member.outcome == Outcome::kScanSpent) return 0;
        if (record) record = Remember(chain, end, member);
        if (member.outcome != Outcome::kEnded) break;
        end = member.end;
    }
    return uint32_t(end);
}

bool MemberWalk::NextIsMember(uint64_t at) {
    uint8_t next[sizeof kMemberStart];
    return at + sizeof next <= limit_ && ReadCandidateRun(state_, start_, at, next, sizeof next) &&
           std::equal(next, next + sizeof next, kMemberStart);
}

bool MemberWalk::KnownRefusal(const GzipChain& chain, uint64_t at) const {
    return (at == 0 || at + sizeof kMemberStart <= limit_) && chain.brokenFedTo <= base_ + limit_ &&
           chain.brokenDecoded <= budgetLeft_;
}

bool MemberWalk::Remember(GzipChain*& chain, uint64_t at, const Member& member) {
    if (member.outcome != Outcome::kEnded && member.outcome != Outcome::kRefused) return false;
    GzipMemo& memo = state_.gzipMemo;
    if (!chain) chain = &StartGzipChain(memo, base_ + at);
    if (member.outcome == Outcome::kRefused) {
        chain->broken = true;
        chain->brokenFedTo = base_ + member.end;
        chain->brokenDecoded = member.decoded;
        return false;
    }
    return ExtendGzipChain(memo, *chain, base_ + member.end, member.decoded, bps_);
}

bool MemberWalk::Spend(uint64_t bytes) {
    GzipScanBudget& scan = state_.gzipScanBudget;
    scan.spent = SaturatingAdd(scan.spent, bytes);
    if (scan.spent > scanLimit_) scan.exhausted = true;
    return !scan.exhausted;
}

// Decodes one member from byte `from`, within the input limit and what is left of the budget (which a
// member that ends counts down).
Member MemberWalk::Decode(uint64_t from) {
    ++state_.GzipMembersInflated;
    if (!inflater_) {
        inflater_ = std::make_unique<Inflater>();
        input_.reset(new uint8_t[bps_]);
        scratch_.reset(new uint8_t[kScratchBytes]);
    }
    z_stream& z = inflater_->Stream();
    if (!inflater_->Ok() || inflateReset(&z) != Z_OK) return {Outcome::kOpen};
    uint64_t next = from; // the first byte not yet handed to zlib
    uint64_t left = budgetLeft_, decoded = 0;
    z.avail_in = 0;
    for (;;) {
        if (z.avail_in == 0) {
            if (next >= limit_) return {Outcome::kOpen};
            const uint32_t take = uint32_t(std::min<uint64_t>(bps_ - next % bps_, limit_ - next));
            if (!ReadCandidateRun(state_, start_, next, input_.get(), take)) return {Outcome::kUnread};
            z.next_in = input_.get();
            z.avail_in = take;
            next += take;
        }
        // Room for one byte more than the budget allows: a member that fills it has spent the budget.
        const uInt room = uInt(std::min<uint64_t>(kScratchBytes, left + 1));
        const uInt fed = z.avail_in;
        z.next_out = scratch_.get();
        z.avail_out = room;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const uInt produced = room - z.avail_out;
        if (!Spend(uint64_t(fed - z.avail_in) + produced)) return {Outcome::kScanSpent};
        if (produced > left) return {Outcome::kOpen};
        left -= produced;
        decoded += produced;
        if (rc == Z_STREAM_END) {
            budgetLeft_ = left;
            return {Outcome::kEnded, next - z.avail_in, decoded};
        }
        if (rc == Z_DATA_ERROR) return {Outcome::kRefused, next, decoded};
        // With input and room for output zlib always makes progress; anything else is a broken member.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) return {Outcome::kOpen};
    }
}

} // namespace

uint32_t GzipMembersLength(CarvingState& state, _ULARGE_INTEGER start, uint64_t limit,
                           uint64_t decodedBudget) {
    if (state.NmBytesPerSec == 0) return 0;
    MemberWalk walk(state, start.QuadPart, std::min<uint64_t>(limit, UINT32_MAX), decodedBudget);
    return walk.Run();
}

} // namespace carving
