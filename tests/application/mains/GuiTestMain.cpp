// The test main of the GUI suites: one QApplication for every test of the process. app_tests runs on the
// offscreen platform; app_xvfb_tests (QUENLO_TEST_NEEDS_X11) needs a real X display and skips without one.
#include "GuiTest.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
bool g_haveDisplay = true;
}

namespace apptest {
bool haveDisplay() {
    return g_haveDisplay;
}
} // namespace apptest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start the test binary afresh, so no thread of the parent's application is forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef QUENLO_TEST_NEEDS_X11
    const char* display = std::getenv("DISPLAY");
    g_haveDisplay = display && *display;
    if (!g_haveDisplay)
        std::fprintf(stderr, "app_xvfb_tests: skipped, no X display: the suite runs under xvfb-run\n");
    qputenv("QT_QPA_PLATFORM", "xcb");
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Settings go to a folder of this process's own: not the user's, and not shared with the other test
    // processes that ctest runs at the same time.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    std::unique_ptr<QApplication> app;
    if (g_haveDisplay) {
        app = std::make_unique<QApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("QuenloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("QuenloTests"));
    }
    return RUN_ALL_TESTS();
}
