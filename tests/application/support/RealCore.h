// The real recovery core of the build's own application folder, loaded once for the whole test process;
// its table is installed through CoreBinding::installTable by every install() (a scripted core of an
// earlier test may have installed its own), with QL_WipeDrive behind a guard. The guard fails
// the test and calls nothing unless QUENLO_SYSROOT is set at that moment and the volume's node is a
// regular file inside it, so no test can ever reach a real device.
//
// The core is built in parts; a test that needs an export the loaded core lacks skips, naming it, and runs
// by itself once the core serves it.
#pragma once

#include <string>
#include <vector>

namespace apptest {

class RealCore {
public:
    // Loads the core (once) and installs its table; false (and a failure) when the bundle does not load.
    static bool install();
    // The first of `exports` that the loaded core does not export, or "".
    static std::string missing(const std::vector<std::string>& exports);
    // Calls of the guarded wipe that reached the core, and refusals.
    static int wipesCalled();
    static int wipesRefused();
};

} // namespace apptest

// Skips the test when the core lacks one of the exports it needs.
#define APPTEST_REQUIRE_CORE_EXPORTS(...)                                                                    \
    do {                                                                                                     \
        ASSERT_TRUE(apptest::RealCore::install());                                                           \
        const std::string lacking = apptest::RealCore::missing({__VA_ARGS__});                               \
        if (!lacking.empty()) GTEST_SKIP() << "the core does not export " << lacking << " yet";              \
    } while (0)
