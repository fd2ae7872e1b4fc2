// One found file as the pages hold it: the display path and size, and value copies of what showing and
// saving the file need (the list's ticks are the list model's own). The rows are built during the core's
// callback from records that are valid only during that call, so a row never points into the core.
#pragma once

#include "CoreTypes.h"
#include "GoodTime.h"

#include <QString>

#include <cstdint>
#include <string>

namespace ql {

struct FoundFileRow {
    std::string displayPath; // bytes as the volume gave them
    uint32_t size = 0;       // bytes

    std::string name;   // the record's name
    std::string folder; // folder path (normal and quick scans)
    uint64_t firstCluster = 0;
    uint32_t sectorCount = 0;
    uint64_t startSector = 0; // 512-byte sector of a carved file
    bool hasDates = false;    // normal scans only
    CGoodTime created;
    CGoodTime modified;

    // The display path as text for the screen (invalid UTF-8 shows replacement characters; the bytes
    // themselves stay as they are).
    QString displayText() const {
        return QString::fromUtf8(displayPath.data(), qsizetype(displayPath.size()));
    }

    // Rows of the three batch kinds; `prefix` is the selected volume path (or a disk's model).
    static FoundFileRow fromNormal(const _FindFileStructs& record, const std::string& prefix);
    static FoundFileRow fromQuick(const _FindFileStructsQuick& record, const std::string& prefix);
    static FoundFileRow fromScanned(const _FindScannedFileStruct& record, const std::string& prefix);
};

// The bytes of a record's string.
std::string bytesOf(const CStringA& text);

} // namespace ql
