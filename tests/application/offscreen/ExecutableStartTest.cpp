// The built executable without a display: a clear message and the status 2, never a signal.
#include "Privilege.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                    "XAUTHORITY"};

TEST(ExecutableStart, WithoutAnyDisplayVariableItSaysSoAndExitsTwo) {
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
    const testsupport::ToolResult r =
        testsupport::RunTool({QUENLO_APP_EXECUTABLE, "-un", ql::privilege::kRelaunchMarker},
                             testsupport::EnvironmentWith({"DISPLAY=:97"}, kDisplayVariables));
    EXPECT_EQ(r.exitCode, 2) << "-1 is a signal; stderr: " << r.err;
    EXPECT_NE(r.err.find("Quenlo needs a graphical desktop: the display \":97\" could not be opened."),
              std::string::npos)
        << r.err;
}

} // namespace
