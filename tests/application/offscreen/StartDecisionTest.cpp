// The start: decided by the effective user id, the display first; the relaunch through pkexec.
#include "Privilege.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace privilege = ql::privilege;
using privilege::StartAction;

// Feeds hand-made facts to the start decision and checks the action, the command line, the message
// and the exit status that come back. The facts are plain values set by each table row, so neither
// the real user id nor the real environment is handed in. Two further groups check what feeds and
// follows that decision: whether a policy file names the executable, and what happens when a
// pkexec command line is run. The last group runs a small shell script in place of pkexec; the
// script leaves its arguments in a file beside itself, which the test reads back afterwards.
constexpr char kExe[] = "/opt/q/Quenlo.app/Contents/Linux/Quenlo";
constexpr char kPkexec[] = "/usr/bin/pkexec";
// Held as a std::string so that the case with a different ending can append to it.
const std::string kMarker = privilege::kRelaunchMarker;

// The fields up to executable are the facts handed in; those from action on are what must come
// back. Rows are filled by position, so a new field has to be added at the same place in every
// row.
struct StartCase {
    const char* name;
    std::vector<std::string> args;
    uid_t euid;
    std::vector<std::pair<std::string, std::string>> env;
    bool pkexecPresent;
    bool policy;
    // Empty stands for an executable path that could not be found out; the start then ends with a
    // message.
    std::string executable;
    StartAction action;
    // Compared for every action, so it must be empty for each one except Relaunch.
    std::vector<std::string> argv;
    const char* messagePart; // nullptr: no message
    // Compared only for Exit; the 0 in the other rows is a filler.
    int exitStatus;
};

const std::vector<std::pair<std::string, std::string>> kX11 = {{"DISPLAY", ":0"},
                                                               {"XAUTHORITY", "/home/alice/.Xauthority"}};

// Together the rows fix the order of the checks. A missing display wins over everything, even root
// and the marker: NoDisplayAsRoot and NoDisplayWithMarker both exit with 2. Next, root runs with
// or without the marker. Without root, the marker as last argument stops a second relaunch, and
// any other arguments lead to pkexec. The marker counts only as a whole last argument after the
// program name.
std::vector<StartCase> startCases() {
    // The command line when the policy names the executable. Without the policy, /usr/bin/env and
    // the display variables that are set go between pkexec and the executable.
    const std::vector<std::string> relaunch = {kPkexec, kExe, "-un", kMarker};
    const std::vector<std::string> none;
    const char* noDisplay = privilege::kNoDisplayMessage;
    // clang-format off
    return {
        // name, args, euid, environment, pkexec present, policy installed, executable ->
        //     action, argv, part of the message, exit status
        {"RootRuns", {"Quenlo"}, 0, kX11, true, false, kExe,
            StartAction::Run, none, nullptr, 0},
        {"RootWithMarkerRuns", {"Quenlo", "-un", kMarker}, 0, kX11, true, false, kExe,
            StartAction::Run, none, nullptr, 0},
        {"MarkerWithoutRootRunsUnprivileged", {"Quenlo", "-un", kMarker}, 1000, kX11, true, true, kExe,
            StartAction::RunUnprivileged, none, "without administrator rights", 0},
        {"NoArgumentsWithPolicy", {"Quenlo"}, 1000, kX11, true, true, kExe,
            StartAction::Relaunch, relaunch, nullptr, 0},
        {"NoArgumentsWithoutPolicyPassesTheDisplay", {"Quenlo"}, 1000, kX11, true, false, kExe,
            StartAction::Relaunch,
            {kPkexec, "/usr/bin/env", "DISPLAY=:0", "XAUTHORITY=/home/alice/.Xauthority", kExe, "-un", kMarker},
            nullptr, 0},
        {"OtherLastArgument", {"Quenlo", "--help"}, 1000, kX11, true, true, kExe,
            StartAction::Relaunch, relaunch, nullptr, 0},
        {"MarkerNotLast", {"Quenlo", kMarker, "x"}, 1000, kX11, true, true, kExe,
            StartAction::Relaunch, relaunch, nullptr, 0},
        {"MarkerAsProgramNameOnly", {kMarker}, 1000, kX11, true, true, kExe,
            StartAction::Relaunch, relaunch, nullptr, 0},
        {"MarkerWithADifferentEnding", {"Quenlo", kMarker + "x"}, 1000, kX11, true, true, kExe,
            StartAction::Relaunch, relaunch, nullptr, 0},
        {"OnlyDisplaySetPassesOnlyIt", {"Quenlo"}, 1000, {{"DISPLAY", ":1"}}, true, false, kExe,
            StartAction::Relaunch, {kPkexec, "/usr/bin/env", "DISPLAY=:1", kExe, "-un", kMarker}, nullptr, 0},
        {"WaylandOnlyPassesNothing", {"Quenlo"}, 1000, {{"WAYLAND_DISPLAY", "wayland-0"}}, true, false, kExe,
            StartAction::Relaunch, {kPkexec, "/usr/bin/env", kExe, "-un", kMarker}, nullptr, 0},
        {"PlatformVariableCountsAsADisplay", {"Quenlo"}, 0, {{"QT_QPA_PLATFORM", "offscreen"}}, true, false, kExe,
            StartAction::Run, none, nullptr, 0},
        {"NoDisplayAsRoot", {"Quenlo"}, 0, {}, true, true, kExe,
            StartAction::Exit, none, noDisplay, 2},
        {"NoDisplayBeforeAnyRelaunch", {"Quenlo"}, 1000, {{"XAUTHORITY", "/x"}}, true, true, kExe,
            StartAction::Exit, none, noDisplay, 2},
        {"NoDisplayWithMarker", {"Quenlo", "-un", kMarker}, 1000, {}, true, true, kExe,
            StartAction::Exit, none, noDisplay, 2},
        {"PkexecMissing", {"Quenlo"}, 1000, kX11, false, true, kExe,
            StartAction::Exit, none, "pkexec", 0},
        {"OwnExecutableUnknown", {"Quenlo"}, 1000, kX11, true, true, "",
            StartAction::Exit, none, "own executable", 0},
    };
    // clang-format on
}

// All expectations in the loop are non-fatal, so one failing row does not hide the rows after it.
TEST(StartDecision, Table) {
    for (const StartCase& c : startCases()) {
        SCOPED_TRACE(c.name);
        privilege::StartFacts facts;
        facts.args = c.args;
        facts.euid = c.euid;
        privilege::Environment env(c.env.begin(), c.env.end());
        facts.display = privilege::DisplayEnvironment::from(env);
        facts.executable = c.executable;
        // Set in every row, even where pkexec is absent: presence is a separate fact, and the path
        // alone must not count as proof of it.
        facts.pkexecPath = kPkexec;
        facts.pkexecPresent = c.pkexecPresent;
        facts.policyNamesExecutable = c.policy;

        const privilege::StartDecision d = privilege::decideStart(facts);
        EXPECT_EQ(d.action, c.action);
        EXPECT_EQ(d.argv, c.argv);
        // A null part demands an empty message; it does not mean that the message goes unchecked.
        if (c.messagePart)
            EXPECT_NE(d.message.find(c.messagePart), std::string::npos) << d.message;
        else
            EXPECT_EQ(d.message, "");
        if (c.action == StartAction::Exit) {
            EXPECT_EQ(d.exitStatus, c.exitStatus);
        }
    }
}

// The answer must be true only for the right key, a closed element and the same path as a whole.
// The <action> element around the annotation is not required, as the second case shows.
TEST(StartDecision, ThePolicyNamesTheExecutableOnlyByItsExecPath) {
    testsupport::TempDir dir;
    // Each call overwrites the same file. The stream is a temporary that closes at the end of its
    // statement, so the text is on disk before the path is returned.
    auto policyWith = [&](const std::string& body) {
        const std::string path = dir.Join("p.policy");
        std::ofstream(path) << body;
        return path;
    };
    const std::string annotate =
        "<annotate key=\"org.freedesktop.policykit.exec.path\">" + std::string(kExe) + "</annotate>";
    EXPECT_TRUE(privilege::policyNamesExecutable(policyWith("<action>" + annotate + "</action>"), kExe));
    // White space and line breaks around the path are ignored.
    EXPECT_TRUE(privilege::policyNamesExecutable(
        policyWith("<annotate key=\"org.freedesktop.policykit.exec.path\">\n  " + std::string(kExe) +
                   "\n</annotate>"),
        kExe));
    EXPECT_FALSE(privilege::policyNamesExecutable(policyWith(annotate), "/other/Quenlo"));
    // The path in the file is a beginning of the one asked for, so a comparison by prefix would
    // wrongly accept it.
    EXPECT_FALSE(privilege::policyNamesExecutable(policyWith(annotate), std::string(kExe) + "x"));
    // The right path under another key does not count.
    EXPECT_FALSE(privilege::policyNamesExecutable(
        policyWith("<annotate key=\"org.freedesktop.policykit.exec.allow_gui\">" + std::string(kExe) +
                   "</annotate>"),
        kExe));
    // An element that is never closed is no match, although key and path are both there.
    EXPECT_FALSE(privilege::policyNamesExecutable(
        policyWith("<annotate key=\"org.freedesktop.policykit.exec.path\">" + std::string(kExe)), kExe));
    // A file that cannot be read answers false, the same as a policy for another program.
    EXPECT_FALSE(privilege::policyNamesExecutable(dir.Join("missing.policy"), kExe));
}

// A stand-in for pkexec that records its arguments and answers a given status.
std::string standIn(const testsupport::TempDir& dir, int status) {
    // The status is part of the name, so each script has its own argument record and one row
    // cannot read the record of another.
    const std::string path = dir.Join("pkexec-" + std::to_string(status));
    // The shell repeats the printf format for each argument, giving one line per argument. $0 is
    // the script's own path, which puts the record next to it. The stream must be closed before
    // the script is run, because Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\nexit " << status << "\n";
    // A file made by ofstream has no execute permission.
    chmod(path.c_str(), 0755);
    return path;
}

// If the script never ran there is no record and the list is empty, so the comparison in the test
// fails instead of passing unnoticed.
std::vector<std::string> recordedArgs(const std::string& standInPath) {
    std::ifstream in(standInPath + ".argv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Relaunch, ExitsZeroWhateverPkexecAnswersAndSaysWhyItEnded) {
    testsupport::TempDir dir;
    struct Row {
        int status;
        const char* stderrPart; // nullptr: nothing on stderr
    };
    // Only 126 and 127 give a line on stderr. A plain 1 stays silent, like 0, and all four still
    // end with exit status 0.
    const Row rows[] = {{0, nullptr}, {126, "not granted"}, {127, "not granted"}, {1, nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        const std::string program = standIn(dir, r.status);
        const std::vector<std::string> argv = {program, "/usr/bin/env", "DISPLAY=:5", kExe, "-un", kMarker};
        // The capture encloses the relaunch alone and works on the file descriptor, so output of
        // the child process would show up in it too.
        testing::internal::CaptureStderr();
        const int exitStatus = privilege::relaunch(program, argv);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(exitStatus, 0);
        // The first element is the program itself, which "$@" leaves out.
        EXPECT_EQ(recordedArgs(program), std::vector<std::string>(argv.begin() + 1, argv.end()));
        if (r.stderrPart)
            EXPECT_NE(err.find(r.stderrPart), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

TEST(Relaunch, AMissingPkexecExitsZeroWithALine) {
    testsupport::TempDir dir;
    const std::string program = dir.Join("no-such-pkexec");
    testing::internal::CaptureStderr();
    // Nothing exists at this path, so no process can report a status; the call itself has to
    // answer 0 and write the line.
    EXPECT_EQ(privilege::relaunch(program, {program, kExe, "-un", kMarker}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not be started"), std::string::npos) << err;
}

} // namespace
