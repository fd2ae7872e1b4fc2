// The volume and disk rows the pages show, copied field by field from the core's lists. A list block
// becomes the caller's and is released here; its records stay the core's (the next refresh frees them),
// so nothing of them is kept.
#pragma once

#include "CoreTypes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ql {

// One mounted volume (the nine elements of a volume row, plus what the tools page needs).
struct VolumeRow {
    std::string mountPath;
    std::string fileSystem; // "FAT12", "FAT16", "FAT32", "HFS" ...
    uint32_t sectorsPerCluster = 0;
    uint32_t bytesPerSector = 0;
    uint32_t freeBlocks = 0;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    bool removable = false;
    std::string devicePath; // the raw device node ("/dev/sdb1")

    static constexpr int kElements = 9;
    // Element i of the row as shown: "Ready", mount path, file system, "-", sectors per cluster, bytes per
    // sector, free blocks, free bytes, total bytes; "" past the end.
    QString element(int index) const;
    // The name a person knows the volume by: the last component of its mount path ("/" for "/").
    QString title() const;
    // FAT12, FAT16 or FAT32: the file systems every scan handles.
    bool isFat() const;
    bool isHfs() const; // HFS or HFS+: the deep scan only
};

// One whole disk (the six elements of a disk row, plus its Linux node).
struct DiskRow {
    std::string bsdName; // "disk" and its number
    std::string scheme;  // partition-scheme text
    uint32_t blocks = 0; // 512-byte blocks
    std::string model;   // "" when the core knows none
    std::string node;    // the kernel name ("sdb", "mmcblk0"), "" when the number names no disk

    static constexpr int kElements = 6;
    // "Ready", BSD name, scheme, "-", blocks, model; "" past the end.
    QString element(int index) const;
    // What a person recognises: the model and the node ("Card Reader (/dev/sdb)").
    QString title() const;
};

// The rows of a list block, which is released. Nothing for a null block or a refresh still running
// (count -1); null records are skipped.
std::optional<std::vector<VolumeRow>> volumeRowsFrom(ListResult* list);
std::optional<std::vector<DiskRow>> diskRowsFrom(ListResult* list);

// Frees a list block and its array as the core's header says; the records are not touched.
void releaseList(ListResult* list);

} // namespace ql
