// What the test main of the GUI suites provides.
#pragma once

namespace apptest {

// False when the suite needs an X display and none was given (app_xvfb_tests outside xvfb-run): its tests
// skip then.
bool haveDisplay();

} // namespace apptest

#define APPTEST_REQUIRE_DISPLAY()                                                                            \
    do {                                                                                                     \
        if (!apptest::haveDisplay())                                                                         \
            GTEST_SKIP() << "app_xvfb_tests: skipped, no X display (run it under xvfb-run)";                 \
    } while (0)
