// CHfsFileSystem: the deep scan of a volume's free allocation blocks on the shared carving loop.
//
// Implementation notes:
// - The loop is the signature scans' own in its block view: chunks of 4000 sectors from block 1 (block 0
//   holds the boot blocks and headers and is never examined), one step per block, only the first sector of
//   a free block recognised, and the pending file finalised at the next header's block or at the first
//   block after the range. Recognition (volume order), finalisation and naming are the FAT scans'.
// - A header that is none of the kinds, or cannot be read, ends the scan before any message (4 or 3), as a
//   FAT scan ends on a boot sector it refuses.
// - The scan holds the engine base's ScanTurn: a second scan answers 101, and the pause word is cleared
//   when the scan returns, never when it starts (a stop given before stops it at its first poll).
// - The source the scan opens is closed on every way out, exceptions included.
// - After 1006, 2, 6 or 3 the device probe decides between "disconnected" and "finished adv Scan"; it
//   opens read-only and creates nothing.
#include "HfsFileSystem.h"

#include "PluginMessages.h"
#include "carving/ScanLoop.h"

namespace {

constexpr uint32_t kChunkSectors = 4000;

// Results after which the scan looks whether the device is still there.
bool ProbedResult(int result) {
    return rc::IsDeviceGone(result) || result == rc::kReadFailed;
}

} // namespace

int CHfsFileSystem::SectorScan(char* devicePath, AdvScanCallback callback) {
    const ScanTurn turn(*this);
    if (!turn.Held()) return rc::kCannotSave;
    if (int rc = InHfsSectors(OpenScanSource(devicePath, callback))) return rc;
    const SourceCloser closer(*this);
    if (int rc = ParseHeaderForHFS()) return rc;
    const uint32_t range = m_dwTotalBlocks;
    SendAdvScanMessage(msg::kSetRange, range, range, range, range, range);
    return ScanAndReport([this] { return ReadAndScanClustersForHFS(); },
                         [this](int result) { return ProbedResult(result) && !DeviceStillThere(); });
}

uint32_t CHfsFileSystem::ReadAndScanClustersForHFS() {
    carving::ScanPlan plan;
    plan.first = 1;
    plan.end = m_dwTotalBlocks;
    plan.chunkSectors = kChunkSectors;
    plan.bytesPerSector = hfs::kSectorBytes;
    plan.order = carving::RecognitionOrder::kVolume;
    plan.blockZero = m_Volume.blockZeroSector;
    plan.sectorsPerBlock = m_Volume.sectorsPerBlock;
    plan.blockFree = [this](uint64_t block) { return checkIfBlockUsed(MakeULarge(block)) == 0; };
    return RunCarvingLoop(plan);
}
