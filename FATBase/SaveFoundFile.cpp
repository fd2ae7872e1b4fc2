// Saving a found file: RecoverForPreview (a file of a normal or quick scan, from its first cluster, on a
// device it opens itself). It copies the run of consecutive sectors that holds `size` bytes with the engine
// base's saver; no FAT chain is followed.
//
// Implementation notes:
// - The save works on a volume of its own (SideVolume), so it may run while a scan runs and disturbs
//   nothing of it: neither the scan's source, cache and sector size nor its pause word.
// - A first cluster outside the volume gives 3 before any output file is created.
// - The size comes from a directory entry and may claim more than the medium holds: the copy ends at the
//   end of the source.
#include "SideVolume.h"

#include "PluginMessages.h"

namespace {

constexpr uint32_t kPreviewPiece = 2048; // sectors per read of RecoverForPreview

} // namespace

int CFATFileSystem::RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t /*unused1*/,
                                      char* devicePath, CStringA /*unused2*/, uint32_t size) {
    if (size == 0) return rc::kCannotSave;
    SideVolume volume(*this);
    if (const int started = volume.Start(devicePath))
        return rc::IsDeviceGone(started) ? started : rc::kCannotSave;
    CFATFileSystem& on = volume.Engine();
    if (!on.ValidCluster(firstCluster.QuadPart)) return rc::kReadFailed;
    return on.SaveRun(outputPath, on.GetFirstSectorOfTheCluster(firstCluster), kPreviewPiece, size);
}
