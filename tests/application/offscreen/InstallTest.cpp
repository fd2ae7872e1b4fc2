// cmake --install: the application folder under lib/quenlo, bin/quenlo, the desktop entry and the polkit
// policy naming the installed executable, staged under DESTDIR.
#include "Privilege.h"
#include "TempDir.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Installs the finished build into a temporary stage folder and inspects what arrives there:
// modes, resources, the link, and the text of the desktop entry and the policy. Two kinds of path
// are kept apart: with the stage folder in front a path tells where a file lies during the test,
// without it the path is what the installed files must name. readFile gives an empty string for a
// file it cannot open, so a missing file fails the text searches.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Install, PlacesTheApplicationTheLinkTheDesktopEntryAndThePolicy) {
    testsupport::TempDir stage;
    const std::string prefix = "/opt/quenlo-install-test";
    const testsupport::ToolResult r =
        testsupport::RunTool({QUENLO_CMAKE_COMMAND, "--install", QUENLO_BUILD_DIR, "--prefix", prefix},
                             testsupport::EnvironmentWith({"DESTDIR=" + stage.Path()}));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string root = stage.Path() + prefix;
    // Has no stage folder in front, because the policy must name the program where it will finally
    // run.
    const std::string exe = prefix + "/lib/quenlo/Quenlo.app/Contents/Linux/Quenlo";

    struct stat st;
    ASSERT_EQ(stat((stage.Path() + exe).c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    for (const char* part : {"/lib/quenlo/Quenlo.app/Contents/Resources/Localizable.strings",
                             "/lib/quenlo/Quenlo.app/Contents/Resources/HELP_QL/main_help.htm",
                             "/lib/quenlo/Quenlo.app/Contents/Resources/scan_mouseOver_1.png",
                             "/lib/quenlo/Quenlo.app/Contents/FileHeader/QLHeaders.dat",
                             "/lib/quenlo/Quenlo.app/Contents/PlugIns/Fat32.bundle/Contents/Linux/Fat32.so",
                             "/share/icons/hicolor/128x128/apps/quenlo.png"})
        EXPECT_EQ(stat((root + part).c_str(), &st), 0) << part;

    // readlink adds no terminating zero; the zeroed buffer and the size less one provide it.
    char link[PATH_MAX] = {};
    ASSERT_GT(readlink((root + "/bin/quenlo").c_str(), link, sizeof link - 1), 0);
    // Relative to bin, so the link leads to the program in the stage folder as well as under the
    // real prefix.
    EXPECT_STREQ(link, "../lib/quenlo/Quenlo.app/Contents/Linux/Quenlo");

    const std::string desktop = readFile(root + "/share/applications/quenlo.desktop");
    EXPECT_NE(desktop.find("Exec=" + prefix + "/bin/quenlo\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("Name=Quenlo\n"), std::string::npos);

    // The policy has a fixed place, so it lies below the stage folder but not below the prefix.
    const std::string policyPath = stage.Path() + ql::privilege::kPolicyPath;
    const std::string policy = readFile(policyPath);
    EXPECT_TRUE(ql::privilege::policyNamesExecutable(policyPath, exe)) << policy;
    EXPECT_NE(policy.find("<annotate key=\"org.freedesktop.policykit.exec.allow_gui\">true</annotate>"),
              std::string::npos);
    EXPECT_NE(policy.find("<allow_active>auth_admin_keep</allow_active>"), std::string::npos);
}

} // namespace
