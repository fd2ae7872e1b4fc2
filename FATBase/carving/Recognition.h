// Recognition of one sector: does a carved file start here, and with which type text. The known-header
// records and the built-in signature rows are tried in one of two fixed orders (the volume scan's and the
// whole-disk scan's), first hit wins. Every input is explicit, so any carving loop (FAT volume, whole
// disk, HFS volume) can call it.
//
// Order for one sector: records 1 .. n-1 of the n known-header records (the last is never compared), the
// built-in rows right after record n-2, then record n-1. Record rules: "JPEG" needs E0..EF after its
// header (a failure at record n-2 skips the built-in rows), "BMP" an information header of 40, 108 or 124
// bytes (the 32-bit field at byte 14) and "EXE" a non-zero check_EXE, else the sector has no hit at all.
//
// The built-in rows are indexed by the byte at a few anchor offsets, so a sector only ever tests the rows
// whose anchor byte it carries (a 64-bit mask per offset and byte value, bit = position in the order).
#pragma once

#include "CarvingState.h"
#include "DatRecord.h"

#include <cstdint>
#include <list>
#include <vector>

namespace carving {

enum class RecognitionOrder : uint8_t {
    kVolume,    // the volume scan's 62 rows
    kWholeDisk, // the whole-disk scan's 63 rows (with "CDR" and its own "NSF")
};

// One sector to recognise: its bytes (B of them) and its number S.
struct SectorView {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint64_t number = 0;
};

struct Recognition {
    const char* typeText = nullptr; // null: no hit. Built-in texts are static; record texts live as long
                                    // as the header list
    uint32_t dwgVersion = 0;        // a "DWG" hit: 9, 12, 14 or 15
    uint32_t exeSize = 0;           // an "EXE" record hit: what check_EXE answered
    int visioError = 0;             // a read of the Visio test failed with this code (kept by the scan)
    bool shrinkChunk = false;       // a Visio read answered 23: the sector buffer is one sector from now on

    bool Hit() const { return typeText != nullptr; }
};

class Recogniser {
public:
    // Takes the records' texts and header bytes by pointer: the list must outlive the recogniser and keep
    // its buffers (the scan frees them only after its loop).
    Recogniser(const std::list<_DatRecord>& headers, RecognitionOrder order);

    // `state` serves the EXE test (check_EXE reads through state.Nm_Sector; ByteRead and PresentSectorNo
    // are set for it). `visioSource` is the sector buffer the Visio test reads sectors S+2 and S+3 through;
    // a 23 from it shrinks that buffer to one sector.
    Recognition Recognise(const SectorView& sector, CarvingState& state, CSector& visioSource) const;

    // Type texts of the built-in rows in this order (for tests and tools).
    std::vector<const char*> BuiltInTypeTexts() const;

private:
    struct Record {
        const char* typeText;
        const uint8_t* header;
        uint32_t offset;
        uint32_t length;
        enum class Rule : uint8_t { kPlain, kJpeg, kBmp, kExe } rule;
    };

    enum class RecordOutcome { kNoMatch, kHit, kNoHitAtAll, kJpegFailed };
    RecordOutcome TryRecord(const Record& record, const SectorView& sector, CarvingState& state,
                            Recognition& out) const;
    bool TryBuiltIns(const SectorView& sector, CSector& visioSource, Recognition& out) const;

    std::vector<Record> records_; // records 1 .. n-1 in list order
    size_t builtInsAfter_ = 0;    // the built-in rows run after this many records
    RecognitionOrder order_;
};

} // namespace carving
