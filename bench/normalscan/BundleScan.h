// Drives a FAT plug-in bundle from outside, the way the core does: the bundle folder is loaded by path, a
// normal scan is InitialisePlugInD on the image, ScanDrive and DeInitializePlugIn, with a receiver that
// counts the reports and copies the "finished scan" array; found files are saved with RecoverForPreview.
// Shared by the benchmarks; it holds no test code.
#pragma once

#include "Bundle.h"
#include "PluginTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One record of "finished scan", as the saver needs it.
struct FoundFile {
    std::string folderPath; // display path of its folder, "/" first and last
    std::string name;       // long name, or the 8.3 display name ("~" for a deleted first byte)
    uint64_t firstCluster = 0;
    uint32_t size = 0;
};

struct ScanOutcome {
    int initResult = 0;
    int scanResult = 0;
    uint64_t calls = 0;     // every call of the receiver
    uint64_t noOfFiles = 0; // "No of Files" reports
    uint64_t folders = 0;   // "SPD" reports: folders walked
    bool finished = false;  // "finished scan" arrived
    uint32_t records = 0;   // records of "finished scan"
    bool disconnected = false;
    std::vector<FoundFile> files;
    double seconds = 0; // start, scan and end together
};

class PluginBundle {
public:
    // Throws std::runtime_error when the bundle does not load or lacks the normal-scan exports.
    explicit PluginBundle(const std::string& bundlePath);
    ~PluginBundle();
    PluginBundle(const PluginBundle&) = delete;
    PluginBundle& operator=(const PluginBundle&) = delete;

    // With copyRecords false the receiver only counts the records and releases the array.
    ScanOutcome NormalScan(const std::string& imagePath, bool copyRecords = true);

    // RecoverForPreview of one found file into outputPath; its result code.
    int Save(const FoundFile& file, const std::string& imagePath, const std::string& outputPath);

private:
    platform::BundleRef bundle_ = nullptr;
    PluginFunctions functions_; // bound through the one binding table, as the core binds them
};

// The bundle folder of a plug-in in a build folder: "<build>/Quenlo.app/Contents/PlugIns/<Name>.bundle".
std::string BundleInBuild(const std::string& buildDir, const std::string& name);

} // namespace bench
