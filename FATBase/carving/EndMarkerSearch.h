// The windowed end-marker search: the file ends at the n-th window that begins with a fixed marker (and,
// for some types, whose following bytes differ from a given run); its length is that window's file offset
// plus a constant. One engine, one parameter row per file type.
#pragma once

#include "CarvingState.h"

#include <cstdint>
#include <string_view>

namespace carving {

struct EndMarkerRow {
    std::string_view marker;        // the window begins with these bytes
    std::string_view altMarker;     // or with these (empty: no alternative); same length as marker
    std::string_view notFollowedBy; // the bytes after the marker must differ from these in one place at least
    uint32_t occurrence = 1;        // the n-th passing window ends the file
    uint32_t addend = 0;            // length = window offset + addend
    uint32_t cap = 0;               // the search goes on while the sector offset is below the cap
    uint8_t firstSectorOffset = 0;  // 1: the search (and every offset) starts at sector S + 1
    bool sectorEnd = false;         // length = the end of the sector holding the window's first byte

    // Row builders: Marker(m, addend, cap).Nth(2).NotFollowedBy(x) ...
    constexpr EndMarkerRow Nth(uint32_t n) const { return With(&EndMarkerRow::occurrence, n); }
    constexpr EndMarkerRow Or(std::string_view alt) const { return With(&EndMarkerRow::altMarker, alt); }
    constexpr EndMarkerRow NotFollowedBy(std::string_view x) const {
        return With(&EndMarkerRow::notFollowedBy, x);
    }
    constexpr EndMarkerRow FromNextSector() const {
        return With(&EndMarkerRow::firstSectorOffset, uint8_t(1));
    }
    constexpr EndMarkerRow EndOfSector() const { return With(&EndMarkerRow::sectorEnd, true); }

private:
    template <class T> constexpr EndMarkerRow With(T EndMarkerRow::*field, T value) const {
        EndMarkerRow row = *this;
        row.*field = value;
        return row;
    }
};

constexpr EndMarkerRow Marker(std::string_view marker, uint32_t addend, uint32_t cap) {
    EndMarkerRow row;
    row.marker = marker;
    row.addend = addend;
    row.cap = cap;
    return row;
}

// The window length W of a row: the marker and the bytes it must not be followed by.
inline uint32_t WindowOf(const EndMarkerRow& row) {
    return uint32_t(row.marker.size() + row.notFollowedBy.size());
}

// Runs the search from sector `start` (+ firstSectorOffset); the length, or 0 when nothing ends the file
// before the cap (or the row's window does not fit a sector). Sends nothing.
uint32_t SearchEndMarker(CarvingState& state, _ULARGE_INTEGER start, const EndMarkerRow& row);

} // namespace carving
