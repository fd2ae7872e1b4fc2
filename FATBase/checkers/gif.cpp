// GIF images: walked block by block through the growing buffer, from the logical screen descriptor to the
// trailer byte 3B. The length is the offset just behind the trailer: the format ends there, so no sector
// padding is carved with it.
//
// Implementation notes:
// - A single-byte fetch that needs a sector beyond the byte limit ends the walk with 0 (FileOverLimit
//   is set); the colour tables, image descriptors and sub-blocks append what they skip without that rule.
// - A step counter (3 at the start, one per fetched byte and per sector appended while skipping) bounds
//   the walk: past 2,000 steps the candidate is rejected. Every byte read is bounds-checked.
#include "Checkers.h"
#include "growing_buffer.h"

namespace carving {

namespace {

constexpr uint32_t kMaxSteps = 2000;

class GifWalk {
public:
    GifWalk(CarvingState& state, uint32_t limit) : state_(state), limit_(limit) {}

    uint32_t Run() {
        uint8_t packed = 0;
        pos_ = 10; // logical screen descriptor: width, height, packed field, background, aspect
        if (!Fetch(packed)) return 0;
        pos_ = 13;
        if (!SkipColourTable(packed)) return 0;
        for (;;) { // each round fetches at least one counted byte, so the step counter ends it
            uint8_t introducer = 0;
            if (!Step() || !Fetch(introducer)) return 0;
            switch (introducer) {
            case 0x2C: { // image descriptor: position and size (8 bytes), packed field, LZW code size
                if (pos_ + 8 > state_.ByteRead && !Append(1)) return 0;
                pos_ += 8;
                uint8_t local = 0, codeSize = 0;
                if (!Step() || !Fetch(local) || !SkipColourTable(local)) return 0;
                if (!Step() || !Fetch(codeSize) || !SubBlocks()) return 0;
                break;
            }
            case 0x21: { // extension: label, then its sub-blocks
                uint8_t label = 0;
                if (!Step() || !Fetch(label) || !SubBlocks()) return 0;
                break;
            }
            case 0x3B: // pos_ <= ByteRead < 2^32: the trailer was fetched from the buffer
                return uint32_t(pos_);
            default:
                return 0;
            }
        }
    }

private:
    bool Step() { return ++steps_ <= kMaxSteps; }

    // One byte at pos_, appending one sector first when the buffer ends there and the limit allows it.
    bool Fetch(uint8_t& out) {
        if (pos_ >= state_.ByteRead) {
            if (uint64_t(state_.ByteRead) + state_.NmBytesPerSec > limit_) {
                state_.FileOverLimit = 1;
                return false;
            }
            AppendSector(state_);
        }
        if (!ByteAt(state_, pos_, out)) return false;
        ++pos_;
        return true;
    }

    bool Append(uint64_t sectors) {
        for (uint64_t i = 0; i < sectors; ++i) {
            if (!Step()) return false;
            AppendSector(state_);
        }
        return true;
    }

    // Skips `size` bytes, appending ceil(size / B) sectors when they run past the buffer.
    bool Skip(uint64_t size) {
        uint64_t bps = state_.NmBytesPerSec;
        if (pos_ + size > state_.ByteRead && !Append((size + bps - 1) / bps)) return false;
        pos_ += size;
        return true;
    }

    // A colour table of 3 x 2^(n + 1) bytes follows when bit 7 of the packed field is set (n = bits 0-2).
    bool SkipColourTable(uint8_t packed) {
        if (!(packed & 0x80)) return true;
        return Skip(3u << ((packed & 7) + 1));
    }

    // Sub-blocks: a length byte and that many bytes, up to a length of 0 or past the byte limit.
    bool SubBlocks() {
        for (;;) {
            uint8_t length = 0;
            if (!Step() || !Fetch(length) || !Skip(length)) return false;
            if (length == 0 || pos_ > limit_) return true;
        }
    }

    CarvingState& state_;
    uint32_t limit_;
    uint64_t pos_ = 0; // file offset of the next byte
    uint32_t steps_ = 3;
};

} // namespace

uint32_t check_GIF(CarvingState& state, uint32_t byteLimit) {
    state.ALLFileSize = byteLimit;
    uint32_t length = StartGrowingBuffer(state) ? GifWalk(state, byteLimit).Run() : 0;
    state.ALLFileSize = length;
    return length; // buf stays allocated: the finalisation releases it
}

} // namespace carving
