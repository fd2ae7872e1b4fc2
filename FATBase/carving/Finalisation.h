// Finalisation of the pending candidate of a carving loop: its length from the type's checker, its
// declared size or the distance to the next header; an accepted file is appended to the carving results
// as "%u.%s" and announced with "No of Files". Inputs are explicit so every carving loop shares it.
#pragma once

#include "CarvingState.h"
#include "Recognition.h"

#include "ScanRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace carving {

// The candidate a loop holds between two headers. `pending` is explicit: a header in sector 0 is a
// candidate like any other.
struct Candidate {
    bool pending = false;
    uint64_t start = 0;      // P, its first sector
    std::string typeText;    // the built-in text or the record's extension
    uint64_t matchSize = 0;  // declared size of "BMP" / "AVI" / "EXE" candidates (unsigned, 64-bit)
    uint32_t dwgVersion = 0; // the version its own DWG header declared
};

// The candidate a hit in `sector` starts: P = S, and for "BMP" (LE32 at 2), "AVI" (LE32 at 4, plus 8)
// and "EXE" (check_EXE's answer, taken from the recognition) the match size.
Candidate MakeCandidate(const Recognition& hit, const SectorView& sector);

// What the finalisation works with besides the candidate.
struct FinalisationContext {
    CarvingState& state;                 // B, the medium size, the checkers' globals, ulFileCount
    CSector& rereadSource;               // re-read of a "BMP" / "AVI" / "EXE" candidate's first sector
    std::vector<_AdvanvedScan>& results; // the carving results an accepted file is appended to
    AdvScanCallback callback;            // "No of Files"; null sends nothing
    std::function<bool()> stopRequested; // the pause word says stop; empty never stops
};

// Distance in bytes from P to the end position S: B x (S - P) in 64 bits, clamped to 32 bits.
uint32_t CandidateDistance(uint32_t bytesPerSector, uint64_t start, uint64_t end);

// Finalises `candidate` with `end` (S) as its end position. Returns 0 (accepted or rejected), 102 when a
// stop was requested (nothing is recorded), or the device-gone code (1006, 2, 6) of a failed re-read.
int FinaliseCandidate(FinalisationContext& context, const Candidate& candidate, uint64_t end);

// The name text of a "TIFF" candidate for the raw subtype the sizer left ("" when unknown).
const char* RawSubtypeName(uint32_t subtype);

} // namespace carving
