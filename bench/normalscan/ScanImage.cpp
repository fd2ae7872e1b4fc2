// The benchmarks' volume. By default 20 top folders with 24 subfolders each; every folder holds 40 files
// of 1 byte to 12 KiB in 4 KiB clusters. One file in five has an 8.3 name only, the rest long names of
// 11 to 40 characters. Deleted: one file in eight of the live folders, 10 leaf folders, and one top folder
// with its whole subtree; a folder's files are deleted before the folder, as a file system does it. The
// shape scales the tree, the clusters and the files, or deletes every file and no folder.
#include "ScanImage.h"

#include "FatByteWriter.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

using testsupport::FatByteWriter;

constexpr uint32_t kDeletedTree = 7; // top folder deleted with everything below it
constexpr uint32_t kDeletedLeaf = 5; // this subfolder is deleted in tops 0 to 9 (other than the tree)
constexpr uint32_t kLeafTops = 10;
constexpr uint32_t kDeleteEveryNth = 8; // files deleted one by one in the live folders

uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

const char* const kStems[] = {"Invoice",         "Holiday photo", "Quarterly report for the board",  "Notes",
                              "Scan of receipt", "Draft letter",  "Meeting minutes of the committee"};
const char* const kExtensions[] = {"txt", "jpg", "pdf", "docx", "xlsx"};

// Directory entries a name takes: its short entry and one slot per 13 UTF-16 units of the long name.
uint32_t EntriesFor(const std::string& longName) {
    return 1 + (longName.empty() ? 0 : uint32_t((longName.size() + 12) / 13));
}

struct FileSpec {
    std::string shortName, longName;
    uint32_t size = 0;
};

struct FolderSpec {
    std::string shortName, longName;
    std::vector<FileSpec> files;
    std::vector<uint32_t> children; // indexes into the folder list
    bool deleted = false;
};

FileSpec MakeFile(uint32_t serial, uint32_t maxBytes) {
    const uint32_t h = Mix(serial);
    FileSpec file;
    file.size = 1 + h % maxBytes;
    char shortName[16];
    if (h % 5 == 0) {
        std::snprintf(shortName, sizeof shortName, "F%07u.DAT", serial);
    } else {
        std::snprintf(shortName, sizeof shortName, "D%07u.TXT", serial);
        char longName[96];
        std::snprintf(longName, sizeof longName, "%s %u.%s", kStems[(h >> 8) % 7], serial,
                      kExtensions[(h >> 12) % 5]);
        file.longName = longName;
    }
    file.shortName = shortName;
    return file;
}

// Clusters a folder needs for its "." and ".." entries and every entry of its children.
uint32_t ClustersFor(const FolderSpec& folder, const std::vector<FolderSpec>& all,
                     uint32_t entriesPerCluster) {
    uint32_t entries = 2;
    for (uint32_t child : folder.children)
        entries += EntriesFor(all[child].longName);
    for (const FileSpec& file : folder.files)
        entries += EntriesFor(file.longName);
    return (entries + entriesPerCluster - 1) / entriesPerCluster;
}

} // namespace

ScanImageFacts WriteScanImage(const std::string& path, const ScanImageShape& shape) {
    // The tree first, so each folder gets the clusters its entries need.
    std::vector<FolderSpec> folders;
    std::vector<uint32_t> tops;
    uint32_t serial = 0;
    auto fill = [&](FolderSpec& folder) {
        for (uint32_t i = 0; i < shape.filesPerFolder; ++i)
            folder.files.push_back(MakeFile(serial++, shape.maxFileBytes));
    };
    for (uint32_t t = 0; t < shape.topFolders; ++t) {
        char shortName[16], longName[64];
        std::snprintf(shortName, sizeof shortName, "PROJ%02u", t);
        std::snprintf(longName, sizeof longName, "Project %02u", t);
        tops.push_back(uint32_t(folders.size()));
        folders.push_back({shortName, longName, {}, {}, !shape.deleteEveryFile && t == kDeletedTree});
        fill(folders.back());
        for (uint32_t s = 0; s < shape.subfolders; ++s) {
            std::snprintf(shortName, sizeof shortName, "PART%02u", s);
            std::snprintf(longName, sizeof longName, "Project %02u part %02u", t, s);
            const bool deleted =
                !shape.deleteEveryFile && (t == kDeletedTree || (t < kLeafTops && s == kDeletedLeaf));
            folders[tops.back()].children.push_back(uint32_t(folders.size()));
            folders.push_back({shortName, longName, {}, {}, deleted});
            fill(folders.back());
        }
    }

    testsupport::FatLayout layout = testsupport::FatLayout::For(shape.type);
    layout.bytesPerSector = 512;
    layout.sectorsPerCluster = shape.sectorsPerCluster;
    const uint32_t clusterBytes = layout.bytesPerSector * layout.sectorsPerCluster;
    uint64_t needed = 1;
    for (const FolderSpec& folder : folders) {
        needed += ClustersFor(folder, folders, clusterBytes / 32);
        for (const FileSpec& file : folder.files)
            needed += (file.size + clusterBytes - 1) / clusterBytes;
    }
    // What the tree needs with a sixteenth to spare, and at least what the type needs of clusters (FAT32
    // 65525, FAT16 4085); FAT12 holds 4084 at most.
    const bool fat32 = shape.type == testsupport::FatType::Fat32;
    const bool fat12 = shape.type == testsupport::FatType::Fat12;
    layout.clusterCount = uint32_t(std::max<uint64_t>(fat32   ? 66000
                                                      : fat12 ? 0
                                                              : 4100,
                                                      needed + needed / 16));
    if (fat12 && layout.clusterCount > 4084) throw std::runtime_error("the tree does not fit a FAT12 volume");
    if (!fat32 && layout.clusterCount > 65524)
        throw std::runtime_error("the tree does not fit a FAT16 volume");
    FatByteWriter writer(layout);

    ScanImageFacts facts;
    facts.bytesPerCluster = clusterBytes;
    std::vector<uint8_t> content(shape.maxFileBytes);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(Mix(uint32_t(i)));

    struct Placed {
        FatByteWriter::DirId dir = 0;
        std::vector<FatByteWriter::Placed> files;
    };
    std::vector<Placed> placed(folders.size());
    // Folders in tree order, then their files, as a copy of a tree would lay them out.
    for (uint32_t top : tops) {
        const FolderSpec& spec = folders[top];
        placed[top].dir = writer.AddFolder(FatByteWriter::kRoot, spec.shortName, spec.longName,
                                           ClustersFor(spec, folders, clusterBytes / 32));
        for (uint32_t child : spec.children)
            placed[child].dir =
                writer.AddFolder(placed[top].dir, folders[child].shortName, folders[child].longName,
                                 ClustersFor(folders[child], folders, clusterBytes / 32));
    }
    for (size_t f = 0; f < folders.size(); ++f)
        for (const FileSpec& file : folders[f].files)
            placed[f].files.push_back(writer.AddFile(placed[f].dir, file.shortName,
                                                     std::span<const uint8_t>(content).first(file.size),
                                                     file.longName));
    facts.folders = uint32_t(folders.size());
    facts.files = serial;

    // Deletion: contents before the folder that holds them, children before parents.
    auto inFirstCluster = [&](FatByteWriter::DirId dir, uint64_t entryOffset) {
        const uint64_t first = writer.ClusterOffset(writer.FirstClusterOf(dir));
        return entryOffset >= first && entryOffset < first + clusterBytes;
    };
    auto deleteFolder = [&](uint32_t f, bool reachable) {
        for (const FatByteWriter::Placed& file : placed[f].files) {
            writer.Delete(file);
            ++facts.deletedFiles;
            ++facts.filesInDeletedFolders;
            if (reachable && inFirstCluster(placed[f].dir, file.entryOffset)) ++facts.deletedFilesReachable;
        }
        writer.DeleteFolder(placed[f].dir);
        ++facts.deletedFolders;
    };
    for (uint32_t top : tops) {
        const FolderSpec& spec = folders[top];
        for (uint32_t child : spec.children) {
            if (!folders[child].deleted) continue;
            // A deleted child of a deleted top is reached only through the top's first cluster.
            const bool reachable =
                !spec.deleted || inFirstCluster(placed[top].dir, writer.EntryOffsetOf(placed[child].dir));
            deleteFolder(child, reachable);
        }
        if (spec.deleted) deleteFolder(top, true);
    }
    for (size_t f = 0; f < folders.size(); ++f) {
        if (folders[f].deleted) continue;
        for (size_t i = 0; i < placed[f].files.size(); ++i) {
            if (!shape.deleteEveryFile && (f * shape.filesPerFolder + i) % kDeleteEveryNth != 3) continue;
            writer.Delete(placed[f].files[i]);
            ++facts.deletedFiles;
            ++facts.deletedFilesReachable; // its live folder is walked whole
        }
    }

    writer.SaveTo(path);
    facts.imageBytes = writer.Bytes().size();
    return facts;
}

} // namespace bench
