// What a test of a FAT plug-in bundle works with: the bundle loaded by name (its functions bound through
// the binding table), the FakeCore receivers, a temporary folder, the calls such tests make again and
// again, and readers of what the FakeCore recorded.
#pragma once

#include "FakeCore.h"
#include "PluginBundle.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class PluginHarness {
public:
    // Loads the bundle `name`, whose quick scan ends with the message `quickResult` ("Quick Fat32"). The
    // bundle stays loaded to the end of the process: device paths it interned live that long by design,
    // and the leak check can only recognise them while the bundle's symbols are mapped.
    ::testing::AssertionResult LoadPlugin(const std::string& name, const std::string& quickResult);

    // Device start on an image path, then the normal scan and the end; ScanDrive's result (the start's when
    // it fails).
    int StartAndScan(const std::string& image, int* initResult = nullptr);
    // The quick scan of a device path with the FakeCore's receiver.
    int Quick(const std::string& device);
    // RecoverForPreview as the core calls it: first cluster, output, 0, device, "", size.
    int SaveFound(uint64_t firstCluster, const std::string& output, const std::string& device, uint32_t size);

    // The records of the last quick-scan result message, and their folder path + 8.3 display name, sorted.
    std::vector<QuickRecord> QuickResults() const;
    std::vector<std::string> QuickPaths() const;

    platform::BundleRef bundle = nullptr;
    PluginFunctions api;
    FakeCore core;
    TempDir dir{"quenlo-plugin-"};
    std::string quickResult;
};

// Names of the records of the last "finished scan" as folder path + name, sorted.
std::vector<std::string> FoundPaths(const FakeCore& core);
// The records of the last call named `message` (a quick-scan result).
std::vector<QuickRecord> QuickResults(const FakeCore& core, const std::string& message);
uint32_t FirstClusterOf(const QuickRecord& r);
// The 8.3 name of a record as "BASE.EXT" (a deleted entry's first byte shown as '~').
std::string ShortDisplay(const QuickRecord& r);
// The slot-8 values of every call named `message`, in order.
std::vector<uint32_t> Values(const FakeCore& core, const std::string& message);
std::vector<uint8_t> Bytes(size_t n, uint8_t fill = 'x');
// How many descriptors of this process are open on the file at `path` (a plug-in's source left open shows).
size_t DescriptorsOpenOn(const std::string& path);
// How many of them were opened for writing (fcntl F_GETFL): a start or scan that opened its source
// read-write shows.
size_t WritableDescriptorsOn(const std::string& path);

} // namespace testsupport
