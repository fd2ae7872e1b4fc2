// The normal-scan benchmark's volume: a FAT32 image of 20,000 files in 500 folders, written byte by byte in
// memory (no tools), with deleted files, deleted leaf folders and one deleted folder tree.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// What the image holds, for comparing the counts the scanners report.
struct ScanImageFacts {
    uint32_t folders = 0;
    uint32_t files = 0;
    uint32_t deletedFolders = 0; // entries marked 0xE5 (each one's contents deleted first)
    uint32_t deletedFiles = 0;   // all deleted files, in live and in deleted folders
    uint32_t filesInDeletedFolders = 0;
    // Deleted files a walk reaches when it reads only the first cluster of each deleted folder (the
    // folder's chain is freed, so nothing tells where its next cluster was).
    uint32_t deletedFilesReachable = 0;
    uint64_t imageBytes = 0;
    uint32_t bytesPerCluster = 0;
};

// Writes the image (sparse) to `path`; throws std::exception on failure.
ScanImageFacts WriteScanImage(const std::string& path);

} // namespace bench
