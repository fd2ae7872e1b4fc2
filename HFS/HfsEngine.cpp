// CHfsFileSystem: construction, the three starts, the saver of carved files and the answers of an engine
// without FAT or directory tree.
//
// Implementation notes:
// - The starts only open a source, as the scan reads the header itself: no header read, no message, and
//   the pause word untouched. While a scan runs they answer 101 and touch nothing.
// - The source counts its positions in 512-byte sectors of its own from its open on, so a sector size given
//   to the bundle (g_wBytesPerSector) moves none of its reads. The engine's working size stays 512.
// - The cross-link check writes nothing of the engine: it may run beside a scan.
// - Sizes in 512-byte sectors are rounded up in 64 bits, so no size near 2^32 wraps.
#include "HfsFileSystem.h"

#include "PluginMessages.h"

namespace {

constexpr char kFatTypeText[] = "0 "; // the FAT type word of an engine without FAT, as "%d "
constexpr short kNotChecked = 101;

} // namespace

CHfsFileSystem::CHfsFileSystem() = default;
CHfsFileSystem::~CHfsFileSystem() = default;

int CHfsFileSystem::InHfsSectors(int opened) {
    if (opened == 0) m_Sector.UpdateSectorSize(hfs::kSectorBytes);
    return opened;
}

int CHfsFileSystem::Initialize(char* devicePath, FileFoundCallback callback) {
    if (ScanRunning()) return rc::kCannotSave;
    return InHfsSectors(OpenDeviceStart(devicePath, callback));
}

int CHfsFileSystem::Initialize(CStringA imagePath, FileFoundCallback callback) {
    if (ScanRunning()) return rc::kCannotSave;
    return InHfsSectors(OpenImageStart(imagePath, callback));
}

int CHfsFileSystem::Initialize(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback) {
    if (ScanRunning()) return rc::kCannotSave;
    return InHfsSectors(OpenDriveStart(drive, startSector, callback));
}

int CHfsFileSystem::RecoverFilePhysical(CStringA /*outputPath*/, _tagFindAdvScanFileStruct* /*record*/) {
    return rc::kCannotSave;
}

int CHfsFileSystem::GetClusterChain(char* /*devicePath*/, CStringA /*filePath*/, _ULARGE_INTEGER& entrySector,
                                    uint32_t& entryOffset, CStringA& chain) {
    entrySector = MakeULarge(0);
    entryOffset = 0;
    chain = "";
    return 0;
}

int CHfsFileSystem::CheckCrossLinks(_ULARGE_INTEGER /*firstCluster*/, CStringA /*unused*/, uint32_t size,
                                    short flag, short& status, CStringA& chain, uint32_t& count) {
    if (flag == 1) {
        status = kNotChecked;
        chain = kFatTypeText;
        return 0;
    }
    count = uint32_t((uint64_t(size) + hfs::kSectorBytes - 1) / hfs::kSectorBytes);
    CStringA text(kFatTypeText);
    text += chain.GetString();
    chain = text;
    return 0;
}
