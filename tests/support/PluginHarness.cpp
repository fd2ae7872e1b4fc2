// The plug-in harness of the bundle tests.
#include "PluginHarness.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace testsupport {

::testing::AssertionResult PluginHarness::LoadPlugin(const std::string& name, const std::string& result) {
    // A local bundle, so a failed load leaves the harness members as they were. Functions the
    // bundle lacks do not fail the load; their slots stay null in `api`.
    PluginBundle plugin;
    if (!plugin.Load(name)) return ::testing::AssertionFailure() << "cannot load " << plugin.path;
    bundle = plugin.handle;
    api = plugin.fn;
    quickResult = result;
    return ::testing::AssertionSuccess();
}

int PluginHarness::StartAndScan(const std::string& image, int* initResult) {
    int init = api.InitialisePlugInD(const_cast<char*>(image.c_str()), core.FileFound());
    // Stored before the early return, so the caller sees a failed start's code too. After such a
    // failure neither the scan nor DeInitializePlugIn is called.
    if (initResult) *initResult = init;
    if (init != 0) return init;
    int result = api.ScanDrive();
    api.DeInitializePlugIn();
    return result;
}

int PluginHarness::Quick(const std::string& device) {
    return api.QuickScan(const_cast<char*>(device.c_str()), core.QuickScan());
}

int PluginHarness::SaveFound(uint64_t firstCluster, const std::string& output, const std::string& device,
                             uint32_t size) {
    return api.RecoverForPreview(MakeULarge(firstCluster), CStringA(output.c_str()), 0,
                                 const_cast<char*>(device.c_str()), CStringA(), size);
}

std::vector<QuickRecord> PluginHarness::QuickResults() const {
    // The qualification is needed: the member of the same name hides the free function.
    return testsupport::QuickResults(core, quickResult);
}

std::vector<std::string> PluginHarness::QuickPaths() const {
    std::vector<std::string> paths;
    for (const QuickRecord& r : QuickResults())
        paths.push_back(r.folderPath + ShortDisplay(r));
    // Sorted so that tests can compare paths whatever order the scan reported them in.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> FoundPaths(const FakeCore& core) {
    std::vector<std::string> paths;
    for (const FoundFile& f : core.FinishedScan())
        paths.push_back(f.folderPath + f.name);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<QuickRecord> QuickResults(const FakeCore& core, const std::string& message) {
    std::vector<QuickRecord> records;
    for (const FileFoundCall& c : core.FileFoundCalls())
        if (c.message == message) records = c.results;
    return records;
}

uint32_t FirstClusterOf(const QuickRecord& r) {
    // High 2 and low 5 give 2 x 65536 + 5 = 131077.
    return uint32_t(r.clusterHigh) << 16 | r.clusterLow;
}

std::string ShortDisplay(const QuickRecord& r) {
    std::string raw = r.shortName;
    // Padding to 11 characters keeps both substr calls in range for a short or empty name. "README
    // TXT" becomes "README.TXT", and a blank extension drops the dot.
    raw.resize(11, ' ');
    // The cast matters where char is signed, as 0xE5 would then compare as a negative number.
    if (static_cast<uint8_t>(raw[0]) == 0xE5) raw[0] = '~';
    auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    std::string base = trim(raw.substr(0, 8)), ext = trim(raw.substr(8, 3));
    return ext.empty() ? base : base + "." + ext;
}

std::vector<uint32_t> Values(const FakeCore& core, const std::string& message) {
    std::vector<uint32_t> values;
    for (const FileFoundCall& c : core.FileFoundCalls())
        if (c.message == message) values.push_back(c.value);
    return values;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t fill) {
    return std::vector<uint8_t>(n, fill);
}

namespace {

// Calls `each` with every descriptor of this process that is open on the file at `path`.
template <class Each> void ForDescriptorsOn(const std::string& path, Each each) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The links under /proc/self/fd hold resolved paths, so the target is resolved as well. A file
    // that does not exist gives an error and no calls.
    const fs::path target = fs::canonical(path, error);
    if (error) return;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        // A descriptor closed meanwhile yields an empty path, which does not match and is passed
        // over.
        if (fs::read_symlink(fd.path(), unreadable) == target) each(std::stoi(fd.path().filename().string()));
    }
}

} // namespace

size_t DescriptorsOpenOn(const std::string& path) {
    size_t open = 0;
    ForDescriptorsOn(path, [&](int) { ++open; });
    return open;
}

size_t WritableDescriptorsOn(const std::string& path) {
    size_t writable = 0;
    ForDescriptorsOn(path, [&](int fd) {
        const int flags = ::fcntl(fd, F_GETFL);
        // The access mode is a field, not a flag, so it is masked and compared; write-only and
        // read-write both count. Without the -1 test, a failed fcntl would count as writable.
        if (flags != -1 && (flags & O_ACCMODE) != O_RDONLY) ++writable;
    });
    return writable;
}

} // namespace testsupport
