// Saving from a whole disk: PhysicalDriveRecover (a file found by the whole-disk signature scan, a run of
// fixed 512-byte sectors on the source InitialisePlugInPhy opened) and RecoverFilePhysical (a carved file
// described by its record, on the record's physical drive).
//
// Implementation notes:
// - The whole disk reaches InitialisePlugInPhy and the probe as "/dev/disk"+N; the platform layer
//   resolves that name, so nothing here knows a Linux node name.
// - Sizes, sector counts, tails and excesses are 64-bit; every write is checked and completed; outputs
//   are opened with O_NOFOLLOW | O_CLOEXEC and truncated.
// - The probe opens "<device path>/test.txt" read-only and creates nothing.
// - The 10-second wait at the end of RecoverFilePhysical goes through the sleep hook. On this platform
//   a physical drive given by number never opens, so RecoverFilePhysical answers 101.
#include "SaveWholeDisk.h"

#include "PluginMessages.h"
#include "SaveRun.h"
#include "SleepHook.h"

namespace {

constexpr uint32_t kDiskSectorBytes = 512; // whatever the disk reports
constexpr uint32_t kDiskPiece = 2048;      // sectors per read
constexpr unsigned kFinalWaitSeconds = 10;
constexpr char kProbeName[] = "/test.txt";

// Read codes after which PhysicalDriveRecover looks whether the disk is still there.
bool ProbedCode(int code) {
    return code == rc::kDeviceFailure || code == rc::kReadFailed || rc::IsDeviceGone(code);
}

} // namespace

int CFATFileSystem::PhysicalDriveRecover(char* devicePath, int /*flag*/, int /*drive*/,
                                         int /*bytesPerSector*/, CStringA outputPath,
                                         _ULARGE_INTEGER byteOffset, uint32_t /*unused1*/,
                                         _ULARGE_INTEGER baseSector, uint32_t /*unused2*/, uint32_t size) {
    m_wBytesPerSector = kDiskSectorBytes;
    m_Sector.UpdateSectorSize(kDiskSectorBytes);
    fat::OutputFile out;
    if (!out.Open(outputPath.GetString())) return rc::kCannotSave;
    const uint64_t start = baseSector.QuadPart + byteOffset.QuadPart / kDiskSectorBytes;
    return fat::CopyRun(m_Sector, start, kDiskSectorBytes, kDiskPiece, size, out, [devicePath](int code) {
        if (ProbedCode(code) && !fat::DevicePresent(devicePath, kProbeName)) return code;
        return rc::kReadFailed;
    });
}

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
    OutputFile out;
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
