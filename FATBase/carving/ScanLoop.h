// The one chunked signature-scan loop behind the volume scan (2048-sector chunks over the data area), the
// whole-disk scan (4000-sector chunks from a start sector) and the scan of an HFS volume's free allocation
// blocks (the block view): pause and stop, one step message per examined sector or block, recognition of
// every sector (of a block's first sector) and finalisation of the pending candidate at each new header and
// at the end. It knows nothing of the engine: the caller hands over the sector buffer, the header list,
// the result list, the callback and the pause word.
#pragma once

#include "CarvingState.h"
#include "DatRecord.h"
#include "Recognition.h"

#include "PluginCallbacks.h"
#include "ScanRecords.h"

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

namespace carving {

inline constexpr uint32_t kVolumeChunkSectors = 2048;
inline constexpr uint32_t kWholeDiskChunkSectors = 4000;

struct ScanPlan {
    uint64_t first = 0; // first sector (block) examined
    uint64_t end = 0;   // one past the last sector (block) examined (the end of the volume or disk)
    uint32_t chunkSectors = kVolumeChunkSectors;
    uint16_t bytesPerSector = 512;
    RecognitionOrder order = RecognitionOrder::kVolume;
    bool deviceFailure55 = false; // the whole-disk scan also counts 55 as a device failure

    // The block view: `first` and `end` count blocks of `sectorsPerBlock` sectors, block n begins at sector
    // blockZero + n x sectorsPerBlock, and only the first sector of each block `blockFree` accepts is
    // examined (an empty test accepts every block). A chunk read covers chunkSectors sectors and the blocks
    // that begin inside it; a block longer than a chunk is one block per read. The defaults make every
    // sector a block of its own.
    uint64_t blockZero = 0;
    uint32_t sectorsPerBlock = 1;
    std::function<bool(uint64_t block)> blockFree;
};

struct ScanHost {
    // The engine's sector buffer over the opened source, one sector long on entry; the loop resizes it for
    // its chunks and leaves it one sector long on every return. Checkers and the re-reads of the loop
    // share its descriptor through one-sector copies.
    CSector& sector;
    const std::list<_DatRecord>& headers;
    std::vector<_AdvanvedScan>& results;
    AdvScanCallback callback = nullptr;
    // The pause word: 0 run, 1 pause (the loop sleeps 500 ms and looks again), 2 stop.
    std::function<int()> pauseWord;
};

// Runs the loop. Returns 0 at the end, 102 when stopped while a candidate was pending, the device-failure
// code (1006, 2, 6, and 55 where the plan says so) of a chunk read or a re-read, or otherwise the last
// read error of the Visio test. Sends "TOB_Q_L_SECTOR_SCAN_SET_STEP" with ones before every sector (block)
// of the range, free or not (also for the unreadable ones of a chunk re-read block by block), and with zeros
// at the end, unless it returns early on a device failure or a stop with a candidate pending.
uint32_t RunScanLoop(CarvingState& state, ScanHost& host, const ScanPlan& plan);

// True when `code` from a read of this plan's loop means that the device failed or went away.
bool IsDeviceFailure(int code, bool deviceFailure55);

// `value` as text in `radix` (2 to 16; any other radix gives ""), a '-' only in radix 10. The buffer must
// hold 33 bytes for radix 2 and 12 for radix 10.
char* itoa(int value, char* buffer, int radix);

} // namespace carving
