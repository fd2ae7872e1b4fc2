// Saving found files: RecoverForPreview (a file of a normal or quick scan, from its first cluster, on a
// device it opens itself) and RecoverFromKnownCluster (a carved file, from its start sector, on the open
// source). Both copy the run of consecutive sectors that holds `size` bytes; no FAT chain is followed.
//
// Implementation notes:
// - Sizes, sector counts, tails and excesses are 64-bit (SaveRun.h), so no on-disk size wraps.
// - A first cluster outside the volume gives 3 before any output file is created.
// - The size comes from the volume (a directory entry, a carved header) and may claim more than the
//   medium holds: the run ends at the end of the source, so no output grows past the image or device with
//   the zeros a read behind the end gives.
// - Outputs are opened with O_NOFOLLOW | O_CLOEXEC and truncated; every write is checked and completed.
// - The device probe opens "<device path>/test.txt" read-only and creates nothing.
#include "FATFileSystem.h"

#include "PluginMessages.h"
#include "SaveRun.h"

#include <algorithm>

namespace {

constexpr uint32_t kPreviewPiece = 2048;     // sectors per read of RecoverForPreview
constexpr uint32_t kKnownClusterPiece = 500; // sectors per read of RecoverFromKnownCluster
constexpr char kProbeName[] = "/test.txt";

// The part of `size` bytes from `startSector` on that lies on a source of `sourceBytes` (0: unknown, all).
uint32_t SizeWithinSource(uint64_t startSector, uint32_t bytesPerSector, uint32_t size,
                          uint64_t sourceBytes) {
    if (sourceBytes == 0 || bytesPerSector == 0) return size;
    if (startSector > sourceBytes / bytesPerSector) return 0;
    const uint64_t left = sourceBytes - startSector * bytesPerSector;
    return uint32_t(std::min<uint64_t>(size, left));
}

// Opens the output and copies the run from `startSector` on the engine's source.
int SaveRunFromSource(CFATFileSystem& engine, const CStringA& outputPath, uint64_t startSector,
                      uint32_t piece, uint32_t size) {
    const uint32_t bps = engine.m_wBytesPerSector;
    if (bps == 0) return rc::kReadFailed;
    fat::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;
    const char* devicePath = engine.m_pszDevicePath;
    return fat::CopyRun(engine.m_Sector, startSector, bps, piece, size, out, [devicePath](int code) {
        if (rc::IsDeviceGone(code) && !fat::DevicePresent(devicePath, kProbeName)) return code;
        return rc::kReadFailed;
    });
}

} // namespace

int CFATFileSystem::RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t /*unused1*/,
                                      char* devicePath, CStringA /*unused2*/, uint32_t size) {
    if (size == 0) return rc::kCannotSave;
    const int started = Initialize(devicePath, nullptr);
    if (started != rc::kOk) {
        DeInitialize();
        return rc::IsDeviceGone(started) ? started : rc::kCannotSave;
    }
    if (!ValidCluster(firstCluster.QuadPart)) {
        DeInitialize();
        return rc::kReadFailed;
    }
    const uint64_t start = GetFirstSectorOfTheCluster(firstCluster);
    const int result = SaveRunFromSource(*this, outputPath, start, kPreviewPiece,
                                         SizeWithinSource(start, m_wBytesPerSector, size, SourceBytes()));
    DeInitialize();
    return result;
}

int CFATFileSystem::RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER /*unused1*/,
                                            uint32_t /*unused2*/, _ULARGE_INTEGER startSector,
                                            uint32_t /*unused3*/, uint32_t size) {
    if (size == 0) return rc::kCannotSave;
    const uint64_t start = startSector.QuadPart;
    return SaveRunFromSource(*this, outputPath, start, kKnownClusterPiece,
                             SizeWithinSource(start, m_wBytesPerSector, size, SourceBytes()));
}
