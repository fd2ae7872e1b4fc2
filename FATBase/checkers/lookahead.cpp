// The look-ahead reader and the shared search loop of the header-checked end searches.
//
// Implementation notes:
// - Two sector slots: the sector being searched and its successor. A window that runs over the end of a
//   sector reads its tail from the second slot, which the search then finds already loaded when it moves
//   on, so every sector is read from the source once in a forward search.
// - Find uses memchr on the first byte of the markers inside one sector and compares the rest in place,
//   falling back to byte reads only for a window that crosses into the next sector.
// - All offsets are 64-bit; a search never begins a window at or past its end offset.
// - The memo of FindFirst holds, per marker set, "the first marker at or after absolute position a is at m"
//   or "no marker begins in [a, b)". A search from P inside that range knows there is none in [P, R), R
//   being m or b; with K the sector of R's window (of the last window before R when none begins at R), it
//   runs Find from the start of sector K - 3 instead of from P. Find's accesses from its entry into a
//   sector on do not depend on where it started; after the first two distinct sectors of that common tail
//   (K - 3 and K - 2) the two slots hold the same sectors whatever they held before, so from then on, the
//   read of K - 1 included, both runs read, keep and stop alike: offset, FurthestSector, slots and the
//   source's last read sector agree. That needs sector reads to depend on the sector only (a failed read
//   leaves stale bytes, so a reader that had one records and uses nothing) and markers no longer than a
//   sector (a look-ahead then reaches only the next sector).
#include "lookahead.h"

#include "carving/CheckerFrame.h"

#include <algorithm>
#include <cstring>

namespace carving {

CandidateBytes::CandidateBytes(CarvingState& state, uint64_t startSector)
    : state_(state), start_(startSector), bps_(state.NmBytesPerSec) {
    bytes_[0].assign(bps_, 0);
    bytes_[1].assign(bps_, 0);
}

const uint8_t* CandidateBytes::Sector(uint64_t index) {
    for (int slot = 0; slot < 2; ++slot) {
        if (index_[slot] == index) {
            recent_ = slot;
            return bytes_[slot].data();
        }
    }
    int slot = 1 - recent_;
    if (ReadCandidateSector(state_, start_ + index, bytes_[slot].data()) != 0) failed_ = true;
    ++state_.LookAheadReads;
    index_[slot] = index;
    recent_ = slot;
    return bytes_[slot].data();
}

uint8_t CandidateBytes::Peek(uint64_t offset) {
    if (bps_ == 0) return 0;
    return Sector(offset / bps_)[offset % bps_];
}

uint8_t CandidateBytes::At(uint64_t offset) {
    if (bps_ == 0) return 0;
    furthest_ = std::max(furthest_, offset / bps_);
    return Peek(offset);
}

bool CandidateBytes::Equals(uint64_t offset, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        if (Peek(offset + i) != bytes[i]) return false;
    return true;
}

std::optional<uint64_t> CandidateBytes::Find(uint64_t from, uint64_t to,
                                             std::span<const std::span<const uint8_t>> markers) {
    if (bps_ == 0 || markers.empty()) return std::nullopt;
    int first = markers[0].empty() ? -1 : markers[0][0];
    for (auto marker : markers)
        if (marker.empty() || marker[0] != first) first = -1; // no common first byte: test every offset

    uint64_t pos = from;
    while (pos < to) {
        uint64_t index = pos / bps_;
        uint64_t sectorBase = index * bps_;
        uint64_t stop = std::min<uint64_t>(to, sectorBase + bps_); // window starts in this sector
        furthest_ = std::max(furthest_, index);
        const uint8_t* sector = Sector(index);
        while (pos < stop) {
            uint32_t i = uint32_t(pos - sectorBase);
            if (first >= 0) {
                const void* hit = std::memchr(sector + i, first, size_t(stop - pos));
                if (!hit) {
                    pos = stop;
                    break;
                }
                i = uint32_t(static_cast<const uint8_t*>(hit) - sector);
                pos = sectorBase + i;
            }
            for (auto marker : markers) {
                bool match;
                if (marker.size() <= bps_ - i) {
                    match = std::memcmp(sector + i, marker.data(), marker.size()) == 0;
                } else {
                    match = Equals(pos, marker);
                    sector = Sector(index); // the look-ahead may have taken this sector's slot
                }
                if (match) return pos;
            }
            ++pos;
        }
    }
    return std::nullopt;
}

namespace {

// The memo's name of a marker set: each marker's length (two bytes) and bytes.
std::vector<uint8_t> MemoKey(std::span<const std::span<const uint8_t>> markers) {
    std::vector<uint8_t> key;
    for (auto marker : markers) {
        key.push_back(uint8_t(marker.size() >> 8));
        key.push_back(uint8_t(marker.size()));
        key.insert(key.end(), marker.begin(), marker.end());
    }
    return key;
}

void TakeSource(SearchMemo& memo, const CarvingState& state) {
    memo.Clear();
    memo.source = CurrentMemoSource(state);
}

} // namespace

void RefreshSearchMemo(CarvingState& state) {
    if (MemoSourceChanged(state.searchMemo.source, state)) TakeSource(state.searchMemo, state);
}

std::optional<uint64_t> CandidateBytes::FindFirst(uint64_t from, uint64_t to,
                                                  std::span<const std::span<const uint8_t>> markers) {
    SearchMemo& memo = state_.searchMemo;
    if (!memo.enabled || bps_ == 0 || markers.empty() || from >= to || failed_ ||
        start_ > (UINT64_MAX - to) / bps_)
        return Find(from, to, markers);
    for (auto marker : markers)
        if (marker.empty() || marker.size() > bps_) return Find(from, to, markers);
    if (memo.source != CurrentMemoSource(state_)) TakeSource(memo, state_);

    const uint64_t base = start_ * bps_;
    const uint64_t absFrom = base + from, absTo = base + to;
    std::vector<uint8_t> key = MemoKey(markers);
    SearchMemoEntry* entry = nullptr;
    for (auto& slot : memo.entries)
        if (!slot.key.empty() && slot.key == key) entry = &slot;

    // R: no marker begins in [from, R); `inclusive` when one begins at R.
    bool used = false;
    uint64_t resume = from;
    if (entry && entry->from <= absFrom) {
        uint64_t r = 0;
        bool inclusive = false;
        if (entry->found && entry->at >= absFrom) {
            used = true;
            inclusive = entry->at < absTo;
            r = std::min(entry->at, absTo) - base;
        } else if (!entry->found && absFrom <= entry->to) {
            used = true;
            r = std::min(entry->to, absTo) - base;
        }
        uint64_t sector = inclusive ? r / bps_ : (r > 0 ? (r - 1) / bps_ : 0);
        if (used && sector >= from / bps_ + 4) resume = (sector - 3) * bps_;
    }

    std::optional<uint64_t> hit = Find(resume, to, markers);
    if (failed_) {
        if (entry) *entry = SearchMemoEntry{};
        return hit;
    }
    if (!entry) {
        entry = &memo.entries[memo.next];
        memo.next = (memo.next + 1) % kSearchMemoSlots;
    }
    if (used) {
        if (hit) {
            entry->found = true;
            entry->at = base + *hit;
        } else if (!entry->found) {
            entry->to = std::max(entry->to, absTo);
        } // else: the entry's later marker still stands
    } else {
        *entry = SearchMemoEntry{};
        entry->key = std::move(key);
        entry->from = absFrom;
        entry->found = hit.has_value();
        entry->at = hit ? base + *hit : 0;
        entry->to = absTo;
    }
    return hit;
}

uint64_t SearchEnd(const CarvingState& state, _ULARGE_INTEGER start, uint64_t sectorsAfter) {
    uint64_t bps = state.NmBytesPerSec;
    uint64_t end = bps * (sectorsAfter + 1);
    if (state.MediumSectors != 0) {
        uint64_t left = start.QuadPart < state.MediumSectors ? state.MediumSectors - start.QuadPart : 0;
        end = std::min(end, left * bps);
    }
    return end;
}

uint32_t AsLength(uint64_t length) {
    return length > UINT32_MAX ? 0 : uint32_t(length);
}

uint32_t RunEndSearch(CarvingState& state, _ULARGE_INTEGER start, const EndSearch& search) {
    SendCheckFile(state, search.typeCode);
    if (state.NmBytesPerSec == 0) return 0;
    RefreshSearchMemo(state);
    std::vector<uint8_t> first = SectorBuffer(state);
    ReadCandidateSector(state, start.QuadPart, first);
    if (!search.header(first)) return 0;
    if (search.walk) {
        if (const uint64_t length = search.walk(state, start, first)) {
            state.PresentSectorNo += std::min((length - 1) / state.NmBytesPerSec, search.sectorsAfter);
            return AsLength(length);
        }
    }

    CandidateBytes bytes(state, start.QuadPart);
    std::span<const uint8_t> markers[2] = {search.marker, search.otherMarker};
    size_t count = search.otherMarker.empty() ? 1 : 2;
    auto at = bytes.FindFirst(search.firstOffset, SearchEnd(state, start, search.sectorsAfter),
                              std::span<const std::span<const uint8_t>>(markers, count));
    state.PresentSectorNo += std::min(bytes.FurthestSector(), search.sectorsAfter);
    if (!at) return 0;
    uint64_t length = *at + search.addition;
    if (search.extra) length += search.extra(bytes, *at);
    return AsLength(length);
}

} // namespace carving
