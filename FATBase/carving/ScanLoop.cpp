// The chunked signature-scan loop and itoa.
//
// Implementation notes:
// - Blocks first .. end-1 are examined, each once (a sector is a block of one sector unless the plan gives
//   the block view); the last chunk is read only as far as `end`, so nothing past the volume or disk is
//   ever looked at. Block numbers times sectors per block are 64-bit.
// - A chunk read that fails other than by a device failure is read again block by block (the first sector
//   of each block examined): only the unreadable blocks are passed over, and every block still gets its
//   step message.
// - One-sector reads of the loop (the re-read of a bad chunk, the first sector of a "BMP" / "AVI" / "EXE"
//   candidate, the MIDI search's reads) go through a one-sector copy of the sector buffer sharing its
//   descriptor, so none of them drags a whole chunk in. The Visio test reads through the sector buffer
//   itself, because a 23 there shrinks the chunks of the rest of the scan.
// - The buffers of one run are released, and the sector buffer set back to one sector, on every return
//   (including an exception) by one guard.
#include "ScanLoop.h"

#include "CheckerFrame.h"
#include "Finalisation.h"
#include "PluginMessages.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace carving {

namespace {

constexpr int kRun = 0, kPause = 1, kStop = 2;

class ScanRun {
public:
    ScanRun(CarvingState& state, ScanHost& host, const ScanPlan& plan)
        : state_(state), host_(host), plan_(plan), bps_(plan.bytesPerSector), per_(plan.sectorsPerBlock),
          recogniser_(host.headers, plan.order), single_(host.sector),
          stepName_(msg::kSetStep), context_{state, single_, host.results, host.callback,
                                             [this] { return PauseWord() == kStop; }} {
        single_.UpdateBufferSize(bps_);
        BeginCarving(state_, host_.sector, bps_, FirstSector(plan_.end), host_.callback);
        state_.EngineSector = &single_;
        sectorCopy_.assign(bps_, 0);
    }

    ~ScanRun() {
        host_.sector.UpdateBufferSize(bps_);
        EndCarving(state_);
        state_.EngineSector = nullptr;
    }

    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    uint32_t Run();

private:
    int PauseWord() const { return host_.pauseWord ? host_.pauseWord() : kRun; }
    bool Failure(int rc) const { return IsDeviceFailure(rc, plan_.deviceFailure55); }
    bool Free(uint64_t block) const { return !plan_.blockFree || plan_.blockFree(block); }
    // The first sector of `block`; past the end of 64 bits it stays at the largest sector number.
    uint64_t FirstSector(uint64_t block) const {
        if (block > (UINT64_MAX - plan_.blockZero) / per_) return UINT64_MAX;
        return plan_.blockZero + block * per_;
    }

    void Step(uint32_t value) {
        if (host_.callback)
            host_.callback(stepName_, MakeULarge(value), value, MakeULarge(value), value, value, nullptr);
    }

    // Recognises one sector and, on a hit, finalises the pending candidate and starts a new one.
    // Returns 0 or the code that ends the scan (102, a device-gone code).
    int Examine(const uint8_t* bytes, uint64_t number) {
        const SectorView view{bytes, bps_, number};
        const Recognition hit = recogniser_.Recognise(view, state_, host_.sector);
        if (hit.visioError != 0) kept_ = uint32_t(hit.visioError);
        if (hit.shrinkChunk) shrunk_ = true;
        if (!hit.Hit()) return 0;
        if (candidate_.pending) {
            if (int rc = FinaliseCandidate(context_, candidate_, number)) return rc;
        }
        candidate_ = MakeCandidate(hit, view);
        return 0;
    }

    // A chunk whose read failed: the first sector of each free block read and examined alone.
    int ExamineBlockByBlock(uint64_t first, uint64_t count) {
        for (uint64_t k = 0; k < count; ++k) {
            const uint64_t block = first + k;
            Step(1);
            if (!Free(block)) continue;
            const uint64_t number = FirstSector(block);
            const int rc = ReadSectorInto(single_, number, sectorCopy_.data(), bps_);
            if (Failure(rc)) return rc;
            if (rc != 0) continue;
            if (int stop = Examine(sectorCopy_.data(), number)) return stop;
        }
        return 0;
    }

    void SizeBufferFor(uint64_t sectors) {
        const uint64_t bytes = sectors * bps_;
        if (host_.sector.m_dwBufferSize != bytes) host_.sector.UpdateBufferSize(uint32_t(bytes));
    }

    CarvingState& state_;
    ScanHost& host_;
    const ScanPlan& plan_;
    const uint16_t bps_;
    const uint64_t per_; // sectors per block
    Recogniser recogniser_;
    CSector single_; // one-sector copy of the sector buffer, sharing its descriptor
    const CStringA stepName_;
    FinalisationContext context_;
    std::vector<uint8_t> chunkCopy_;
    std::vector<uint8_t> sectorCopy_;
    Candidate candidate_;
    uint32_t kept_ = 0;
    bool shrunk_ = false;
};

uint32_t ScanRun::Run() {
    const uint64_t end = plan_.end;
    const uint64_t chunkSectors = std::max<uint32_t>(plan_.chunkSectors, 1);
    chunkCopy_.assign(size_t(chunkSectors) * bps_, 0);
    uint64_t next = plan_.first;
    while (next < end) {
        const int word = PauseWord();
        if (word == kPause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        if (word == kStop) break;

        // The chunk: its sectors up to the end of the range, and the blocks that begin inside it.
        const uint64_t left = end - next;
        const uint64_t wanted = shrunk_ ? 1 : chunkSectors;
        const uint64_t sectors = left > wanted / per_ ? wanted : left * per_;
        const uint64_t blocks = std::min<uint64_t>(left, (sectors + per_ - 1) / per_);
        SizeBufferFor(sectors);
        int rc = host_.sector.ReadSector(MakeULarge(FirstSector(next)));
        if (Failure(rc)) return uint32_t(rc);
        if (rc != 0) {
            if (int stop = ExamineBlockByBlock(next, blocks)) return uint32_t(stop);
            next += blocks;
            continue;
        }
        const size_t bytes = size_t(sectors) * bps_;
        std::memcpy(chunkCopy_.data(), host_.sector.m_pBuffer,
                    std::min<size_t>(bytes, host_.sector.m_dwBufferSize));
        uint64_t examined = 0;
        while (examined < blocks) {
            const uint64_t block = next + examined;
            Step(1);
            if (Free(block)) {
                const uint8_t* first = chunkCopy_.data() + examined * per_ * bps_;
                if (int stop = Examine(first, FirstSector(block))) return uint32_t(stop);
            }
            ++examined;
            if (shrunk_) break; // the rest of this chunk is read again one sector at a time
        }
        next += examined;
    }
    chunkCopy_.clear();
    chunkCopy_.shrink_to_fit();
    if (candidate_.pending) {
        if (int rc = FinaliseCandidate(context_, candidate_, FirstSector(next))) return uint32_t(rc);
    }
    Step(0);
    return kept_;
}

} // namespace

bool IsDeviceFailure(int code, bool deviceFailure55) {
    return rc::IsDeviceGone(code) || (deviceFailure55 && code == rc::kDeviceFailure);
}

uint32_t RunScanLoop(CarvingState& state, ScanHost& host, const ScanPlan& plan) {
    if (plan.bytesPerSector == 0 || plan.sectorsPerBlock == 0) return 0;
    ScanRun run(state, host, plan);
    return run.Run();
}

char* itoa(int value, char* buffer, int radix) {
    if (radix < 2 || radix > 16) {
        buffer[0] = '\0';
        return buffer;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t length = 0;
    int rest = value;
    do {
        const int remainder = rest % radix;
        buffer[length++] = kDigits[remainder < 0 ? -remainder : remainder];
        rest /= radix;
    } while (rest != 0);
    if (value < 0 && radix == 10) buffer[length++] = '-';
    std::reverse(buffer, buffer + length);
    buffer[length] = '\0';
    return buffer;
}

} // namespace carving
