// Test fixture pieces for the quick scan and the savers of the Fat32 bundle: their exports bound on the
// bundle that Fat32BundleTest loads, a scoped environment variable for the platform seams, and readers
// of the "Quick Fat32" records the FakeCore double copied.
#pragma once

#include "Fat32Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fat32test {

struct QuickSaveExports {
    QuickScanFn QuickScan = nullptr;
    PauseQuickScanFn PauseQuickScan = nullptr;
    RecoverForPreviewFn RecoverForPreview = nullptr;
    RecoverFromKnownClusterFn RecoverFromKnownCluster = nullptr;
    InitialisePlugInPhyFn InitialisePlugInPhy = nullptr;
    PhysicalDriveRecoverFn PhysicalDriveRecover = nullptr;
    RecoverFilePhysicalFn RecoverFilePhysical = nullptr;

    bool Bind(platform::BundleRef bundle) {
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                platform::BundleFunction(bundle, name));
            return slot != nullptr;
        };
        return bind(QuickScan, "QuickScan") && bind(PauseQuickScan, "PauseQuickScan") &&
               bind(RecoverForPreview, "RecoverForPreview") &&
               bind(RecoverFromKnownCluster, "RecoverFromKnownCluster") &&
               bind(InitialisePlugInPhy, "InitialisePlugInPhy") &&
               bind(PhysicalDriveRecover, "PhysicalDriveRecover") &&
               bind(RecoverFilePhysical, "RecoverFilePhysical");
    }
};

// Sets an environment variable for the life of the object (the seams read it at every use).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

class QuickSaveTest : public Fat32BundleTest {
protected:
    void SetUp() override {
        Fat32BundleTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(qs.Bind(api.bundle)) << "a quick-scan or save export is missing";
    }

    int Quick(const std::string& device) {
        return qs.QuickScan(const_cast<char*>(device.c_str()), core.QuickScan());
    }

    // RecoverForPreview as the core calls it: first cluster, output, cluster count, device, "", size.
    int SaveFound(uint64_t firstCluster, const std::string& output, const std::string& device,
                  uint32_t size) {
        return qs.RecoverForPreview(MakeULarge(firstCluster), CStringA(output.c_str()), 0,
                                    const_cast<char*>(device.c_str()), CStringA(), size);
    }

    QuickSaveExports qs;
};

// The records of the last "Quick Fat32" call, and whether one was sent.
inline std::vector<testsupport::QuickRecord> QuickResults(const testsupport::FakeCore& core) {
    std::vector<testsupport::QuickRecord> records;
    for (const testsupport::FileFoundCall& c : core.FileFoundCalls())
        if (c.message == "Quick Fat32") records = c.results;
    return records;
}

inline uint32_t FirstClusterOf(const testsupport::QuickRecord& r) {
    return uint32_t(r.clusterHigh) << 16 | r.clusterLow;
}

// The 8.3 name of a record as "BASE.EXT" (a deleted entry's first byte shown as '~').
inline std::string ShortDisplay(const testsupport::QuickRecord& r) {
    std::string raw = r.shortName;
    raw.resize(11, ' ');
    if (static_cast<uint8_t>(raw[0]) == 0xE5) raw[0] = '~';
    auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    std::string base = trim(raw.substr(0, 8)), ext = trim(raw.substr(8, 3));
    return ext.empty() ? base : base + "." + ext;
}

// Folder path + short display name of every record of the last "Quick Fat32", sorted.
inline std::vector<std::string> QuickPaths(const testsupport::FakeCore& core) {
    std::vector<std::string> paths;
    for (const testsupport::QuickRecord& r : QuickResults(core))
        paths.push_back(r.folderPath + ShortDisplay(r));
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The slot-8 values of every call named `message`, in order.
inline std::vector<uint32_t> Values(const testsupport::FakeCore& core, const std::string& message) {
    std::vector<uint32_t> values;
    for (const testsupport::FileFoundCall& c : core.FileFoundCalls())
        if (c.message == message) values.push_back(c.value);
    return values;
}

} // namespace fat32test
