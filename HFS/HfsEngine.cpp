// CHfsFileSystem: construction, the three starts, the saver of carved files and the answers of an engine
// without FAT or directory tree.
//
// Implementation notes:
// - The starts only open a source, as the scan reads the header itself: no header read, no message, and
//   the pause word untouched.
// - Sizes in 512-byte sectors are rounded up in 64 bits, so no size near 2^32 wraps.
#include "HfsFileSystem.h"

#include "PluginMessages.h"

namespace {

constexpr char kFatTypeText[] = "0 "; // the FAT type word of an engine without FAT, as "%d "
constexpr short kNotChecked = 101;

} // namespace

CHfsFileSystem::CHfsFileSystem() = default;
CHfsFileSystem::~CHfsFileSystem() = default;

void CHfsFileSystem::UseSectorsOf512() {
    m_wBytesPerSector = hfs::kSectorBytes;
    m_Sector.UpdateSectorSize(hfs::kSectorBytes);
}

int CHfsFileSystem::Initialize(char* devicePath, FileFoundCallback callback) {
    m_wMode = kModeDevice;
    m_pszDevicePath = devicePath ? InternDevicePath(devicePath) : nullptr;
    m_strSourceName = "";
    m_pFileFoundCallback = callback;
    CSector fresh(m_pszDevicePath);
    return AdoptSource(fresh);
}

int CHfsFileSystem::Initialize(CStringA imagePath, FileFoundCallback callback) {
    m_wMode = kModeImage;
    m_pszDevicePath = nullptr;
    m_strSourceName = imagePath;
    m_pFileFoundCallback = callback;
    CSector fresh(imagePath);
    return AdoptSource(fresh);
}

int CHfsFileSystem::Initialize(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback) {
    m_wMode = kModePhysicalDrive;
    m_pszDevicePath = nullptr;
    m_strSourceName = "";
    m_pAdvScanFileCallback = callback;
    CSector fresh(drive, startSector);
    return AdoptSource(fresh);
}

int CHfsFileSystem::RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER unused1, uint32_t unused2,
                                            _ULARGE_INTEGER startSector, uint32_t unused3, uint32_t size) {
    UseSectorsOf512();
    return CPluginEngine::RecoverFromKnownCluster(outputPath, unused1, unused2, startSector, unused3, size);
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
    m_wBytesPerSector = hfs::kSectorBytes;
    count = uint32_t((uint64_t(size) + hfs::kSectorBytes - 1) / hfs::kSectorBytes);
    CStringA text(kFatTypeText);
    text += chain.GetString();
    chain = text;
    return 0;
}
