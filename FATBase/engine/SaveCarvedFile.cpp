// Saving carved files: RecoverFromKnownCluster (a file carved from a volume, from its start sector on the
// open source) and PhysicalDriveRecover (a file found by the whole-disk signature scan, a run of fixed
// 512-byte sectors on the source InitialisePlugInPhy opened). Both copy the run of consecutive sectors that
// holds `size` bytes; neither knows a file system.
//
// Implementation notes:
// - Sizes, sector counts, tails and excesses are 64-bit (SaveRun.h), so no on-disk size wraps.
// - The size comes from a carved header and may claim more than the medium holds: the volume saver's run
//   ends at the end of the source, so no output grows past the image or device with the zeros a read
//   behind the end gives.
// - Outputs are opened with O_NOFOLLOW | O_CLOEXEC and truncated; every write is checked and completed.
// - The whole disk reaches InitialisePlugInPhy and the probe as "/dev/disk"+N; the platform layer
//   resolves that name, so nothing here knows a Linux node name.
// - The probes open "<device path>/test.txt" read-only and create nothing.
#include "PluginEngine.h"

#include "PluginMessages.h"
#include "SaveRun.h"

#include <algorithm>

namespace {

constexpr uint32_t kKnownClusterPiece = 500; // sectors per read of RecoverFromKnownCluster
constexpr uint32_t kDiskSectorBytes = 512;   // whatever the disk reports
constexpr uint32_t kDiskPiece = 2048;        // sectors per read of PhysicalDriveRecover
constexpr char kProbeName[] = "/test.txt";

// Read codes after which PhysicalDriveRecover looks whether the disk is still there.
bool ProbedCode(int code) {
    return code == rc::kDeviceFailure || code == rc::kReadFailed || rc::IsDeviceGone(code);
}

} // namespace

uint32_t CPluginEngine::SizeWithinSource(uint64_t startSector, uint32_t size) const {
    const uint64_t sourceBytes = SourceBytes();
    const uint32_t bytesPerSector = m_wBytesPerSector;
    if (sourceBytes == 0 || bytesPerSector == 0) return size;
    if (startSector > sourceBytes / bytesPerSector) return 0;
    const uint64_t left = sourceBytes - startSector * bytesPerSector;
    return uint32_t(std::min<uint64_t>(size, left));
}

int CPluginEngine::SaveRun(const CStringA& outputPath, uint64_t startSector, uint32_t piece, uint32_t size) {
    const uint32_t bps = m_wBytesPerSector;
    if (bps == 0) return rc::kReadFailed;
    saving::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;
    const char* devicePath = m_pszDevicePath;
    return saving::CopyRun(m_Sector, startSector, bps, piece, size, out, [devicePath](int code) {
        if (rc::IsDeviceGone(code) && !saving::DevicePresent(devicePath, kProbeName)) return code;
        return rc::kReadFailed;
    });
}

int CPluginEngine::RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER /*unused1*/,
                                           uint32_t /*unused2*/, _ULARGE_INTEGER startSector,
                                           uint32_t /*unused3*/, uint32_t size) {
    if (size == 0) return rc::kCannotSave;
    const uint64_t start = startSector.QuadPart;
    return SaveRun(outputPath, start, kKnownClusterPiece, SizeWithinSource(start, size));
}

int CPluginEngine::PhysicalDriveRecover(char* devicePath, int /*flag*/, int /*drive*/, int /*bytesPerSector*/,
                                        CStringA outputPath, _ULARGE_INTEGER byteOffset, uint32_t /*unused1*/,
                                        _ULARGE_INTEGER baseSector, uint32_t /*unused2*/, uint32_t size) {
    m_wBytesPerSector = kDiskSectorBytes;
    m_Sector.UpdateSectorSize(kDiskSectorBytes);
    saving::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;
    const uint64_t start = baseSector.QuadPart + byteOffset.QuadPart / kDiskSectorBytes;
    return saving::CopyRun(m_Sector, start, kDiskSectorBytes, kDiskPiece, size, out, [devicePath](int code) {
        if (ProbedCode(code) && !saving::DevicePresent(devicePath, kProbeName)) return code;
        return rc::kReadFailed;
    });
}
