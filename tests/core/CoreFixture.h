// Fixture pieces of the core's tests: an application folder of the test's own (QUENLO_APP_BUNDLE) with
// links to the built bundles and copies of the fakes, the fake bundles' call log, the sleep log, and the
// Lintavel bundle loaded by path and bound through the CoreTypes.h function types.
#pragma once

#include "CoreTypes.h"
#include "TempDir.h"

#include "Bundle.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace coretest {

// Sets an environment variable for the object's lifetime and restores the earlier value.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The built application folder (the build's Quenlo.app).
std::string BuiltAppFolder();

// A fresh application folder: Contents/PlugIns/ and Contents/FileHeader/QLHeaders.dat, and
// QUENLO_APP_BUNDLE pointing at it while the object lives.
class AppFolder {
public:
    AppFolder();

    const std::string& Path() const { return dir_.Path(); }
    std::string BundleFolder(std::string_view name) const; // ".../Contents/PlugIns/<name>.bundle"

    // A link to the built bundle of that name (Sectrel, Fat32): the same loaded instance as the build's.
    void LinkBuiltBundle(std::string_view name);
    // A copy of tests/fakes' <fake>.so placed as the bundle <name>; returns the copy's path.
    std::string PlaceFake(std::string_view fake, std::string_view name);
    // A bundle folder whose shared object is missing.
    void AddBundleWithoutExecutable(std::string_view name);

private:
    testsupport::TempDir dir_;
    ScopedEnv env_;
};

// QUENLO_FAKE_PLUGIN_LOG (and the sleep log QUENLO_SLEEP_LOG) in a file of their own.
class CallLog {
public:
    explicit CallLog(const char* variable = "QUENLO_FAKE_PLUGIN_LOG");
    std::vector<std::string> Lines() const;
    // The first word of each line: "load", "OpenDriveRaw" ...
    std::vector<std::string> Names() const;
    void Clear() const;
    const std::string& Path() const { return path_; }

private:
    testsupport::TempDir dir_;
    std::string path_;
    ScopedEnv env_;
};

// The built Lintavel bundle, loaded by path, with the exports of the core bound by name.
struct Lintavel {
    Lintavel();
    ~Lintavel();

    template <class Fn> Fn Bind(const char* name) const {
        return reinterpret_cast<Fn>(platform::BundleFunction(bundle, name));
    }

    static std::string SharedObject();
    platform::BundleRef bundle = nullptr;
};

} // namespace coretest
