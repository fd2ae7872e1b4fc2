// What both directory walks share: the loop over a folder's entries, the read of a folder sector, the
// record of an entry, and the steps of their folder handlers (the name shown, the folders passed over, the
// paths and marker of a subfolder).
//
// Implementation notes:
// - A subfolder's narrow and wide paths are made by one rule (fat::PathComponent): a name never adds or
// removes a
//   path level and never names the folder itself or its parent, so a crafted or blank name cannot make
//   "//", ".", ".." or a '/' inside a component.
#include "FolderCursor.h"

#include "PluginMessages.h"

#include <array>
#include <cstring>
#include <string>

namespace {

std::string TrimmedName(const fat::DirEntry& entry) {
    std::string name = fat::RawShortName(entry);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

} // namespace

bool CFATFileSystem::EnterFolder() {
    ClearLongName();
    const uint32_t bps = m_Bpb.bytesPerSector;
    if (bps == 0) return false;
    m_wBytesPerSector = uint16_t(bps);
    return true;
}

int CFATFileSystem::WalkFolder(FolderCursor& cursor, bool needsDotEntries, FolderVisitor& visitor) {
    for (;;) {
        if (WaitWhilePaused()) return rc::kOk;
        const int read = ReadFolderSector(cursor);
        if (rc::IsDeviceGone(read)) return read;
        if (read != rc::kOk) {
            // A bad sector loses only what it hides: its entries and the long name being gathered.
            if (!m_bReadsPassedOver) m_nFirstFolderReadCode = read;
            m_bReadsPassedOver = true;
            ClearLongName();
        } else {
            if (cursor.AtFolderStart() && needsDotEntries && !HasDotEntries(cursor.Bytes())) return rc::kOk;
            if (const int ended = WalkSectorEntries(cursor, visitor)) return ended < 0 ? rc::kOk : ended;
        }

        int chainResult = rc::kOk;
        if (!cursor.Next(chainResult)) {
            // An unreadable FAT sector ends only the folder whose chain it holds.
            if (chainResult != rc::kOk) m_bReadsPassedOver = true;
            return rc::kOk;
        }
    }
}

int CFATFileSystem::WalkSectorEntries(FolderCursor& cursor, FolderVisitor& visitor) {
    for (uint32_t offset = 0; offset + fat::kDirEntrySize <= cursor.SectorBytes();
         offset += fat::kDirEntrySize) {
        if (const int stop = visitor.BeforeEntry()) return stop;
        const uint8_t* entry = cursor.Bytes() + offset;
        if (entry[0] == fat::kEndOfDirectory) {
            ClearLongName();
            visitor.AtEnd();
            return kFolderEnded;
        }
        ParseDirectoryEntry(entry);
        if (m_CurrentEntry.IsLongNameSlot()) {
            ParseLongFileEntry(entry);
        } else if (m_CurrentEntry.IsFolder()) {
            if (const int walked = visitor.Folder(cursor.Sector(), offset)) return walked;
        } else {
            visitor.File(cursor.Sector(), offset);
        }
        visitor.AfterEntry();
    }
    return rc::kOk;
}

int CFATFileSystem::ReadFolderSector(FolderCursor& cursor) {
    const int read = cursor.Read();
    if (read != 0)
        return rc::IsDeviceGone(read) || GetWalkRules().answersFolderReadCode ? read : rc::kReadFailed;
    return rc::kOk;
}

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
    record.m_wFirstClusterHigh = GetWalkRules().clusterHighWord ? entry.clusterHigh : 0;
    record.m_wFirstClusterLow = entry.clusterLow;
    record.m_byAttribute = entry.attribute;
    record.m_wCreationTime = entry.createTime;
    record.m_wWriteTime = entry.writeTime;
    record.m_wWriteDate = entry.writeDate;
    record.m_wCreationDate = entry.createDate;
    const std::array<char, 11> name = fat::LowerCaseAppliedName(entry);
    std::memcpy(record.m_szShortName, name.data(), name.size());
    record.m_szShortName[11] = '\0';
    record.m_dwSize = entry.size;
    if (HasLongName()) record.m_strLongName = fat::LongNameText(m_strLongName);
    return record;
}

CStringA CFATFileSystem::FolderDisplayName() const {
    return HasLongName() ? fat::TrimBlanks(fat::LongNameText(m_strLongName))
                         : fat::ShortDisplayName(m_CurrentEntry);
}

bool CFATFileSystem::PassedOverFolder(const CStringA& display, const CStringA& marker) const {
    const bool recycled = GetWalkRules().passesOverRootRecycled && marker == "1" && HasLongName() &&
                          fat::LongNameText(m_strLongName) == "Recycled";
    return display == "." || display == ".." || recycled;
}

bool CFATFileSystem::OddSecondCharacter(const CStringA& display) const {
    return GetWalkRules().passesOverOddSecondCharacter && display.GetLength() >= 2 &&
           static_cast<uint8_t>(display.GetString()[1]) <= 0x1E;
}

CFATFileSystem::ChildPaths CFATFileSystem::ChildFolderPaths(const CStringA& folderPath,
                                                            const std::wstring& widePath,
                                                            const CStringA& display) const {
    ChildPaths child;
    child.narrow = folderPath;
    child.narrow += fat::PathComponent(display.GetString(), !HasLongName()).c_str();
    child.narrow += "/";
    child.wide =
        widePath + fat::Widen(fat::PathComponent(fat::RawShortName(m_CurrentEntry), true).c_str()) + L"/";
    return child;
}

CStringA CFATFileSystem::ChildMarker(const CStringA& marker, bool deleted) const {
    const bool inherited = !GetWalkRules().markerOfOwnDeletionOnly && EndsWithZero(marker);
    CStringA childMarker = marker;
    childMarker += (deleted || inherited) ? "0" : "1";
    return childMarker;
}

bool CFATFileSystem::EndsWithZero(const CStringA& marker) {
    const int n = marker.GetLength();
    return n > 0 && marker.GetString()[n - 1] == '0';
}

bool CFATFileSystem::HasDotEntries(const uint8_t* sector) {
    if (sector[0] == fat::kEndOfDirectory) return false;
    return TrimmedName(fat::ParseDirEntry(sector)) == "." &&
           TrimmedName(fat::ParseDirEntry(sector + fat::kDirEntrySize)) == "..";
}
