// Saving a file carved from a physical drive: RecoverFilePhysical (a carved file described by its record, on
// the record's physical drive); the whole-disk saver PhysicalDriveRecover is the engine base's.
//
// Implementation notes:
// - Every write is checked and completed; outputs are opened with O_NOFOLLOW | O_CLOEXEC and truncated.
// - The 10-second wait at the end of RecoverFilePhysical goes through the sleep hook. On this platform
//   a physical drive given by number never opens, so RecoverFilePhysical answers 101.
#include "SaveWholeDisk.h"

#include "PluginMessages.h"
#include "SaveRun.h"
#include "SleepHook.h"

namespace {

constexpr unsigned kFinalWaitSeconds = 10;

} // namespace

int CFATFileSystem::RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct* record) {
    if (!record) return rc::kCannotSave;
    if (Initialize(record->m_byDriveNumber, record->m_StartSector, nullptr) != rc::kOk) {
        DeInitialize();
        return rc::kCannotSave;
    }
    return fat::CopyRecordSectors(*this, outputPath, *record);
}

namespace fat {

int CopyRecordSectors(CFATFileSystem& engine, const CStringA& outputPath,
                      const _tagFindAdvScanFileStruct& record) {
    struct CloseOnExit {
        CFATFileSystem& engine;
        ~CloseOnExit() { engine.DeInitialize(); }
    } closer{engine};

    const uint64_t cluster = record.m_File.m_ullFirstCluster;
    const uint32_t bps = engine.m_wBytesPerSector;
    if (!engine.ValidCluster(cluster) || bps == 0) return rc::kReadFailed;
    const uint64_t first = engine.GetFirstSectorOfTheCluster(MakeULarge(cluster));
    saving::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;

    CSector& sector = engine.m_Sector;
    if (sector.m_dwBufferSize != bps) sector.UpdateBufferSize(bps);
    const uint64_t size = record.m_File.m_dwSize;
    uint64_t written = 0;
    for (uint64_t i = 0; i < record.m_File.m_dwSectorCount; ++i) {
        if (const int read = sector.ReadSector(MakeULarge(first + i))) return read;
        const bool whole = written + bps <= size;
        const uint64_t length = whole ? bps : size - written;
        if (out.Write(sector.m_pBuffer, length) != rc::kOk) return rc::kFileWriteFailed;
        written += length;
        if (!whole) break;
    }
    platform::SleepSeconds(kFinalWaitSeconds);
    return rc::kOk;
}

} // namespace fat
