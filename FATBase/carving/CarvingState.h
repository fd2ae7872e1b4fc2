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

// The sector source a memo's entries describe: another descriptor, sector size or buffer size makes them
// stale.
struct MemoSource {
    int32_t device = -1;
    uint32_t bytesPerSector = 0;
    uint32_t bufferSize = 0;
    uint32_t dioSectorSize = 0;
    bool operator==(const MemoSource&) const = default;
};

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
    MemoSource source;
    int next = 0; // the slot a new marker set takes
    SearchMemoEntry entries[kSearchMemoSlots];

    void Clear() {
        for (auto& entry : entries)
            entry = SearchMemoEntry{};
        next = 0;
    }
};

// One remembered end of a chain of gzip members (each member ends where the next begins with 1F 8B 08):
// the absolute offset just after a member, and the bytes the chain decoded from its origin through it.
struct GzipMemberEnd {
    uint64_t end = 0;
    uint64_t decoded = 0;
};

// What the gzip sizer learnt of one chain of members, so that a later candidate that begins at one of its
// members does not decode them again. Positions are absolute byte offsets on the source.
struct GzipChain {
    bool inUse = false;
    uint64_t origin = 0;        // where the first remembered member begins
    uint64_t originDecoded = 0; // the chain's decoded bytes before it
    // Increasing ends, at most one per sector (the last member that ends in it): a candidate begins at a
    // sector start, and a member that ends there is the last one to end in the sector before.
    std::vector<GzipMemberEnd> ends;
    size_t first = 0; // ends before this index lie behind the candidates still to come
    // The member that begins at the last end (at the origin without one) is refused by zlib once the
    // bytes before `brokenFedTo` were handed to it, having decoded `brokenDecoded` bytes.
    bool broken = false;
    uint64_t brokenFedTo = 0;
    uint64_t brokenDecoded = 0;

    size_t Ends() const { return ends.size() - first; }
    uint64_t LastEnd() const { return Ends() ? ends.back().end : origin; }
    uint64_t LastDecoded() const { return Ends() ? ends.back().decoded : originDecoded; }
};

inline constexpr int kGzipChainSlots = 8;
// Ends kept over all chains: the candidates of one input cap's reach (4,000,000 bytes: 7,813 sectors of
// 512 bytes) twice over. A chain that would need more is no longer extended; its candidates decode.
inline constexpr size_t kGzipMemoEnds = 16384;

struct GzipMemo {
    bool enabled = true; // off: every candidate decodes all its members (the tests compare both)
    MemoSource source;
    int next = 0;    // the slot a new chain takes when none is free
    size_t ends = 0; // ends held by all chains
    GzipChain chains[kGzipChainSlots];

    void Clear() {
        for (auto& chain : chains)
            chain = GzipChain{};
        next = 0;
        ends = 0;
    }
};

// The inflate work the gzip sizers may spend in one scan: bytes handed to zlib plus bytes it produced.
// It grows with the span of sectors from the scan's first gzip candidate to its latest one: `perByte` per
// byte of it, plus `allowance`. Once spent, every gzip candidate of the scan is sized by its row's marker
// rule, as a member that does not end within its input does.
//
// Why 64 per byte and 1 GiB: a medium wholly of gzip files of ordinary data (text, logs, documents and
// archives compress 2 to 20 times) costs 3 to 21 bytes of inflate per byte of it, the chain memo keeping a
// member from being decoded again; a member that decodes to more than its candidate's own budget (256 MiB,
// some 64 times the input cap) is sized by the marker rule anyway. The 1 GiB, a few seconds of inflate,
// lets the first candidates of a short span decode up to their own budget. A medium of chained members that
// each decode some 1,000 times their size, which the memo cannot make cheap, so costs at most 1 GiB plus 64
// bytes of inflate per byte of it instead of about 1,000.
struct GzipScanBudget {
    // Settings, kept from scan to scan (the tests lower them).
    uint64_t perByte = 64;
    uint64_t allowance = uint64_t(1) << 30;
    // The running scan.
    uint64_t spent = 0;
    uint64_t firstSector = UINT64_MAX; // span of the gzip candidates sized so far
    uint64_t lastSector = 0;
    bool exhausted = false;

    void Restart() {
        spent = 0;
        firstSector = UINT64_MAX;
        lastSector = 0;
        exhausted = false;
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

    // --- gzip sizer ---------------------------------------------------------------------------------
    GzipMemo gzipMemo;                // cleared by BeginCarving
    GzipScanBudget gzipScanBudget;    // restarted by BeginCarving
    uint64_t GzipMembersInflated = 0; // members the sizer handed to zlib (a running count)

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

// The sector source the checkers read through now, as a memo records it.
MemoSource CurrentMemoSource(const CarvingState& state);

// True when a memo that describes `source` must be dropped before its next use: the checkers read through
// another source now, or Nm_Sector's buffer was replaced since (it then remembers no sector), which is how
// a re-targeted or rewritten source shows.
bool MemoSourceChanged(const MemoSource& source, const CarvingState& state);

// What a scan loop does at its start: Nm_Sector := a copy of `engineSector` (one sector long), B, the
// medium size, the callback, ulFileCount := 0, the search and gzip memos cleared, the gzip scan budget
// restarted, the stream buffer allocated. Other fields keep their values.
void BeginCarving(CarvingState& state, CSector& engineSector, uint16_t bytesPerSector, uint64_t mediumSectors,
                  AdvScanCallback callback);

// What a scan loop does at its end: releases buf, the stream buffer and the gzip memo.
void EndCarving(CarvingState& state);

} // namespace carving
