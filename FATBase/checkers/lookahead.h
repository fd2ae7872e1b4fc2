// The look-ahead reader of the header-checked end searches: a candidate's bytes by file offset (0 = the
// first byte of its start sector), read through state.Nm_Sector into two sector buffers, the sector being
// searched and the one after it, so a marker that runs over a sector end is compared where it lies.
// Also the one search loop every member uses and the shared frame of the plain marker searches, and the
// memo (state.searchMemo) that spares a candidate the re-reading of bytes an earlier candidate's search
// of the same markers has already been through.
#pragma once

#include "carving/CarvingState.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace carving {

class CandidateBytes {
public:
    CandidateBytes(CarvingState& state, uint64_t startSector);

    uint32_t SectorSize() const { return bps_; }

    // The byte at `offset`; the sector holding it is read when neither buffer holds it. Counts the sector
    // as searched (see FurthestSector).
    uint8_t At(uint64_t offset);
    // The same without counting: the look-ahead reads that complete a window.
    uint8_t Peek(uint64_t offset);
    // True when the bytes at `offset` equal `bytes` (which may run into the following sectors).
    bool Equals(uint64_t offset, std::span<const uint8_t> bytes);

    // The first offset p with from <= p < to at which one of `markers` (non-empty) begins; its bytes may run
    // past `to` and over sector ends. Every offset of the range is tested once.
    std::optional<uint64_t> Find(uint64_t from, uint64_t to,
                                 std::span<const std::span<const uint8_t>> markers);
    std::optional<uint64_t> Find(uint64_t from, uint64_t to, std::span<const uint8_t> marker) {
        return Find(from, to, std::span<const std::span<const uint8_t>>(&marker, 1));
    }

    // Find, answered in part from state.searchMemo where an earlier search of the same markers on the same
    // source covered `from`: the same offset, and the same FurthestSector and sector buffers afterwards, as
    // Find gives; only the sectors already searched are not read again. Records what it learns.
    std::optional<uint64_t> FindFirst(uint64_t from, uint64_t to,
                                      std::span<const std::span<const uint8_t>> markers);
    std::optional<uint64_t> FindFirst(uint64_t from, uint64_t to, std::span<const uint8_t> marker) {
        return FindFirst(from, to, std::span<const std::span<const uint8_t>>(&marker, 1));
    }

    // The highest sector (counted from the start sector) in which a window began or a byte was read with
    // At: the sectors a search has moved through after the start sector.
    uint64_t FurthestSector() const { return furthest_; }

private:
    const uint8_t* Sector(uint64_t index);

    CarvingState& state_;
    uint64_t start_;
    uint32_t bps_;
    uint64_t index_[2] = {UINT64_MAX, UINT64_MAX};
    std::vector<uint8_t> bytes_[2];
    int recent_ = 0; // the slot used last; a new sector replaces the other one
    uint64_t furthest_ = 0;
    bool failed_ = false; // a sector read failed: its bytes are stale, so nothing is memoised
};

// Called by a memo-using checker before its first read: drops the memo when the sector source is not the
// one it describes, or when Nm_Sector's buffer was replaced since (it then remembers no sector), which is
// how a re-targeted or rewritten source shows.
void RefreshSearchMemo(CarvingState& state);

// The file offset at which a search of S and `sectorsAfter` sectors after it stops (window starts lie below
// it), cut at the end of the scanned medium: nothing that begins there can be read.
uint64_t SearchEnd(const CarvingState& state, _ULARGE_INTEGER start, uint64_t sectorsAfter);

// A length as the checker's unsigned 32-bit result: 0 (rejected) when it does not fit.
uint32_t AsLength(uint64_t length);

// A header-checked end search: the header test on sector S, then the first marker (either marker) from
// `firstOffset` of S through the last window that begins in sector S + sectorsAfter. The length is the
// marker's offset + `addition` + `extra` (when given: bytes the record itself declares behind the marker).
// A type whose structure can be walked has a `walk`, tried after the header test: its non-zero length
// (which must end within S and the sectorsAfter sectors after it) stands, 0 leaves it to the search.
struct EndSearch {
    uint32_t typeCode;
    bool (*header)(const std::vector<uint8_t>& sector);
    uint32_t firstOffset;
    std::span<const uint8_t> marker;
    std::span<const uint8_t> otherMarker; // empty, or a second marker that ends the file as well
    uint64_t sectorsAfter;
    uint64_t addition;
    uint64_t (*extra)(CandidateBytes& bytes, uint64_t marker) = nullptr;
    uint64_t (*walk)(CarvingState& state, _ULARGE_INTEGER start, const std::vector<uint8_t>& first) = nullptr;
};

// Sends "CHECK_FILE", tests the header, walks or searches, advances PresentSectorNo by the sectors walked
// or searched after S and returns the length, 0 when the header test fails or no marker lies within the
// search.
uint32_t RunEndSearch(CarvingState& state, _ULARGE_INTEGER start, const EndSearch& search);

} // namespace carving
