// The scans' reports: file counts, root step reports, the per-entry reports of the physical-drive mode, the
// conversion of the scan results into the array of found files, and the hand-overs of the results.
#include "FATFileSystem.h"

#include "PluginMessages.h"

#include <string>

namespace {

// Copies at most 255 wide characters and a terminator into a record's 256-wide field.
void CopyWide(wchar_t (&field)[256], const std::wstring& text) {
    const size_t n = text.size() < 255 ? text.size() : 255;
    text.copy(field, n);
    // std::wstring::copy writes no terminator, so this line ends the string. With n capped at 255
    // it stays inside the field: a text of 300 characters keeps its first 255 and gets the zero at
    // index 255.
    field[n] = L'\0';
}

// Only the tail is cut: the same character further inside stays, and a text made of nothing else
// comes back empty.
std::wstring TrimWide(std::wstring text, wchar_t what) {
    while (!text.empty() && text.back() == what)
        text.pop_back();
    return text;
}

} // namespace

// The meaning of `value` depends on the branch taken: a file count, a step, or the entry's offset.
// The entry branch reads m_CurrentEntry and the collected long name, so a walk has to call this
// before it clears or replaces them.
void CFATFileSystem::RaiseFileFoundMessage(CStringA firstText, wchar_t* widePath, CStringA thirdText,
                                           _ULARGE_INTEGER sector, uint32_t value) {
    if (firstText == msg::kNoOfFiles) {
        SendFileFoundMessage(msg::kNoOfFiles, "", "", value);
        return;
    }
    const bool stepReport = firstText == msg::kStepUp && thirdText == msg::kStepUp && sector.QuadPart == 0;
    if (stepReport && m_wMode != kModePhysicalDrive) {
        SendStepUp(value);
        return;
    }
    // Counts and ordinary step reports go out through other senders, which is why they are dealt
    // with before this test.
    if (!m_pAdvScanFileCallback) return;

    _tagFindAdvScanFileStruct report;
    _FindFileStruct& file = report.m_File;
    file.m_dwStatus = 101;
    // In physical-drive mode a step travels in the same record as a file: the step text fills all
    // five name fields and the step itself sits in the entry offset.
    if (stepReport) {
        const CStringA name(msg::kStepUp);
        file.m_strName = name;
        file.m_strDeletionMarker = name;
        file.m_strFolderPath = name;
        file.m_strLongName = name;
        file.m_strSourceName = name;
        file.m_dwEntryOffset = value;
        m_pAdvScanFileCallback(report, 0);
        return;
    }

    const fat::DirEntry& entry = m_CurrentEntry;
    // The byte keeps only the low 8 bits of the drive number, the word below 16: drive 2 reads 2
    // in both, drive 257 reads 1 here and 257 there.
    report.m_byDriveNumber = static_cast<uint8_t>(m_Sector.m_Dio.m_nDrive);
    report.m_wDriveNumber = static_cast<uint16_t>(m_Sector.m_Dio.m_nDrive);
    report.m_StartSector = m_Sector.m_Dio.m_StartSector;
    file.m_strName = CurrentDisplayName();
    file.m_strDeletionMarker = thirdText;
    file.m_strFolderPath = firstText;
    file.m_byDirectory = entry.IsFolder() ? 1 : 0;
    GetCTimeForDirEntry(entry.createTime, entry.createDate, file.m_Created);
    GetCTimeForDirEntry(entry.writeTime, entry.writeDate, file.m_Modified);
    file.m_EntrySector = sector;
    file.m_dwEntryOffset = value;
    if (HasLongName()) file.m_strLongName = fat::LongNameText(m_strLongName);
    file.m_dwSize = entry.size;
    file.m_pszDevicePath = m_pszDevicePath;
    file.m_strSourceName = m_strSourceName;
    // Each kind of name has its own padding on disk, 0xFFFF after a long name and blanks after a
    // short one, so each is trimmed of its own.
    if (HasLongName()) {
        CopyWide(file.m_wszName, TrimWide(m_wszLongName, wchar_t(0xFFFF)));
    } else {
        CopyWide(file.m_wszName, TrimWide(fat::Widen(fat::ShortDisplayName(entry)), L' '));
    }
    // A wstring must not be built from a null pointer, so a missing wide path becomes an empty
    // one.
    CopyWide(file.m_wszFolderPath, widePath ? std::wstring(widePath) : std::wstring());
    m_pAdvScanFileCallback(report, 0);
}

// Element i belongs to scan result i. The array comes from new[] and passes to the caller; it
// doesn't carry its length, so ConvertVector sends the count beside it. No results still give a
// valid array of length 0.
_FindFileStructs* CFATFileSystem::BuildFoundArray() {
    const size_t count = m_ScanResults.size();
    const bool attributeClassFromEntry = GetWalkRules().attributeClassFromEntry;
    auto* found = new _FindFileStructs[count];
    for (size_t i = 0; i < count; ++i) {
        const _ScanResult& record = m_ScanResults[i];
        _FindFileStructs& out = found[i];
        // An empty long name means the entry had none; the name is then made from the record's 8.3
        // bytes.
        out.m_strName = record.m_strLongName.IsEmpty()
                            ? fat::RecordShortName(record.m_szShortName, record.m_byAttribute)
                            : record.m_strLongName;
        out.m_strDeletionMarker = record.m_strDeletionMarker;
        out.m_strFolderPath = record.m_strFolderPath;
        out.m_ullFirstCluster = WidenFirstCluster(record.m_wFirstClusterHigh, record.m_wFirstClusterLow);
        GetCTimeForDirEntry(record.m_wCreationTime, record.m_wCreationDate, out.m_Created);
        out.m_EntrySector = record.m_EntrySector;
        out.m_dwEntryOffset = record.m_dwEntryOffset;
        out.m_strLongName = record.m_strLongName;
        GetCTimeForDirEntry(record.m_wWriteTime, record.m_wWriteDate, out.m_Modified);
        out.m_dwSize = record.m_dwSize;
        out.m_pszDevicePath = m_pszDevicePath;
        out.m_strSourceName = m_strSourceName;
        out.m_dwSectorCount = SectorCountOf(record.m_dwSize, m_wBytesPerSector);
        if (attributeClassFromEntry) out.m_dwAttributeClass = AttributeClassOf(record.m_byAttribute);
    }
    return found;
}

// The callback is tested before the array is built, since an array without a receiver would never
// be freed.
int CFATFileSystem::ConvertVector() {
    if (!m_pFileFoundCallback) return rc::kOk; // nobody to hand it to
    const auto count = uint32_t(m_ScanResults.size());
    SendFileFoundMessage(msg::kFinishedScan, "", "", count, BuildFoundArray());
    return rc::kOk;
}

// The receiver gets the address of the engine's own result list, not a converted copy; the next
// RunQuickScan clears that list.
void CFATFileSystem::HandOverQuickResults(const char* resultName) {
    SendQuickScanMessage(resultName, "", "", m_wBytesPerSector, 0, &m_ScanResults);
}
