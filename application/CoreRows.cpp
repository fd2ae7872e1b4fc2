// Rows from the core's lists.
#include "CoreRows.h"

#include "WholeDisk.h"

#include <cstdlib>

namespace ql {

namespace {

// Building a std::string from a null pointer is undefined, so a null text becomes an empty one.
// The copy is what lets a row outlive the core's record.
std::string textOf(const char* chars) {
    return chars ? std::string(chars) : std::string();
}

// For display only: fromUtf8 replaces invalid sequences, so a path that has to be opened must come
// from the row's bytes.
QString shown(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

template <typename Record, typename Row, typename Copy>
std::optional<std::vector<Row>> rowsFrom(ListResult* list, Copy copy) {
    if (!list) return std::nullopt;
    // A negative count still comes with a block that has to be freed, though it carries no rows.
    if (list->m_nCount < 0) {
        releaseList(list);
        return std::nullopt;
    }
    std::vector<Row> rows;
    // A block without an array gives an empty vector, not nullopt, so the caller can tell "no
    // volumes" from "no answer".
    if (list->m_ppRecords)
        for (int32_t i = 0; i < list->m_nCount; ++i)
            if (const auto* record = static_cast<const Record*>(list->m_ppRecords[i]))
                rows.push_back(copy(*record));
    // Released only after the loop, which reads the array that is freed here.
    releaseList(list);
    return rows;
}

} // namespace

QString VolumeRow::element(int index) const {
    switch (index) {
    case 0:
        return QStringLiteral("Ready");
    case 1:
        return shown(mountPath);
    case 2:
        return shown(fileSystem);
    case 3:
        return QStringLiteral("-");
    case 4:
        return QString::number(sectorsPerCluster);
    case 5:
        return QString::number(bytesPerSector);
    case 6:
        return QString::number(freeBlocks);
    case 7:
        return QString::number(freeBytes);
    case 8:
        return QString::number(totalBytes);
    default:
        return {};
    }
}

QString VolumeRow::title() const {
    std::string path = mountPath;
    // Stops at one character, so "/" survives. "/media/anna/CARD/" loses its last slash and gives
    // "CARD".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/" nothing follows the slash, so the path itself is shown.
    return shown(name.empty() ? path : name);
}

bool VolumeRow::isFat() const {
    return fileSystem == "FAT12" || fileSystem == "FAT16" || fileSystem == "FAT32";
}

bool VolumeRow::isHfs() const {
    return fileSystem == "HFS" || fileSystem == "HFS+";
}

QString DiskRow::element(int index) const {
    switch (index) {
    case 0:
        return QStringLiteral("Ready");
    case 1:
        return shown(bsdName);
    case 2:
        return shown(scheme);
    case 3:
        return QStringLiteral("-");
    case 4:
        return QString::number(blocks);
    case 5:
        return shown(model);
    default:
        return {};
    }
}

QString DiskRow::title() const {
    // Without a kernel name the BSD name stands in, so the title still tells which disk is meant.
    const QString where = node.empty() ? shown(bsdName) : QStringLiteral("/dev/") + shown(node);
    if (model.empty()) return where;
    return shown(model) + QStringLiteral(" (") + where + QLatin1Char(')');
}

void releaseList(ListResult* list) {
    if (!list) return;
    // The array goes first because its pointer is read from the block. A null array needs no test:
    // free ignores it.
    std::free(list->m_ppRecords);
    std::free(list);
}

std::optional<std::vector<VolumeRow>> volumeRowsFrom(ListResult* list) {
    return rowsFrom<_driveInfo, VolumeRow>(list, [](const _driveInfo& record) {
        VolumeRow row;
        row.mountPath = textOf(record.m_pszMountPath);
        row.fileSystem = textOf(record.m_pszFileSystem);
        row.sectorsPerCluster = record.m_dwSectorsPerCluster;
        row.bytesPerSector = record.m_dwBytesPerSector;
        row.freeBlocks = record.m_dwFreeBlocks;
        row.freeBytes = record.m_ullFreeBytes;
        row.totalBytes = record.m_ullTotalBytes;
        row.removable = record.m_dwRemovable != 0;
        row.devicePath = textOf(record.m_pszDevicePath);
        return row;
    });
}

std::optional<std::vector<DiskRow>> diskRowsFrom(ListResult* list) {
    return rowsFrom<PysicalDrive, DiskRow>(list, [](const PysicalDrive& record) {
        DiskRow row;
        row.bsdName = textOf(record.m_pszName);
        row.scheme = textOf(record.m_pszScheme);
        row.blocks = record.m_dwBlocks;
        row.model = textOf(record.m_pszModel);
        // The parser takes a device path, so the BSD name is given its folder first. If it does
        // not parse, node stays empty and title() uses the BSD name.
        const std::string device = "/dev/" + row.bsdName;
        if (std::optional<uint64_t> number = platform::ParseWholeDiskPath(device.c_str()))
            row.node = platform::WholeDiskKernelName(*number);
        return row;
    });
}

} // namespace ql
