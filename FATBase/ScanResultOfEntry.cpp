// The record a directory walk keeps for the entry it is looking at.
#include "FATFileSystem.h"

#include <cstring>

// Reads the entry and long name the walk holds at this moment, so it has to run before
// ClearLongName, as in RecordLostFile.
_ScanResult CFATFileSystem::ScanResultOfCurrentEntry(const CStringA& folderPath, wchar_t* widePath,
                                                     const CStringA& marker, uint64_t sector,
                                                     uint32_t offset) const {
    const fat::DirEntry& entry = m_CurrentEntry;
    _ScanResult record;
    record.m_strFolderPath = folderPath;
    record.m_pwszFolderPath = widePath;
    record.m_strDeletionMarker = marker;
    record.m_EntrySector = MakeULarge(sector);
    record.m_dwEntryOffset = offset;
    record.m_wFirstClusterHigh = entry.clusterHigh;
    record.m_wFirstClusterLow = entry.clusterLow;
    record.m_byAttribute = entry.attribute;
    record.m_wCreationTime = entry.createTime;
    record.m_wWriteTime = entry.writeTime;
    record.m_wWriteDate = entry.writeDate;
    record.m_wCreationDate = entry.createDate;
    // The name is 8 plus 3 bytes without dot or terminator, README.TXT being "README  TXT", so
    // index 11 needs its own zero.
    std::memcpy(record.m_szShortName, entry.name, 11);
    record.m_szShortName[11] = '\0';
    record.m_dwSize = entry.size;
    // Left empty without a long name, which BuildFoundArray takes as the sign to use the 8.3 name.
    if (HasLongName()) record.m_strLongName = fat::LongNameText(m_strLongName);
    return record;
}
