// The small, realistic FAT volume every mutation seed starts from (one per FAT type), and the map of where
// its pieces lie so that mutations can aim at them: the short entries and their long-name slots, the folders
// with their parents and clusters, the cluster chains, and the carved-type headers planted in free clusters.
//
// The volume (FatByteWriter's layout of the type: FAT32 ~33 MiB, FAT16 ~2.3 MiB, FAT12 ~1 MiB, 512-byte
// clusters): live and deleted files with long names, folders three deep, a folder of two clusters, a deleted
// folder with a subfolder, a lost folder with a subfolder of its own, a volume label, and JPEG, PNG and ZIP
// files (one JPEG without its end marker) lying in free clusters where only the signature scan finds them.
#pragma once

#include "FatByteWriter.h"
#include "FatType.h"

#include <cstdint>
#include <vector>

namespace robustness {

using testsupport::FatByteWriter;

struct VolumeMap {
    // A short entry the writer placed, with the folder it stands in.
    struct Entry {
        uint64_t offset = 0;
        FatByteWriter::DirId folder = FatByteWriter::kRoot;
        bool isFolder = false;
        FatByteWriter::DirId self = FatByteWriter::kRoot; // the folder it names, when isFolder
        std::vector<uint64_t> slotOffsets;                // its long-name slots
    };
    struct Folder {
        FatByteWriter::DirId id = FatByteWriter::kRoot;
        FatByteWriter::DirId parent = FatByteWriter::kRoot; // the root's own parent is the root
        bool lost = false;                                  // named by no entry
    };

    std::vector<Entry> entries;
    std::vector<Folder> folders;               // the root first
    std::vector<std::vector<uint32_t>> chains; // clusters of every file and folder that has some
    std::vector<uint32_t> directoryClusters;   // every cluster that holds directory entries
    std::vector<uint64_t> carvedHeaderOffsets; // byte offsets of the planted carved-type files
};

class SeedVolume {
public:
    explicit SeedVolume(testsupport::FatType type);

    const FatByteWriter& Writer() const { return writer_; }
    const VolumeMap& Map() const { return map_; }

private:
    FatByteWriter::DirId Folder(FatByteWriter::DirId parent, const char* shortName, const char* longName,
                                uint32_t clusters = 1);
    void File(FatByteWriter::DirId folder, const char* shortName, const std::vector<uint8_t>& data,
              const char* longName, bool deleted);
    void PlantCarvedFiles();

    FatByteWriter writer_;
    VolumeMap map_;
};

} // namespace robustness
