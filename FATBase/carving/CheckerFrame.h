// What every file-type checker shares: reading a sector of the candidate into a buffer of B bytes,
// sending "CHECK_FILE", and the bound that keeps an uncapped length inside the scanned medium.
#pragma once

#include "CarvingState.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace carving {

// A zero-filled buffer of one sector (B bytes).
inline std::vector<uint8_t> SectorBuffer(const CarvingState& state) {
    return std::vector<uint8_t>(state.NmBytesPerSec, 0);
}

// Reads `sector` through state.Nm_Sector and copies B bytes of it into `out` (B bytes long). The read's
// result is returned but checkers may ignore it: after a failed read the bytes are whatever the sector
// buffer holds. Bytes the sector buffer cannot supply (a buffer shorter than B) are zero.
int ReadCandidateSector(CarvingState& state, uint64_t sector, uint8_t* out);
inline int ReadCandidateSector(CarvingState& state, uint64_t sector, std::vector<uint8_t>& out) {
    out.resize(state.NmBytesPerSec);
    return ReadCandidateSector(state, sector, out.data());
}

// The same through another sector source (the engine's own, for the MIDI search).
int ReadSectorInto(CSector& source, uint64_t sector, uint8_t* out, uint32_t bytes);

// `count` bytes of the candidate that begins at sector `start`, from its byte `offset` on, across sector
// ends (each sector through state.Nm_Sector, as ReadCandidateSector reads it). False when a read failed
// or a byte lies past the end of the scanned medium: some of the bytes are then not the candidate's.
bool ReadCandidateRun(CarvingState& state, uint64_t start, uint64_t offset, uint8_t* out, uint32_t count);

// Sends "CHECK_FILE" through the scan callback: first 1, second ulFileCount + 1, third 1, fourth the type
// code, fifth 1, no list. Only checkers that have a type code call it.
void SendCheckFile(const CarvingState& state, uint32_t typeCode);

// True when a file of `length` bytes starting at sector `start` ends inside the scanned medium (or the
// medium's size is unknown). Computed in 64 bits without overflow.
bool FitsMedium(const CarvingState& state, _ULARGE_INTEGER start, uint64_t length);

// True when `bytes` holds `text` at `offset` (bounded by the buffer).
bool BytesAt(const std::vector<uint8_t>& bytes, size_t offset, std::string_view text);

} // namespace carving
