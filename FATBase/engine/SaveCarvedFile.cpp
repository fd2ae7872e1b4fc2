// Saving carved files: RecoverFromKnownCluster (a file carved from a volume, from its start sector on the
// open source) and PhysicalDriveRecover (a file found by the whole-disk signature scan, a run of fixed
// 512-byte sectors on the source InitialisePlugInPhy opened). Both copy the run of consecutive sectors that
// holds `size` bytes; neither knows a file system.
//
// Implementation notes:
// - Sizes, sector counts, tails and excesses are 64-bit (SaveRun.h), so no on-disk size wraps; a
//   whole-disk start past the last 64-bit sector answers 3 before any output is created.
// - The size comes from a carved header and may claim more than the medium holds: every copy ends at the
//   end of the source (saving::CopyRun), so no output grows past the image or device.
// - While a scan runs, both answer 101 and touch nothing: they work on the engine's one source.
// - Outputs are opened with O_NOFOLLOW | O_CLOEXEC and truncated; every write is checked and completed.
// - The whole disk reaches InitialisePlugInPhy and the probe as "/dev/disk"+N; the platform layer
//   resolves that name, so nothing here knows a Linux node name.
// - The probes open "<device path>/test.txt" read-only and create nothing.
#include "PluginEngine.h"

#include "PluginMessages.h"
#include "SaveRun.h"

#include <cstdint>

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

int CPluginEngine::SaveRun(const CStringA& outputPath, uint64_t startSector, uint32_t piece, uint32_t size) {
    const uint32_t bps = m_wBytesPerSector;
    if (bps == 0) return rc::kReadFailed;
    saving::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;
    const char* devicePath = m_pszDevicePath;
    saving::ReadRule rule;
    rule.onFailure = [devicePath](int code) {
        if (rc::IsDeviceGone(code) && !saving::DevicePresent(devicePath, kProbeName)) return code;
        return rc::kReadFailed;
    };
    return saving::CopyRun(m_Sector.m_Dio.m_hDevice, {startSector, size, bps, piece}, out.Descriptor(), rule);
}

int CPluginEngine::RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER /*unused1*/,
                                           uint32_t /*unused2*/, _ULARGE_INTEGER startSector,
                                           uint32_t /*unused3*/, uint32_t size) {
    if (ScanRunning()) return rc::kCannotSave;
    if (size == 0) return rc::kCannotSave;
    return SaveRun(outputPath, startSector.QuadPart, kKnownClusterPiece, size);
}

int CPluginEngine::PhysicalDriveRecover(char* devicePath, int /*flag*/, int /*drive*/, int /*bytesPerSector*/,
                                        CStringA outputPath, _ULARGE_INTEGER byteOffset, uint32_t /*unused1*/,
                                        _ULARGE_INTEGER baseSector, uint32_t /*unused2*/, uint32_t size) {
    if (ScanRunning()) return rc::kCannotSave;
    const uint64_t offsetSectors = byteOffset.QuadPart / kDiskSectorBytes;
    if (baseSector.QuadPart > UINT64_MAX - offsetSectors) return rc::kReadFailed; // no such sector
    const uint64_t start = baseSector.QuadPart + offsetSectors;
    m_wBytesPerSector = kDiskSectorBytes;
    m_Sector.UpdateSectorSize(kDiskSectorBytes);
    saving::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;
    saving::ReadRule rule;
    rule.onFailure = [devicePath](int code) {
        if (ProbedCode(code) && !saving::DevicePresent(devicePath, kProbeName)) return code;
        return rc::kReadFailed;
    };
    return saving::CopyRun(m_Sector.m_Dio.m_hDevice, {start, size, kDiskSectorBytes, kDiskPiece},
                           out.Descriptor(), rule);
}
