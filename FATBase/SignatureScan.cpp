// CFATFileSystem: the two signature scans (of a volume's data area and of a whole disk), on the engine
// base's carving loop and the end both scans share.
//
// Implementation notes:
// - A stop given before a scan starts ends it at its first check; the pause word is cleared when the scan
//   returns (the engine base's ScanTurn), so it never reaches the next one.
// - The source a scan opens is closed on every way out, exceptions included.
// - The volume scan's end is the boot sector's total sector count, but never past the end of the opened
//   device; the whole disk's end is start + count in 64 bits, also bounded by the device.
// - The probes after a device failure open read-only and create nothing: the volume scan's below the
//   device path ("/text.txt"), the whole-disk scan's the disk node itself.
#include "FATFileSystem.h"

#include "DeviceOpen.h"
#include "PluginMessages.h"
#include "carving/ScanLoop.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What PhysicalSectorScan stores for ReadAndScanPhysicalClusters (one engine per bundle).
struct WholeDiskRequest {
    uint32_t sectorCount = 0;
    uint16_t bytesPerSector = 512;
    uint32_t startSector = 0;
    CStringA label; // kept, read by nothing
};

WholeDiskRequest& StoredRequest() {
    static WholeDiskRequest request;
    return request;
}

bool ValidSectorSize(int bytes) {
    return bytes >= 512 && bytes <= 32768 && (bytes & (bytes - 1)) == 0;
}

// The whole-disk device test: the node can still be opened for reading.
bool DiskStillThere(const char* path) {
    int fd = -1;
    if (platform::OpenDeviceNode(path, O_RDONLY, &fd) != 0) return false;
    ::close(fd);
    return true;
}

} // namespace

int CFATFileSystem::SectorScan(char* devicePath, AdvScanCallback callback) {
    const ScanTurn turn(*this);
    if (!turn.Held()) return rc::kCannotSave;
    if (int rc = OpenScanSource(devicePath, callback)) return rc;
    const SourceCloser closer(*this);
    if (int rc = ReadBootSector()) return rc;
    // Never past the device: a boot sector may claim more sectors than the medium holds.
    const uint64_t deviceBytes = SourceBytes();
    if (deviceBytes != 0 && m_wBytesPerSector != 0 &&
        uint64_t(m_dwEndSector) > deviceBytes / m_wBytesPerSector)
        m_dwEndSector = uint32_t(deviceBytes / m_wBytesPerSector);
    // A device that ends before the data area leaves nothing to examine (and no wrapped range).
    const uint32_t range = m_dwEndSector > m_dwStartSector ? m_dwEndSector - m_dwStartSector : 0;
    SendAdvScanMessage(msg::kSetRange, range, range, range, range, range);
    return ScanAndReport([this] { return ReadAndScanClusters(); },
                         [this](int result) { return rc::IsDeviceGone(result) && !DeviceStillThere(); });
}

uint32_t CFATFileSystem::ReadAndScanClusters() {
    if (m_dwEndSector == 0) m_dwEndSector = m_Sector.m_LastSector.LowPart;
    carving::ScanPlan plan;
    plan.first = m_dwStartSector == 0 ? 1 : m_dwStartSector; // sector 0 is the boot sector
    plan.end = m_dwEndSector;
    plan.chunkSectors = carving::kVolumeChunkSectors;
    plan.bytesPerSector = m_wBytesPerSector;
    plan.order = carving::RecognitionOrder::kVolume;
    return RunCarvingLoop(plan);
}

int CFATFileSystem::PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount,
                                       CStringA label, uint32_t startSector, AdvScanCallback callback) {
    char path[30] = "/dev/disk";
    carving::itoa(diskNumber, path + 9, 10);

    const ScanTurn turn(*this);
    if (!turn.Held()) return rc::kCannotSave;
    WholeDiskRequest& request = StoredRequest();
    request.sectorCount = sectorCount;
    request.bytesPerSector = ValidSectorSize(bytesPerSector) ? uint16_t(bytesPerSector) : 0;
    request.startSector = startSector;
    request.label = label;
    m_pAdvScanCallback = callback;

    CSector fresh(path);
    const int opened = AdoptSource(fresh);
    const SourceCloser closer(*this);
    if (opened != 0 || request.bytesPerSector == 0) return rc::kReadFailed;
    SendAdvScanMessage(msg::kSetRange, sectorCount, sectorCount, sectorCount, sectorCount, sectorCount);
    return ScanAndReport(
        [this] { return ReadAndScanPhysicalClusters(); },
        [&path](int result) { return carving::IsDeviceFailure(result, true) && !DiskStillThere(path); });
}

uint32_t CFATFileSystem::ReadAndScanPhysicalClusters() {
    const WholeDiskRequest& request = StoredRequest();
    const uint16_t bps = request.bytesPerSector;
    m_wBytesPerSector = bps;
    m_Sector.UpdateSectorSize(bps);

    carving::ScanPlan plan;
    plan.first = request.startSector == 0 ? 0 : uint64_t(request.startSector) - 1;
    plan.end = uint64_t(request.startSector) + request.sectorCount;
    const uint64_t deviceBytes = SourceBytes();
    if (deviceBytes != 0 && plan.end > deviceBytes / bps) plan.end = deviceBytes / bps;
    plan.chunkSectors = carving::kWholeDiskChunkSectors;
    plan.bytesPerSector = bps;
    plan.order = carving::RecognitionOrder::kWholeDisk;
    plan.deviceFailure55 = true;
    m_dwEndSector = uint32_t(std::min<uint64_t>(plan.end, UINT32_MAX));
    return RunCarvingLoop(plan);
}
