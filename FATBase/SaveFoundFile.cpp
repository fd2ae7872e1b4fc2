// Saving a found file: RecoverForPreview (a file of a normal or quick scan, from its first cluster, on a
// device it opens itself), and the copy of a found file's clusters it shares with the raw preview.
//
// Implementation notes:
// - The file's data is taken from the clusters FileClusters names: a deleted file's first cluster and the
//   free clusters after it, clusters in use passed over; a live file's chain. A file written in one free
//   run is copied as that run, as before; a file in pieces around a kept file is no longer saved with the
//   kept file's bytes.
// - The save works on a volume of its own (SideVolume), so it may run while a scan runs and disturbs
//   nothing of it: neither the scan's source, cache and sector size nor its pause word.
// - A first cluster outside the volume gives 3 before any output file is created.
// - The size comes from a directory entry and may claim more than the volume or the medium holds: the copy
//   writes what they hold and answers 3, so the file never counts as saved.
#include "FileClusters.h"
#include "SideVolume.h"

#include "PluginMessages.h"

#include <algorithm>

namespace {

constexpr uint32_t kPreviewPiece = 2048; // sectors per read of RecoverForPreview

} // namespace

int CFATFileSystem::CopyFoundFile(uint32_t firstCluster, uint64_t size, int out, uint32_t piece,
                                  const saving::ReadRule& rule) {
    const uint32_t bps = m_wBytesPerSector;
    if (bps == 0 || !ValidCluster(firstCluster)) return rc::kReadFailed;
    FileClusters clusters(*this, firstCluster, size);
    uint64_t left = size;
    FileClusters::Run run;
    while (left > 0 && clusters.Next(run)) {
        const uint64_t bytes = std::min(left, uint64_t(run.clusters) * clusters.ClusterBytes());
        const uint64_t sector = GetFirstSectorOfTheCluster(MakeULarge(run.firstCluster));
        if (const int copied =
                saving::CopyRun(m_Sector.m_Dio.m_hDevice, {sector, bytes, bps, piece}, out, rule))
            return copied;
        left -= bytes;
    }
    return clusters.Whole() ? rc::kOk : rule.endedShort;
}

int CFATFileSystem::RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t /*unused1*/,
                                      char* devicePath, CStringA /*unused2*/, uint32_t size) {
    if (size == 0) return rc::kCannotSave;
    SideVolume volume(*this);
    if (const int started = volume.Start(devicePath))
        return rc::IsDeviceGone(started) ? started : rc::kCannotSave;
    CFATFileSystem& on = volume.Engine();
    if (!on.ValidCluster(firstCluster.QuadPart)) return rc::kReadFailed;
    saving::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;
    return on.CopyFoundFile(uint32_t(firstCluster.QuadPart), size, out.Descriptor(), kPreviewPiece,
                            on.SaverReadRule());
}
