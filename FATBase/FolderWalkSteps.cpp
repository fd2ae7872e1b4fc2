// What both directory walks do per sector and per entry: read the folder's sector, keep the entry's record.
#include "FATFileSystem.h"

#include "PluginMessages.h"

#include <algorithm>
#include <cstring>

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
    std::memcpy(record.m_szShortName, entry.name, 11);
    record.m_szShortName[11] = '\0';
    record.m_dwSize = entry.size;
    if (HasLongName()) record.m_strLongName = fat::LongNameText(m_strLongName);
    return record;
}

int CFATFileSystem::ReadFolderSector(uint64_t sector, std::vector<uint8_t>& own) {
    const int read = m_Sector.ReadSector(MakeULarge(sector));
    if (read != 0) return rc::IsDeviceGone(read) ? read : rc::kReadFailed;
    const size_t have = std::min<size_t>(own.size(), m_Sector.m_dwBufferSize);
    std::memcpy(own.data(), m_Sector.m_pBuffer, have);
    std::fill(own.begin() + have, own.end(), 0);
    return rc::kOk;
}
