// normal_scan_bench: the command-line half of the normal-scan benchmark (run.py is the other half).
//
//   normal_scan_bench make-image <image> [fat32|fat16]
//       writes the 20,000-file volume (FAT32 unless told) and prints what it holds
//   normal_scan_bench scan <bundle folder> <image> [rounds]
//       loads the bundle by path and runs InitialisePlugInD, ScanDrive, DeInitializePlugIn `rounds` times
//       (default 5) in one load, with a counting receiver; prints each round's time and the counts
//
// Output is one "key=value" per line, for the driver to read.
#include "BundleScan.h"
#include "PluginMessages.h"
#include "ScanImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: normal_scan_bench make-image <image> [fat32|fat16|fat12]\n"
                         "       normal_scan_bench scan <bundle folder> <image> [rounds]\n");
    return 2;
}

int MakeImage(const std::string& path, testsupport::FatType type) {
    bench::ScanImageShape shape;
    shape.type = type;
    if (type == testsupport::FatType::Fat12) {
        // About the largest tree FAT12's 4084 clusters hold: 3,640 one-cluster files in 130 folders.
        shape.topFolders = 10;
        shape.subfolders = 12;
        shape.filesPerFolder = 28;
        shape.maxFileBytes = 4096;
    }
    const bench::ScanImageFacts facts = bench::WriteScanImage(path, shape);
    std::printf("image=%s\nimage_bytes=%llu\nbytes_per_cluster=%u\nfolders=%u\nfiles=%u\n"
                "deleted_folders=%u\ndeleted_files=%u\nfiles_in_deleted_folders=%u\n"
                "deleted_files_reachable=%u\n",
                path.c_str(), static_cast<unsigned long long>(facts.imageBytes), facts.bytesPerCluster,
                facts.folders, facts.files, facts.deletedFolders, facts.deletedFiles,
                facts.filesInDeletedFolders, facts.deletedFilesReachable);
    return 0;
}

int Scan(const std::string& bundlePath, const std::string& image, int rounds) {
    bench::PluginBundle bundle(bundlePath);
    std::vector<double> times;
    bench::ScanOutcome last;
    for (int round = 0; round < rounds; ++round) {
        last = bundle.NormalScan(image);
        if (last.initResult != rc::kOk || last.scanResult != rc::kOk || !last.finished) {
            std::printf("init_result=%d\nscan_result=%d\nfinished=%d\n", last.initResult, last.scanResult,
                        int(last.finished));
            return 1;
        }
        times.push_back(last.seconds);
        std::printf("round_seconds=%.6f\n", last.seconds);
    }
    std::sort(times.begin(), times.end());
    std::printf("best_seconds=%.6f\nmedian_seconds=%.6f\nfolders_walked=%llu\nno_of_files=%llu\n"
                "deleted_reported=%zu\ncallback_calls=%llu\n",
                times.front(), times[times.size() / 2], static_cast<unsigned long long>(last.folders),
                static_cast<unsigned long long>(last.noOfFiles), last.files.size(),
                static_cast<unsigned long long>(last.calls));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if ((args.size() == 2 || args.size() == 3) && args[0] == "make-image") {
            const std::string type = args.size() == 3 ? args[2] : "fat32";
            if (type != "fat32" && type != "fat16" && type != "fat12") return Usage();
            return MakeImage(args[1], type == "fat16"   ? testsupport::FatType::Fat16
                                      : type == "fat12" ? testsupport::FatType::Fat12
                                                        : testsupport::FatType::Fat32);
        }
        if ((args.size() == 3 || args.size() == 4) && args[0] == "scan") {
            const int rounds = args.size() == 4 ? std::atoi(args[3].c_str()) : 5;
            if (rounds < 1) return Usage();
            return Scan(args[1], args[2], rounds);
        }
        return Usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "normal_scan_bench: %s\n", e.what());
        return 1;
    }
}
