// The built executable without a display: a clear message and the status 2, never a signal.
#include "Privilege.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

namespace {

// Judges the built program from outside, as a child process run through RunTool, by its exit
// status, its standard error and its dynamic symbol table. The start tests give the child an
// environment made by EnvironmentWith, and pass this list so that the display settings of the
// desktop running the tests do not reach it. The symbol test starts nothing: it hands the same
// program to nm and searches the listing.
const std::vector<std::string> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                    "XAUTHORITY"};

TEST(ExecutableStart, WithoutAnyDisplayVariableItSaysSoAndExitsTwo) {
    // A plain start and one with the relaunch marker must end alike. The trace shows the argument
    // count, 1 or 3, to tell which one failed.
    for (std::vector<std::string> argv :
         {std::vector<std::string>{QUENLO_APP_EXECUTABLE},
          std::vector<std::string>{QUENLO_APP_EXECUTABLE, "-un", ql::privilege::kRelaunchMarker}}) {
        SCOPED_TRACE(argv.size());
        const testsupport::ToolResult r =
            testsupport::RunTool(argv, testsupport::EnvironmentWith({}, kDisplayVariables));
        EXPECT_EQ(r.exitCode, 2) << "-1 is a signal; stderr: " << r.err;
        EXPECT_NE(r.err.find(ql::privilege::kNoDisplayMessage), std::string::npos) << r.err;
    }
}

TEST(ExecutableStart, ADisplayWithoutAServerEndsWithTwoAndAClearMessage) {
    // With DISPLAY set the failure comes from opening the display, so the message quotes its
    // value. The test relies on no X server answering at :97.
    const testsupport::ToolResult r =
        testsupport::RunTool({QUENLO_APP_EXECUTABLE, "-un", ql::privilege::kRelaunchMarker},
                             testsupport::EnvironmentWith({"DISPLAY=:97"}, kDisplayVariables));
    EXPECT_EQ(r.exitCode, 2) << "-1 is a signal; stderr: " << r.err;
    EXPECT_NE(r.err.find("Quenlo needs a graphical desktop: the display \":97\" could not be opened."),
              std::string::npos)
        << r.err;
}

// Ten wrappers share names with the core's exports: an executable that exported them would capture the
// core's own calls of those names.
TEST(ExecutableSymbols, TheExecutableExportsNoFunctionOfItsOwn) {
    const testsupport::ToolResult r = testsupport::RunTool(
        {"nm", "-D", "--defined-only", QUENLO_APP_EXECUTABLE}, testsupport::EnvironmentWith({}));
    // An empty listing from a failed nm would let the searches below pass.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // nm ends its lines with the symbol name, so the leading space and the newline match whole
    // names only.
    for (const char* name : {"SectorScan", "ScanDrive", "QuickScan", "PhysicalSectorScan", "QL_WipeDrive",
                             "QL_RecoverDeletedPhysicalFiles", "QL_PausePhysicalEvent", "OV_ReadVolume"})
        EXPECT_EQ(r.out.find(std::string(" ") + name + "\n"), std::string::npos) << name;
    EXPECT_EQ(r.out.find("ql"), std::string::npos) << r.out;
}

} // namespace
