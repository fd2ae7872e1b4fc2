// CFATFileSystem: construction, the four starts, the boot-sector read, and the base bodies of the virtual
// operations.
//
// Implementation notes:
// - Every start opens its source read-only; the image start creates nothing, and a missing image answers 4.
// - While a scan runs every start answers 101 and changes nothing: the scan works on the engine's one
//   source, mode and callbacks. Only the device start clears the pause word (before its scan begins).
// - Every start that reads a boot sector first sets the sector size back to 512, as a freshly loaded
//   bundle has it: the previous volume may have had 4096-byte sectors.
// - A boot sector refused for its bytes per sector leaves buffer and sector size at 512; any other
//   refusal resizes them to the (valid) bytes per sector, as an acceptance does.
// - A refusal keeps the previous geometry but drops the usable cluster count to 0, so no walk started
//   afterwards can follow clusters of a volume that is no longer there.
#include "FATFileSystem.h"

#include "PluginMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

CFATFileSystem::CFATFileSystem() = default;
CFATFileSystem::~CFATFileSystem() = default;

int CFATFileSystem::GetFATChain(_ULARGE_INTEGER, CStringA&) {
    return 0;
}
int CFATFileSystem::GetIthFATEntry(_ULARGE_INTEGER, uint32_t&) {
    return 0;
}
uint64_t CFATFileSystem::GetFirstSectorOfTheCluster(_ULARGE_INTEGER) {
    return 0;
}
void CFATFileSystem::DSComputation() {}
int CFATFileSystem::ParseBootSector() {
    return 0;
}

int CFATFileSystem::Initialize(char* devicePath, FileFoundCallback callback) {
    if (ScanRunning()) return rc::kCannotSave;
    SetPauseContinueStop(kRun);
    if (int rc = OpenDeviceStart(devicePath, callback)) return rc;
    SendFileFoundMessage(msg::kProgress, msg::kPhaseReadBootSector, "", 0);
    return ReadBootSector();
}

int CFATFileSystem::Initialize(CStringA imagePath, FileFoundCallback callback) {
    if (ScanRunning()) return rc::kCannotSave;
    const int rc = OpenImageStart(imagePath, callback);
    // A missing image is no volume of this file system; its ENOENT (2) would read as a device gone.
    if (rc == ENOENT) return rc::kNotThisFileSystem;
    if (rc != 0) return rc;
    return ReadBootSector();
}

int CFATFileSystem::Initialize(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback) {
    if (ScanRunning()) return rc::kCannotSave;
    if (int rc = OpenDriveStart(drive, startSector, callback)) return rc;
    return ReadBootSector();
}

int CFATFileSystem::InitializePhy(char* devicePath, int usePath, int drive, FileFoundCallback callback) {
    if (ScanRunning()) return rc::kCannotSave;
    m_strSourceName = "";
    m_pFileFoundCallback = callback;
    if (usePath != 0 && devicePath && std::strcmp(devicePath, "*") != 0) {
        CSector fresh(InternDevicePath(devicePath));
        return AdoptSource(fresh);
    }
    CSector fresh(drive, MakeULarge(1));
    return AdoptSource(fresh);
}

int CFATFileSystem::ReadBootSector() {
    m_Sector.UpdateSectorSize(512);
    if (m_Sector.ReadSector(MakeULarge(0)) != 0) return rc::kReadFailed;
    if (ParseBootSector() != 0) return rc::kNotThisFileSystem;
    DSComputation();
    return rc::kOk;
}

int CFATFileSystem::ParseBootSectorAs(fat::FatKind kind) {
    const uint32_t have = m_Sector.m_dwBufferSize;
    const uint8_t* sector = m_Sector.m_pBuffer;
    std::memcpy(m_BootSector, sector, have < 90 ? have : 90);

    const fat::BpbCheck check = fat::CheckBootSector({sector, have});
    const fat::Bpb& b = check.bpb;
    m_dwEndSector = b.totalSectors16 != 0 ? b.totalSectors16 : b.totalSectors32;
    m_dwClusterCount = 0;
    const bool accepted = check.Accepted() && b.kind == kind;
    if (accepted) {
        m_wBytesPerSector = b.bytesPerSector;
        m_dwClusterCount = uint32_t(b.clusterCount);
        m_Bpb = b;
        m_dwUsableClusters = fat::UsableClusterCount(b, kind, SourceBytes());
    } else {
        m_dwUsableClusters = 0;
    }
    const bool sizeUsable =
        check.reason != fat::BpbReason::kTooShort && check.reason != fat::BpbReason::kBytesPerSector;
    m_Sector.UpdateSectorSize(sizeUsable ? b.bytesPerSector : 512);
    return accepted ? rc::kOk : rc::kNotThisFileSystem;
}

uint64_t CFATFileSystem::LastClusterOfTheVolume() const {
    const fat::Bpb& b = m_Bpb;
    uint64_t count = std::min<uint64_t>(b.clusterCount, fat::FatEntryCapacity(b, b.kind));
    if (const uint64_t bytes = SourceBytes();
        bytes != 0 && b.bytesPerSector != 0 && b.sectorsPerCluster != 0) {
        const uint64_t sectors = bytes / b.bytesPerSector + (bytes % b.bytesPerSector != 0);
        const uint64_t data = sectors > b.overhead ? sectors - b.overhead : 0;
        count = std::min<uint64_t>(count, data / b.sectorsPerCluster + (data % b.sectorsPerCluster != 0));
    }
    return std::max<uint64_t>(count, m_dwUsableClusters) + 1;
}

CFATFileSystem::Link CFATFileSystem::Classify(uint32_t entry) const {
    const FatEntryRules rules = EntryRules();
    entry &= rules.mask;
    if (entry == 0) return Link::kFree;
    if (entry == rules.bad) return Link::kBad;
    if (entry >= rules.endOfChain) return Link::kEnd;
    return Link::kNext;
}
