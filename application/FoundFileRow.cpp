// Found-file rows from the core's records.
#include "FoundFileRow.h"

namespace ql {

// Turns the core's three record kinds into self-contained rows, copying their strings byte for
// byte without any conversion. Normal and quick records share directoryRow(), and normal ones then
// add their dates; a scanned record has no folder and is located by a start sector instead.
std::string bytesOf(const CStringA& text) {
    const char* chars = text.GetString();
    const int length = text.GetLength();
    if (!chars || length <= 0) return {};
    return std::string(chars, static_cast<size_t>(length));
}

namespace {

// A row of a directory scan: volume path, folder and name joined as they stand.
template <typename Record>
FoundFileRow directoryRow(const Record& record, const CStringA& folder, const std::string& prefix) {
    FoundFileRow row;
    row.name = bytesOf(record.m_strName);
    row.folder = bytesOf(folder);
    // No separator is added: "/Volumes/CARD", "/DCIM/" and "A.JPG" give
    // "/Volumes/CARD/DCIM/A.JPG".
    row.displayPath = prefix + row.folder + row.name;
    row.size = record.m_dwSize;
    row.firstCluster = record.m_ullFirstCluster;
    row.sectorCount = record.m_dwSectorCount;
    return row;
}

} // namespace

FoundFileRow FoundFileRow::fromNormal(const _FindFileStructs& record, const std::string& prefix) {
    FoundFileRow row = directoryRow(record, record.m_strFolderPath, prefix);
    row.hasDates = true;
    row.created = record.m_Created;
    row.modified = record.m_Modified;
    return row;
}

FoundFileRow FoundFileRow::fromQuick(const _FindFileStructsQuick& record, const std::string& prefix) {
    return directoryRow(record, record.m_strFolder, prefix);
}

FoundFileRow FoundFileRow::fromScanned(const _FindScannedFileStruct& record, const std::string& prefix) {
    FoundFileRow row;
    row.name = bytesOf(record.m_strName);
    row.displayPath = prefix + "/" + row.name;
    row.size = record.m_dwSize;
    // Widened before the shift, as shifting 32 bits by 32 is undefined; high 1 and low 2 give
    // 4294967298.
    row.startSector = (uint64_t(record.m_dwStartSectorHigh) << 32) | record.m_dwStartSectorLow;
    return row;
}

} // namespace ql
