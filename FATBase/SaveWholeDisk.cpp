// Saving a file carved from a physical drive: RecoverFilePhysical (a carved file described by its record, on
// the record's physical drive); the whole-disk saver PhysicalDriveRecover is the engine base's.
//
// Implementation notes:
// - The copy is the one bounded copy of every saver (saving::CopyRun): one sector a read, ending at the end
//   of the source; every write is checked and completed; the output is opened with O_NOFOLLOW | O_CLOEXEC
//   and truncated.
// - The 10-second wait at the end of RecoverFilePhysical goes through the sleep hook. On this platform
//   a physical drive given by number never opens, so RecoverFilePhysical answers 101.
// - While a scan runs RecoverFilePhysical answers 101: it starts the engine's one source.
#include "SaveWholeDisk.h"

#include "PluginMessages.h"
#include "SaveRun.h"
#include "SleepHook.h"

#include <algorithm>

namespace {

constexpr unsigned kFinalWaitSeconds = 10;

} // namespace

int CFATFileSystem::RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct* record) {
    if (!record || ScanRunning()) return rc::kCannotSave;
    const SourceCloser closer(*this);
    if (Initialize(record->m_byDriveNumber, record->m_StartSector, nullptr) != rc::kOk)
        return rc::kCannotSave;
    return fat::CopyRecordSectors(*this, outputPath, *record);
}

namespace fat {

int CopyRecordSectors(CFATFileSystem& engine, const CStringA& outputPath,
                      const _tagFindAdvScanFileStruct& record) {
    const CPluginEngine::SourceCloser closer(engine);
    const uint64_t cluster = record.m_File.m_ullFirstCluster;
    const uint32_t bps = engine.m_wBytesPerSector;
    if (!engine.ValidCluster(cluster) || bps == 0) return rc::kReadFailed;
    const uint64_t first = engine.GetFirstSectorOfTheCluster(MakeULarge(cluster));
    saving::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;

    // The record's sector count, the last sector cut to its size.
    const uint64_t bytes =
        std::min<uint64_t>(record.m_File.m_dwSize, uint64_t(record.m_File.m_dwSectorCount) * bps);
    saving::ReadRule rule;
    rule.onFailure = [](int code) { return code; };
    if (const int copied =
            saving::CopyRun(engine.m_Sector.m_Dio.m_hDevice, {first, bytes, bps, 1}, out.Descriptor(), rule))
        return copied;
    platform::SleepSeconds(kFinalWaitSeconds);
    return rc::kOk;
}

} // namespace fat
