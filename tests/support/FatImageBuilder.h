// Builds FAT12/16/32 image files with the real tools, never mounting anything: mkfs.fat formats a sparse
// file, mtools (mmd, mcopy, mdel, mdeltree, mattrib) adds folders and files, deletes them and sets their
// attributes. Operations are queued and replayed in order by Build(), so an image shows the tools' own
// allocation: deleting a file and then adding a larger one fragments the new file over the freed clusters.
//
// Long names are written as VFAT long-name slots (MTOOLS_NO_VFAT is removed from the tools' environment);
// a name that fits 8.3 in upper case gets a short entry only, and an all-lower-case 8.3 name a short entry
// with the lower-case flags. Timestamps come from SOURCE_DATE_EPOCH in UTC and the volume id is fixed, so
// the same queue gives the same image.
#pragma once

#include "FatType.h"
#include "TempDir.h"
#include "ToolRunner.h"

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

class FatImageBuilder {
public:
    // sectorsPerCluster 0 lets mkfs.fat choose. FAT32 needs at least 65525 clusters: 40 MiB with one
    // 512-byte sector per cluster; FAT16 works from about 16 MiB, FAT12 up to a few MiB.
    FatImageBuilder(FatType type, uint64_t sizeMiB, unsigned sectorsPerCluster = 0);

    // Settings used by the next Build().
    void SetSizeKiB(uint64_t sizeKiB); // e.g. 1440 for a floppy-sized FAT12
    void SetBytesPerSector(unsigned bytes);
    void SetVolumeId(uint32_t id);
    void SetLabel(std::string_view label);
    void SetRootEntries(unsigned entries); // FAT12/16 root directory size (mkfs.fat -r)
    void SetTimestamp(int64_t unixSeconds);
    // FAT32: the FSInfo next-free hint is set to "unknown" (0xFFFFFFFF) before each file is written, so the
    // writer looks for free clusters from the volume's start and fills the holes deletes left.
    void SetWritesFillHoles(bool fill);

    // Queued operations. Paths are absolute inside the volume ("/DOCS/report.txt"). Adding a file to a
    // path that already holds one replaces it.
    void AddFolder(std::string_view path);
    void AddFile(std::string_view path, std::span<const uint8_t> bytes);
    // `size` bytes of PseudoRandomBytes(size, seed); the default seed is derived from the path.
    void AddFile(std::string_view path, uint64_t size);
    void AddFile(std::string_view path, uint64_t size, uint64_t seed);
    // One mcopy of several files into `folder` ("/" or "/DIR"), each under its own name, in the order given.
    void AddFiles(std::string_view folder,
                  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
    void Delete(std::string_view path);     // mdel: one file
    void DeleteTree(std::string_view path); // mdeltree: a folder and everything under it
    // mattrib flags, e.g. "+h", "+r", "-a", "+s".
    void SetAttributes(std::string_view path, std::string_view flags);

    // Formats a fresh image and replays every queued operation; returns the image path. Calling it again
    // rebuilds from scratch. Throws std::runtime_error naming the command and quoting its stderr.
    std::string Build();

    const std::string& ImagePath() const { return imagePath_; }
    const TempDir& Dir() const { return dir_; }
    FatType Type() const { return type_; }

    // The bytes last added at `path` (kept after deletion, so recovered output can be compared byte for
    // byte); throws std::out_of_range for a path never added.
    const std::vector<uint8_t>& OriginalBytes(std::string_view path) const;
    const std::map<std::string, std::vector<uint8_t>>& AddedFiles() const { return added_; }
    // Added files whose last operation deleted them (directly or with their folder).
    const std::set<std::string>& DeletedFiles() const { return deleted_; }

    // Deterministic content: the same size and seed always give the same bytes.
    static std::vector<uint8_t> PseudoRandomBytes(uint64_t size, uint64_t seed);

    // Names of the missing tools ("mkfs.fat, mcopy"), or "" when everything this builder and
    // CheckImage() need is installed. Use as: if (!FatImageBuilder::ToolsAvailable())
    // QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    static std::string MissingTools();
    static bool ToolsAvailable() { return MissingTools().empty(); }

    // fsck.fat -n on an image: exit code 0 means no problem was found.
    static ToolResult CheckImage(const std::string& imagePath);
    // A file's bytes as mtools reads them from any FAT image (long names work); throws
    // std::runtime_error with mcopy's stderr when it cannot.
    static std::vector<uint8_t> ExtractFile(const std::string& imagePath, std::string_view path);

private:
    // A queued command; "@IMAGE" stands for -i <image>.
    using Operation = std::vector<std::string>;

    void Queue(Operation argv);
    void Run(std::vector<std::string> argv) const;
    static std::vector<std::string> ToolEnvironment(int64_t timestamp);
    static void RunChecked(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    std::vector<std::string> Format() const;
    static std::string CheckedPath(std::string_view path);
    void ForgetNextFreeHint() const;

    FatType type_;
    uint64_t sizeBytes_;
    unsigned sectorsPerCluster_;
    unsigned bytesPerSector_ = 512;
    uint32_t volumeId_ = 0x51E70001;
    std::string label_;
    unsigned rootEntries_ = 0;
    int64_t timestamp_ = 1600000000; // 2020-09-13 12:26:40 UTC
    bool writesFillHoles_ = false;
    TempDir dir_;
    std::string imagePath_;
    std::vector<Operation> operations_;
    std::map<std::string, std::vector<uint8_t>> added_;
    std::set<std::string> deleted_;
};

} // namespace testsupport
