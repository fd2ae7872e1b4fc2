// The benchmarks' volume: a FAT32, FAT16 or FAT12 image of many files in two levels of folders, written byte
// by byte in memory (no tools), with deleted files, deleted leaf folders and one deleted folder tree, or
// every file deleted.
#pragma once

#include "FatType.h"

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

// How many folders and files, of which size, and what is deleted. The defaults are the normal-scan
// benchmark's 20,000 files in 500 folders.
struct ScanImageShape {
    testsupport::FatType type = testsupport::FatType::Fat32; // FAT16: the fixed root holds the top folders
    uint32_t topFolders = 20; // in the root, which is one cluster: at most a quarter of its entries
    uint32_t subfolders = 24; // in each top folder
    uint32_t filesPerFolder = 40;
    uint32_t sectorsPerCluster = 8;
    uint32_t maxFileBytes = 12 * 1024;
    // Every file deleted and every folder kept (so a walk reaches them all), instead of the mix of deleted
    // files, leaf folders and one deleted tree.
    bool deleteEveryFile = false;
};

// Writes the image (sparse) to `path`; throws std::exception on failure.
ScanImageFacts WriteScanImage(const std::string& path, const ScanImageShape& shape = {});

} // namespace bench
