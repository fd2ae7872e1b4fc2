// Constructors and helpers of the scan records.
#include "ScanRecords.h"

#include <cstring>

// Gives the scan records their empty starting state and supplies the small conversions for sizes,
// cluster numbers and attributes. Every constructor sets its record's fields to zero or null,
// except for one attribute class that starts at 2. Copies are memberwise, and the defaulted
// destructors release nothing by hand.
_ScanResult::_ScanResult()
    : m_pwszFolderPath(nullptr), m_EntrySector{}, m_dwEntryOffset(0), m_wFirstClusterHigh(0),
      m_wFirstClusterLow(0), m_byAttribute(0), m_wCreationTime(0), m_wWriteTime(0), m_wWriteDate(0),
      m_wCreationDate(0), m_szShortName{}, m_dwSize(0) {}
_ScanResult::~_ScanResult() = default;
_ScanResult::_ScanResult(const _ScanResult& other) = default;
_ScanResult& _ScanResult::operator=(const _ScanResult& other) = default;

// The attribute class starts at 2, the value AttributeClassOf gives when neither special attribute
// matches. Both times start blank, because the FILETIME constructor leaves every field zero.
_FindFileStructs::_FindFileStructs()
    : m_ullFirstCluster(0), m_Created(FILETIME{0, 0}, 0), m_EntrySector{}, m_dwEntryOffset(0),
      m_Modified(FILETIME{0, 0}, 0), m_dwSize(0), m_dwStatus(0), m_pszDevicePath(nullptr),
      m_dwSectorCount(0), m_wszName{}, m_wszFolderPath{}, m_dwAttributeClass(2) {}
_FindFileStructs::~_FindFileStructs() = default;
_FindFileStructs::_FindFileStructs(const _FindFileStructs& other) = default;
_FindFileStructs& _FindFileStructs::operator=(const _FindFileStructs& other) = default;

_FindFileStruct::_FindFileStruct()
    : m_ullFirstCluster(0), m_byDirectory(0), m_Created(FILETIME{0, 0}, 0), m_EntrySector{},
      m_dwEntryOffset(0), m_Modified(FILETIME{0, 0}, 0), m_dwSize(0), m_dwStatus(0), m_pszDevicePath(nullptr),
      m_dwSectorCount(0), m_wszName{}, m_wszFolderPath{} {}
_FindFileStruct::~_FindFileStruct() = default;
_FindFileStruct::_FindFileStruct(const _FindFileStruct& other) = default;
_FindFileStruct& _FindFileStruct::operator=(const _FindFileStruct& other) = default;

_tagFindAdvScanFileStruct::_tagFindAdvScanFileStruct()
    : m_byDriveNumber(0), m_StartSector{}, m_SecondSector{}, m_wDriveNumber(0) {}
_tagFindAdvScanFileStruct::_tagFindAdvScanFileStruct(const _tagFindAdvScanFileStruct& other) = default;

_AdvanvedScan::_AdvanvedScan() : m_StartSector{}, m_dwSize(0) {}
_AdvanvedScan::_AdvanvedScan(const _AdvanvedScan& other) = default;

ThumbInformation::ThumbInformation() : m_dwFirstWord(0), m_dwSecondWord(0), m_dwResult(0) {}
ThumbInformation::~ThumbInformation() = default;

uint32_t SectorCountOf(uint64_t size, uint32_t bytesPerSector) {
    if (bytesPerSector == 0) return 0;
    // Rounds up, so a partly filled sector counts: 513 bytes at 512 per sector give 2, and 0 bytes
    // give 0. The next line caps the count at UINT32_MAX, as a plain cast would drop the high
    // bits.
    uint64_t count = (size + bytesPerSector - 1) / bytesPerSector;
    return count > UINT32_MAX ? UINT32_MAX : uint32_t(count);
}

uint64_t WidenFirstCluster(uint16_t high, uint16_t low) {
    // The joined value passes through a signed type, so bit 31 fills the upper half: 0xFFFF and
    // 0xFFF8 give 0xFFFFFFFFFFFFFFF8, while 1 and 2 give 0x10002.
    int32_t cluster = int32_t((uint32_t(high) << 16) | low);
    return uint64_t(int64_t(cluster));
}

uint32_t AttributeClassOf(uint8_t attribute) {
    // The whole byte must match, not single bits: 0x23 falls through to 2.
    if (attribute == 0x22) return 0;
    if (attribute == 0x21) return 1;
    return 2;
}
