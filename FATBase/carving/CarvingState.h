// The carving module state: everything the signature-scan loops set up and the file-type checkers,
// stream readers and structure walkers read or leave behind. One instance serves one bundle (one scan
// runs at a time, no lock); it is passed explicitly so the same checkers serve every plug-in.
#pragma once

#include "PluginCallbacks.h"
#include "Sector.h"
#include "ULargeInteger.h"

#include <cstdint>
#include <vector>

namespace carving {

// One (offset, byte count) pair of the TIFF walker's extent table.
struct TiffExtent {
    uint32_t offset = 0;
    uint32_t count = 0;
};

inline constexpr int kTiffExtentSlots = 2100;
inline constexpr int kTiffStripSlots = 1024;
inline constexpr int kMakeSize = 64;

// What one first-marker search of the look-ahead checkers learnt, so that the next candidate whose search
// starts inside the same bytes need not read them again. Positions are absolute byte offsets on the
// source (sector x B + offset). `key` names the marker set; empty: unused.
struct SearchMemoEntry {
    std::vector<uint8_t> key;
    uint64_t from = 0;  // windows beginning at from or later were tested
    bool found = false; // found: the first marker at or after `from` begins at `at`
    uint64_t at = 0;
    uint64_t to = 0; // not found: no marker begins in [from, to)
};

inline constexpr int kSearchMemoSlots = 8; // more than the marker sets of the look-ahead checkers

struct SearchMemo {
    bool enabled = true; // off: every search reads all its sectors (the tests compare both)
    // The source the entries describe; another descriptor, sector size or buffer size drops them.
    int32_t device = -1;
    uint32_t bytesPerSector = 0;
    uint32_t bufferSize = 0;
    uint32_t dioSectorSize = 0;
    int next = 0; // the slot a new marker set takes
    SearchMemoEntry entries[kSearchMemoSlots];

    void Clear() {
        for (auto& entry : entries)
            entry = SearchMemoEntry{};
        next = 0;
    }
};

struct CarvingState {
    CarvingState() = default;
    CarvingState(const CarvingState&) = delete;
    CarvingState& operator=(const CarvingState&) = delete;

    // --- Set up by the scan loop -------------------------------------------------------------------
    // The sector source every checker reads through: a copy of the engine's sector buffer made while that
    // is one sector long (it shares the engine's descriptor and never closes it).
    CSector Nm_Sector;
    // Bytes per sector (B): the size of every checker buffer and of every copy. The walkers never
    // change it.
    uint16_t NmBytesPerSec = 0;
    // Sectors of the scanned medium (volume, disk or HFS volume), counted from sector 0 of the source.
    // Sizers without a cap of their own reject a length that runs past it; 0 means unknown (no bound).
    uint64_t MediumSectors = 0;
    // The scan's callback, for "CHECK_FILE"; null sends nothing.
    AdvScanCallback AdvCallback = nullptr;
    // The engine's own sector source (the MIDI end search reads through it instead of Nm_Sector).
    CSector* EngineSector = nullptr;

    // --- Loop bookkeeping the checkers read ----------------------------------------------------------
    uint32_t ulFileCount = 0;     // carved files accepted so far in the running scan
    uint64_t PresentSectorNo = 0; // next sector of the stream walkers / look-ahead searches
    std::vector<uint8_t> buf;     // growing buffer of the stream walkers; released by the finalisation
    uint32_t ByteRead = 0;        // bytes held by buf
    uint32_t ALLFileSize = 0;     // result and byte limit of the stream walkers
    uint8_t FileOverLimit = 0;    // set by the GIF walker; cleared before each finalisation
    uint32_t g_uiDWGVer = 0;      // DWG version of the last drawing header recognised (9, 12, 14, 15)

    // --- Look-ahead searches ---------------------------------------------------------------------------
    SearchMemo searchMemo;       // cleared by BeginCarving
    uint64_t LookAheadReads = 0; // sectors the look-ahead reader fetched from the source (a running count)

    // --- Sector stream ------------------------------------------------------------------------------
    // Exactly 0x4949 reads little-endian, anything else big-endian; keeps what the last checker set.
    uint16_t Byteorder = 0;
    int32_t seekpt = 0;      // stream position; a position of 2^31 or more is negative: reads all ones
    uint64_t initialsec = 0; // sector of stream position 0 for reads outside the first block
    uint64_t CurrentSec = 0; // sector serving reads wholly inside the first block
    std::vector<uint8_t> mStreamBuffer; // the readers' working sector, at least max(B, 512) bytes

    // --- Raw sizers and the TIFF walker -------------------------------------------------------------
    uint32_t mRawSubType = 0; // raw format the TIFF-based sizer found for the last candidate
    char make[kMakeSize] = {};
    uint8_t k_isNormalTiff = 0;
    bool sawDngTag = false; // a TIFF walk met a DNG tag (50701 to 50799): the file is a DNG
    uint32_t raw_width = 0;
    uint32_t raw_height = 0;
    uint32_t data_offset = 0;
    TiffExtent struoffset[kTiffExtentSlots] = {};
    int32_t the_iCount = 0;
    uint32_t the_dwStripoffset[kTiffStripSlots] = {};
    uint32_t the_dwStripCount[kTiffStripSlots] = {};
    int32_t the_iCount1 = 0;
};

// The bundle's one carving state: zero at load, lives until the bundle is unloaded.
CarvingState& BundleCarvingState();

// What a scan loop does at its start: Nm_Sector := a copy of `engineSector` (one sector long), B, the
// medium size, the callback, ulFileCount := 0, the search memo cleared, the stream buffer allocated. Other
// fields keep their values.
void BeginCarving(CarvingState& state, CSector& engineSector, uint16_t bytesPerSector, uint64_t mediumSectors,
                  AdvScanCallback callback);

// What a scan loop does at its end: releases buf and the stream buffer.
void EndCarving(CarvingState& state);

} // namespace carving
