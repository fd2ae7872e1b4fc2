// Records the core keeps for itself: the scan-filter settings, the settings-file records, the partition
// table entries and the text of the last "CHECK_FILE" message. None of them crosses a bundle boundary.
#pragma once

#include "CString.h"
#include "GoodTime.h"

#include <cstdint>
#include <vector>

// One extension entry of the scan filter.
struct _tagExtensionDATData {
    CStringA m_strExtension;
};

// The found-file filter of the normal scan. Nothing on this platform changes it, so it keeps the defaults
// its constructor sets.
class CScanPreserveSettings {
public:
    CScanPreserveSettings() = default;
    virtual ~CScanPreserveSettings() = default;

    std::vector<char> m_Characters;
    std::vector<CStringA> m_Texts;
    std::vector<_tagExtensionDATData> m_Extensions;
    std::vector<CStringA> m_NamePatterns;
    uint32_t m_dwFilterMode = 0;
    uint8_t m_bySwitches[3] = {};
    uint32_t m_dwSwitch = 0;
    uint32_t m_dwSelectors[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    CGoodTime m_Bounds[4];
    uint32_t m_dwMoreSelectors[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t m_dwLast = 0;
    std::vector<CStringA> m_NameEndings;
};

// One 120-byte record of the settings data file; a record whose first word is 0 is ignored.
struct _tagDATData {
    uint32_t m_dwFirstWord = 0;
    uint8_t m_byRest[116] = {};
};

static_assert(sizeof(_tagDATData) == 120, "a settings record is 120 bytes of the file");

// One entry of the partition table.
struct _PartitionStructs {
    CStringA m_strName;
    uint32_t m_dwFirstSector = 0;
    uint32_t m_dwSectorCount = 0;
};

// One directory entry of an NTFS scan. No plug-in serves NTFS here, so none is ever filled.
struct _ScanResultNTFS {
    CStringA m_strName;
    uint32_t m_dwFirstWord = 0;
    CStringA m_strFolder;
    CStringA m_strLongName;
    uint32_t m_dwWords[18] = {};
    CStringA m_strFourthText;
    uint32_t m_dwMoreWords[13] = {};
    CStringA m_strFifthText;
};

// The text of the last "CHECK_FILE" message.
struct _CheckFileStructs {
    CStringA m_strText;
};
