// The privileged copy's environment and the invoking user: home, ownership, programs started as that user.
#include "Privilege.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace privilege = ql::privilege;
using privilege::Environment;
using privilege::User;

// Checks how a root process finds the user it works for and passes files and programs on to that
// user. The two table tests hand in the environment, the ids and the lookups as arguments, so they
// need neither root nor real accounts; fakeUsers is such a lookup and knows just 0, 1000 and 1001.
// The InvokingUser tests set real process variables through ScopedVariable, which puts the old
// values back, and skip unless they run as root on a machine with user 65534.
std::optional<User> fakeUsers(uid_t uid) {
    switch (uid) {
    case 0:
        return User{0, 0, "root", "/root"};
    case 1000:
        return User{1000, 1000, "alice", "/home/alice"};
    case 1001:
        return User{1001, 100, "bob", "/home/bob/"};
    default:
        return std::nullopt;
    }
}

struct EnvCase {
    const char* name;
    uid_t euid;
    uid_t uid;
    Environment env;
    bool privilegedCopy;
    // Compared as a vector, so the order of the names counts too.
    std::vector<std::string> removed;
    const char* user;
    const char* home;
    bool xcb = false; // QT_QPA_PLATFORM=xcb added
};

TEST(PrivilegedEnvironment, Table) {
    const Environment seams = {{"QUENLO_APP_BUNDLE", "/tmp/evil.app"},
                               {"QUENLO_SYSROOT", "/tmp/root"},
                               {"PATH", "/usr/bin"},
                               {"DISPLAY", ":0"}};
    auto with = [&](Environment extra) {
        Environment env = seams;
        // insert does not replace a key that is present, so a row can add variables but not change
        // the four common ones.
        env.insert(extra.begin(), extra.end());
        return env;
    };
    const std::vector<std::string> both = {"QUENLO_APP_BUNDLE", "QUENLO_SYSROOT"};
    // At root, PKEXEC_UID or SUDO_UID makes the start a privileged copy even if the value names no
    // user: with 4000000000 or -1 the user stays root, yet the two variables are removed. The
    // whole value must be a number, so 1000x is not read as 1000. Without root PKEXEC_UID is
    // ignored, and 0 does not turn user 1000 into root.
    const EnvCase cases[] = {
        {"Pkexec", 0, 0, with({{"PKEXEC_UID", "1000"}}), true, both, "alice", "/home/alice", true},
        {"Sudo", 0, 0, with({{"SUDO_UID", "1001"}}), true, both, "bob", "/home/bob", true},
        {"PkexecBeforeSudo", 0, 0, with({{"PKEXEC_UID", "1000"}, {"SUDO_UID", "1001"}}), true, both, "alice",
         "/home/alice", true},
        {"NotANumberFallsToSudo", 0, 0, with({{"PKEXEC_UID", "1000x"}, {"SUDO_UID", "1001"}}), true, both,
         "bob", "/home/bob", true},
        {"NoSuchUserIsRoot", 0, 0, with({{"PKEXEC_UID", "4000000000"}}), true, both, "root", "/root", true},
        {"NegativeIsNoUser", 0, 0, with({{"SUDO_UID", "-1"}}), true, both, "root", "/root", true},
        {"AChosenPlatformStays", 0, 0, with({{"PKEXEC_UID", "1000"}, {"QT_QPA_PLATFORM", "offscreen"}}), true,
         both, "alice", "/home/alice"},
        {"PlainRootKeepsSeamsAndRoot", 0, 0, seams, false, {}, "root", "/root"},
        {"NotRootIsItself", 1000, 1000, with({{"PKEXEC_UID", "0"}}), false, {}, "alice", "/home/alice"},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const privilege::PrivilegedEnvironment p =
            privilege::privilegedEnvironmentFrom(c.env, c.euid, c.uid, fakeUsers);
        EXPECT_EQ(p.privilegedCopy, c.privilegedCopy);
        EXPECT_EQ(p.removed, c.removed);
        for (const std::string& name : c.removed)
            EXPECT_EQ(p.environment.count(name), 0u);
        EXPECT_EQ(p.environment.at("PATH"), "/usr/bin");
        EXPECT_EQ(p.environment.at("DISPLAY"), ":0");
        // Shows that nothing else was lost or added. In the Pkexec row 5 variables go in, 2 are
        // removed and 1 is added, which leaves 4.
        EXPECT_EQ(p.environment.size(), c.env.size() - c.removed.size() + (c.xcb ? 1 : 0));
        // The platform is added only in a privileged copy that has none chosen, and it must then
        // be listed in added as well.
        if (c.xcb) {
            EXPECT_EQ(p.added, (Environment{{"QT_QPA_PLATFORM", "xcb"}}));
            EXPECT_EQ(p.environment.at("QT_QPA_PLATFORM"), "xcb");
        } else {
            EXPECT_TRUE(p.added.empty());
        }
        EXPECT_EQ(p.user.name, c.user);
        // The lookup gives the home of user 1001 with a slash at its end while the rows expect
        // none, so the slash has to be dropped.
        EXPECT_EQ(p.user.home, c.home);
    }
}

struct CommandCase {
    const char* name;
    User user;
    uid_t euid;
    Environment env;
    bool userHasXauthority;
    std::vector<std::string> argv;
};

// The expected command is the runuser prefix, then the variables, then the program with its
// arguments, and the order counts. DISPLAY and XAUTHORITY appear only when known, and a given
// XAUTHORITY goes before the file in the home folder. If the user is root or the process is not,
// the bare command is expected.
TEST(CommandForUser, RunsAsTheInvokingUserWithTheirSession) {
    const User alice{1000, 1000, "alice", "/home/alice"};
    // The two dashes end the options of runuser; env then sets the NAME=value words that follow
    // and starts the program after them.
    const std::vector<std::string> asAlice = {"/usr/sbin/runuser", "-u", "alice", "--", "/usr/bin/env"};
    // Built from the user's id, not from the environment handed in, so it is expected even in the
    // row without a display.
    const std::string runtime = "XDG_RUNTIME_DIR=/run/user/1000";
    const std::string bus = "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus";
    // Takes the first list by value, so the common prefix stays unchanged for the next row.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> open = {"/usr/bin/xdg-open", "https://example.org/"};
    // clang-format off
    const CommandCase cases[] = {
        {"DisplayAndTheUsersXauthority", alice, 0, {{"DISPLAY", ":0"}}, true,
            join(asAlice, join({"DISPLAY=:0", "XAUTHORITY=/home/alice/.Xauthority", runtime, bus}, open))},
        {"TheGivenXauthorityFirst", alice, 0, {{"DISPLAY", ":0"}, {"XAUTHORITY", "/run/user/1000/gdm/Xauthority"}},
            true, join(asAlice, join({"DISPLAY=:0", "XAUTHORITY=/run/user/1000/gdm/Xauthority", runtime, bus}, open))},
        {"NoXauthorityAnywhere", alice, 0, {{"DISPLAY", ":0"}}, false,
            join(asAlice, join({"DISPLAY=:0", runtime, bus}, open))},
        {"NoDisplay", alice, 0, {}, false, join(asAlice, join({runtime, bus}, open))},
        {"RootWorkingForRoot", User{0, 0, "root", "/root"}, 0, {{"DISPLAY", ":0"}}, true, open},
        {"NotRoot", alice, 1000, {{"DISPLAY", ":0"}}, true, open},
    };
    // clang-format on
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool hasXauthority = c.userHasXauthority;
        // Answers for the user's own .Xauthority alone and says no to any other path, so the
        // result does not depend on files of this machine.
        auto exists = [&](const std::string& path) {
            return hasXauthority && path == c.user.home + "/.Xauthority";
        };
        EXPECT_EQ(privilege::commandForUser(c.user, c.euid, privilege::DisplayEnvironment::from(c.env),
                                            open[0], {open[1]}, exists),
                  c.argv);
    }
}

// Sets one variable for the scope of a test; the process environment is ours to change here, the
// application's functions never change it.
class ScopedVariable {
public:
    // The old value is copied into a string at once, because setenv may invalidate the pointer
    // from getenv. A null value removes the variable for the scope.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    // Empty when the variable was not set, which differs from a variable set to an empty text; the
    // destructor then removes it again.
    std::optional<std::string> old_;
};

class InvokingUser : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the bodies may use nobody_ without
    // checking it.
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "the invoking user is read from PKEXEC_UID only by a root process";
        nobody_ = privilege::lookUpUser(65534);
        if (!nobody_) GTEST_SKIP() << "no user 65534 on this machine";
    }
    std::optional<User> nobody_;
};

TEST_F(InvokingUser, EveryFunctionReadsTheVariablesAndLeavesTheEnvironmentAsItWas) {
    ScopedVariable pkexec("PKEXEC_UID", "65534");
    ScopedVariable sudo("SUDO_UID", nullptr);
    ScopedVariable seam("QUENLO_SLEEP_LOG", "/tmp/unused");
    testsupport::TempDir dir;
    const std::string file = dir.Join("recovered.jpg");
    std::ofstream(file) << "x";
    // Taken after the three variables are set, so the comparison at the end covers them too.
    const Environment before = privilege::currentEnvironment();

    EXPECT_EQ(privilege::invokingUser().uid, 65534u);
    EXPECT_EQ(privilege::homeFolder(), nobody_->home);
    // A tilde is expanded only at the start, alone or before a slash; the form with a user name
    // and a tilde further inside stay as they are.
    EXPECT_EQ(privilege::expandTilde("~/RecoveredFiles/"), nobody_->home + "/RecoveredFiles/");
    EXPECT_EQ(privilege::expandTilde("~"), nobody_->home);
    EXPECT_EQ(privilege::expandTilde("/media/~x"), "/media/~x");
    EXPECT_EQ(privilege::expandTilde("~root/x"), "~root/x");
    EXPECT_TRUE(privilege::handToInvokingUser(file));
    const std::vector<std::string> argv = privilege::commandForInvokingUser("/usr/bin/xdg-open", {"/tmp"});
    EXPECT_EQ(argv.front(), "/usr/sbin/runuser");
    // An array, since argv needs writable characters; the list ends with a null pointer like the
    // one main receives.
    char program[] = "Quenlo";
    char* args[] = {program, nullptr};
    // The results of this call and the next are dropped: they are made only to show that they
    // leave the process environment alone.
    privilege::decideStart(privilege::currentStartFacts(1, args, privilege::kPkexecPath));
    privilege::privilegedEnvironmentFrom(before, 0, 0, privilege::lookUpUser);

    EXPECT_EQ(privilege::currentEnvironment(), before);
}

TEST_F(InvokingUser, WhatIsCreatedForTheUserBecomesTheirsButNotWhatALinkPointsAt) {
    ScopedVariable pkexec("PKEXEC_UID", "65534");
    testsupport::TempDir dir;
    const std::string target = dir.Join("root-owned");
    std::ofstream(target) << "x";
    const std::string link = dir.Join("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string folder = dir.Join("26Dec24_15_04_09_Recovered");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

    EXPECT_TRUE(privilege::handToInvokingUser(folder));
    // True for a link as well, but only the link itself changes hands; its target is checked
    // below.
    EXPECT_TRUE(privilege::handToInvokingUser(link));
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, nobody_->gid);
    // lstat reads the owner of the link, while the stat further down follows it to the target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the link's target keeps its owner";
    EXPECT_FALSE(privilege::handToInvokingUser(dir.Join("missing")));
}

TEST_F(InvokingUser, PlainRootWorksForRoot) {
    ScopedVariable pkexec("PKEXEC_UID", nullptr);
    ScopedVariable sudo("SUDO_UID", nullptr);
    EXPECT_EQ(privilege::invokingUser().uid, 0u);
    EXPECT_EQ(privilege::homeFolder(), privilege::lookUpUser(0)->home);
    // With neither variable set the user is root, so the command comes back without the runuser
    // prefix.
    EXPECT_EQ(privilege::commandForInvokingUser("/usr/bin/xdg-open", {"/tmp"}),
              (std::vector<std::string>{"/usr/bin/xdg-open", "/tmp"}));
}

} // namespace
