// The privileged start and the invoking user.
//
// Quenlo reads raw disk devices, so it runs as root. A copy started by a normal user relaunches itself
// through pkexec and ends; the root copy then works for the user who started it (PKEXEC_UID, else
// SUDO_UID): that user's home stands for "~", what the process creates for the user is handed to that
// user, and programs started for the user (a browser, a file manager, a disk utility) run as that user.
//
// Nothing here changes the process environment; the one place that does is main().
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ql::privilege {

// The last argument that marks the relaunched copy. It only stops a relaunch loop: rights are decided by
// the effective user id, never by the marker.
inline constexpr char kRelaunchMarker[] = "npisNqmycx";
inline constexpr char kPkexecPath[] = "/usr/bin/pkexec";
// polkit reads actions from this one folder, whatever the install prefix.
inline constexpr char kPolicyPath[] = "/usr/share/polkit-1/actions/org.quenlo.Quenlo.policy";

inline constexpr char kNoDisplayMessage[] = "Quenlo needs a graphical desktop: no display was found.";
inline constexpr int kNoDisplayStatus = 2;

using Environment = std::map<std::string, std::string>;

// The process environment as a map.
Environment currentEnvironment();

// The variables that say where windows go.
struct DisplayEnvironment {
    std::optional<std::string> display;        // DISPLAY
    std::optional<std::string> xauthority;     // XAUTHORITY
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    std::optional<std::string> qpaPlatform;    // QT_QPA_PLATFORM

    static DisplayEnvironment from(const Environment& env);
    bool hasDisplay() const { return display || waylandDisplay || qpaPlatform; }
};

// Everything the start depends on, gathered once so that the decision is a pure function.
struct StartFacts {
    std::vector<std::string> args; // argv, program name first
    uid_t euid = 0;
    DisplayEnvironment display;
    std::string executable;     // realpath of /proc/self/exe, "" when unknown
    std::string pkexecPath;     // the program that asks for administrator rights
    bool pkexecPresent = false; // pkexecPath is an executable file
    bool policyNamesExecutable = false;
};

enum class StartAction {
    Run,             // root: run the application
    RunUnprivileged, // the relaunch marker without root: run with the user's own rights
    Relaunch,        // spawn argv (pkexecPath first), wait, exit 0
    Exit,            // end with exitStatus
};

struct StartDecision {
    StartAction action = StartAction::Exit;
    std::vector<std::string> argv; // for Relaunch
    std::string message;           // one line for stderr, "" for none
    int exitStatus = 0;            // for Exit
};

StartDecision decideStart(const StartFacts& facts);

// The facts of this process; pkexecPath is the program a relaunch would spawn.
StartFacts currentStartFacts(int argc, char** argv, const std::string& pkexecPath);

// True when the policy file at policyPath gives `executable` as its exec.path.
bool policyNamesExecutable(const std::string& policyPath, const std::string& executable);

// Spawns program with argv (no shell) and the current environment, waits for it, and returns the status
// the first copy exits with: always 0. A missing program, or the answers 126 (not authorised) and 127
// (authorisation failed), leave a line on stderr.
int relaunch(const std::string& program, const std::vector<std::string>& argv);

// ---- The invoking user ----

struct User {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
};

using UserLookup = std::function<std::optional<User>(uid_t)>;

// The password database entry of uid.
std::optional<User> lookUpUser(uid_t uid);

// For a root process, the user named by PKEXEC_UID, else by SUDO_UID; otherwise, and when neither names
// a user of the lookup, the user of processUid.
User invokingUserFrom(const Environment& env, uid_t euid, uid_t processUid, const UserLookup& lookup);

// What main() does to the environment of the privileged copy (root started through pkexec or sudo): the
// test seams (QUENLO_*) go, so a caller cannot steer what root opens, and the windows go to the X display
// (the user's Wayland socket is not root's to use).
struct PrivilegedEnvironment {
    bool privilegedCopy = false;
    Environment environment;          // env with the changes applied
    std::vector<std::string> removed; // names main() unsets
    Environment added;                // what main() sets
    User user;                        // the invoking user: home and owner for everything done for them
};

PrivilegedEnvironment privilegedEnvironmentFrom(const Environment& env, uid_t euid, uid_t uid,
                                                const UserLookup& lookup);

// The invoking user of this process (reads PKEXEC_UID / SUDO_UID each time).
User invokingUser();

// That user's home folder, without a trailing slash.
std::string homeFolder();

// "~" and "~/..." with the invoking user's home; any other path unchanged.
std::string expandTilde(const std::string& path);

// Gives path (not what a link points to) to the invoking user when the process is root working for
// another user; true when done or nothing had to be done.
bool handToInvokingUser(const std::string& path);

// The argv that runs program with args for `user`: as it stands when the process is not root or the
// user is root; else through runuser with the user's display and session bus.
std::vector<std::string> commandForUser(const User& user, uid_t euid, const DisplayEnvironment& display,
                                        const std::string& program, const std::vector<std::string>& args,
                                        const std::function<bool(const std::string&)>& fileExists);

// commandForUser for the invoking user of this process.
std::vector<std::string> commandForInvokingUser(const std::string& program,
                                                const std::vector<std::string>& args);

} // namespace ql::privilege
