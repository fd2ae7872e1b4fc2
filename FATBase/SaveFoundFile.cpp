// Saving a found file: RecoverForPreview (a file of a normal or quick scan, from its first cluster, on a
// device it opens itself). It copies the run of consecutive sectors that holds `size` bytes with the engine
// base's saver; no FAT chain is followed.
//
// Implementation notes:
// - A first cluster outside the volume gives 3 before any output file is created.
// - The size comes from a directory entry and may claim more than the medium holds: the run ends at the
//   end of the source (the engine base's SizeWithinSource).
#include "FATFileSystem.h"

#include "PluginMessages.h"

namespace {

constexpr uint32_t kPreviewPiece = 2048; // sectors per read of RecoverForPreview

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
    const int result = SaveRun(outputPath, start, kPreviewPiece, SizeWithinSource(start, size));
    DeInitialize();
    return result;
}
