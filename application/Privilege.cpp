// The privileged start and the invoking user.
#include "Privilege.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Decides how the process starts and for which user a root process works. currentStartFacts
// gathers the facts, decideStart turns them into an action without touching the system, and
// relaunch spawns the privileged copy and waits for it. In that copy privilegedEnvironmentFrom
// works out the environment changes and the user. invokingUser reads the live environment again on
// each call, so PKEXEC_UID and SUDO_UID have to stay set for homeFolder, handToInvokingUser and
// commandForInvokingUser to keep the same answer.
extern char** environ;

namespace ql::privilege {

namespace {

constexpr char kRunuserPath[] = "/usr/sbin/runuser";
constexpr char kEnvPath[] = "/usr/bin/env";
constexpr char kExecPathKey[] = "org.freedesktop.policykit.exec.path";

// An unset variable gives nullopt and a set but empty one gives "", so callers can tell the two
// apart.
std::optional<std::string> valueOf(const Environment& env, const char* name) {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
}

// A user id written as plain decimal digits, within uid_t and not the "no user" value (uid_t)-1.
std::optional<uid_t> parseUid(const std::string& text) {
    // Ten digits hold the largest 32-bit id, 4294967295, and cannot overflow the 64-bit value
    // below.
    if (text.empty() || text.size() > 10) return std::nullopt;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value >= static_cast<uid_t>(-1)) return std::nullopt;
    return static_cast<uid_t>(value);
}

std::string trimmed(const std::string& s) {
    const char* space = " \t\r\n";
    size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    size_t last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

// stat follows links, so a link to a regular file counts; a failed stat reads as no file.
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string withoutTrailingSlashes(std::string path) {
    // Stopping at one character keeps the root folder: "/home/a//" becomes "/home/a", but "/"
    // stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

Environment currentEnvironment() {
    Environment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        // Splits at the first "=", so "A=b=c" gives A the value "b=c". If a name occurs twice,
        // emplace keeps the first.
        const char* eq = std::strchr(*entry, '=');
        if (!eq) continue;
        env.emplace(std::string(*entry, static_cast<size_t>(eq - *entry)), std::string(eq + 1));
    }
    return env;
}

DisplayEnvironment DisplayEnvironment::from(const Environment& env) {
    DisplayEnvironment d;
    d.display = valueOf(env, "DISPLAY");
    d.xauthority = valueOf(env, "XAUTHORITY");
    d.waylandDisplay = valueOf(env, "WAYLAND_DISPLAY");
    d.qpaPlatform = valueOf(env, "QT_QPA_PLATFORM");
    return d;
}

// The order of the checks matters. A missing display ends even a root process, with status 2. The
// marker is looked at before pkexec, so a relaunched copy that still lacks root runs as it is
// instead of spawning another.
StartDecision decideStart(const StartFacts& facts) {
    StartDecision d;
    if (!facts.display.hasDisplay()) {
        d.action = StartAction::Exit;
        d.message = kNoDisplayMessage;
        d.exitStatus = kNoDisplayStatus;
        return d;
    }
    if (facts.euid == 0) {
        d.action = StartAction::Run;
        return d;
    }
    // The size check keeps the program name itself from being taken for the marker.
    if (facts.args.size() > 1 && facts.args.back() == kRelaunchMarker) {
        d.action = StartAction::RunUnprivileged;
        d.message = "Quenlo runs without administrator rights: disks and memory cards may not open.";
        return d;
    }
    // The two checks below return this Exit with status 0; passing both turns it into Relaunch.
    d.action = StartAction::Exit;
    d.exitStatus = 0;
    if (!facts.pkexecPresent) {
        d.message = "Quenlo needs administrator rights to read disks, and " + facts.pkexecPath +
                    " is missing: install the pkexec package, or start Quenlo as root.";
        return d;
    }
    if (facts.executable.empty()) {
        d.message = "Quenlo cannot find its own executable to start it with administrator rights.";
        return d;
    }
    d.action = StartAction::Relaunch;
    d.argv.push_back(facts.pkexecPath);
    if (!facts.policyNamesExecutable) {
        // Without a policy for this executable pkexec drops the display: hand it over explicitly.
        d.argv.push_back(kEnvPath);
        if (facts.display.display) d.argv.push_back("DISPLAY=" + *facts.display.display);
        if (facts.display.xauthority) d.argv.push_back("XAUTHORITY=" + *facts.display.xauthority);
    }
    d.argv.push_back(facts.executable);
    d.argv.push_back("-un");
    // Must stay last, because the relaunched copy compares only args.back(). With a policy argv is
    // pkexec, executable, "-un", marker; without one, env and the display variables stand before
    // the executable.
    d.argv.push_back(kRelaunchMarker);
    return d;
}

StartFacts currentStartFacts(int argc, char** argv, const std::string& pkexecPath) {
    StartFacts f;
    for (int i = 0; i < argc; ++i)
        f.args.emplace_back(argv[i] ? argv[i] : "");
    f.euid = ::geteuid();
    f.display = DisplayEnvironment::from(currentEnvironment());
    char real[PATH_MAX];
    // On failure executable stays empty, which decideStart answers with a message instead of a
    // relaunch.
    if (::realpath("/proc/self/exe", real)) f.executable = real;
    f.pkexecPath = pkexecPath;
    // The file test is needed because X_OK on a folder means only that it may be searched.
    f.pkexecPresent = isFile(pkexecPath) && ::access(pkexecPath.c_str(), X_OK) == 0;
    f.policyNamesExecutable = !f.executable.empty() && policyNamesExecutable(kPolicyPath, f.executable);
    return f;
}

bool policyNamesExecutable(const std::string& policyPath, const std::string& executable) {
    std::ifstream in(policyPath);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string policy = text.str();
    const std::string open = std::string("key=\"") + kExecPathKey + "\"";
    // A plain text search, not an XML parse. It goes through every matching annotation, since a
    // policy can hold several actions, and needs an exact path match after trimming. A missing ">"
    // or closing tag ends the search, as no later annotation could be complete either.
    for (size_t at = policy.find(open); at != std::string::npos; at = policy.find(open, at + 1)) {
        size_t start = policy.find('>', at);
        if (start == std::string::npos) return false;
        size_t end = policy.find("</annotate>", start);
        if (end == std::string::npos) return false;
        if (trimmed(policy.substr(start + 1, end - start - 1)) == executable) return true;
    }
    return false;
}

int relaunch(const std::string& program, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow the strings in argv, which outlive the spawn; the array must end with a
    // null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns its error instead of setting errno, and does not search PATH, so program
    // has to be a path.
    int err = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, args.data(), environ);
    if (err != 0) {
        std::fprintf(stderr, "Quenlo: %s could not be started (%s); Quenlo ends.\n", program.c_str(),
                     std::strerror(err));
        return 0;
    }
    int status = 0;
    // A signal can interrupt the wait with EINTR; then it starts again, so that this copy does not
    // end before its child.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "Quenlo: waiting for %s failed (%s).\n", program.c_str(),
                         std::strerror(errno));
            return 0;
        }
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 126)
            std::fprintf(stderr, "Quenlo: administrator rights were not granted (the password dialog was "
                                 "dismissed, or no polkit agent runs); Quenlo ends.\n");
        else if (WEXITSTATUS(status) == 127)
            std::fprintf(stderr, "Quenlo: administrator rights were not granted (not authorised, or the "
                                 "authorisation failed); Quenlo ends.\n");
    }
    return 0;
}

std::optional<User> lookUpUser(uid_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, hence the fallback of 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit: the buffer doubles from, say, 16384 to 32768 and the
    // lookup repeats, up to 1 MiB. After any other failure, or without an entry, found is null.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found) return std::nullopt;
    // The entry's strings point into buffer, so they are copied out before it goes.
    User user;
    user.uid = found->pw_uid;
    user.gid = found->pw_gid;
    user.name = found->pw_name ? found->pw_name : "";
    user.home = found->pw_dir ? found->pw_dir : "";
    return user;
}

User invokingUserFrom(const Environment& env, uid_t euid, uid_t processUid, const UserLookup& lookup) {
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        // Without root both variables are ignored, and the process's own user is taken.
        if (euid != 0) break;
        auto text = valueOf(env, name);
        if (!text) continue;
        auto uid = parseUid(*text);
        // A malformed id, like one the lookup does not know, moves on to the next variable and at
        // last to processUid.
        if (!uid) continue;
        if (auto user = lookup(*uid)) {
            user->home = withoutTrailingSlashes(user->home);
            return *user;
        }
    }
    if (auto user = lookup(processUid)) {
        user->home = withoutTrailingSlashes(user->home);
        return *user;
    }
    // The name stays empty here, which makes commandForUser run the program directly, without
    // runuser.
    User fallback;
    fallback.uid = processUid;
    fallback.gid = ::getgid();
    fallback.home = withoutTrailingSlashes(valueOf(env, "HOME").value_or("/"));
    return fallback;
}

PrivilegedEnvironment privilegedEnvironmentFrom(const Environment& env, uid_t euid, uid_t uid,
                                                const UserLookup& lookup) {
    PrivilegedEnvironment p;
    p.environment = env;
    p.privilegedCopy = euid == 0 && (env.count("PKEXEC_UID") || env.count("SUDO_UID"));
    if (p.privilegedCopy) {
        for (auto it = p.environment.begin(); it != p.environment.end();) {
            if (it->first.rfind("QUENLO_", 0) == 0) {
                p.removed.push_back(it->first);
                // erase returns the next entry, so the iterator advances by itself only when
                // nothing was removed.
                it = p.environment.erase(it);
            } else {
                ++it;
            }
        }
        // A platform that is already set is kept. A new one goes into both maps: added for main()
        // to apply, environment for a complete result.
        if (p.environment.count("DISPLAY") && !p.environment.count("QT_QPA_PLATFORM")) {
            p.added["QT_QPA_PLATFORM"] = "xcb";
            p.environment["QT_QPA_PLATFORM"] = "xcb";
        }
    }
    p.user = invokingUserFrom(p.environment, euid, uid, lookup);
    return p;
}

User invokingUser() {
    return invokingUserFrom(currentEnvironment(), ::geteuid(), ::getuid(), lookUpUser);
}

std::string homeFolder() {
    return invokingUser().home;
}

std::string expandTilde(const std::string& path) {
    if (path == "~") return homeFolder();
    // substr(1) keeps the slash: with the home "/home/a", "~/b" becomes "/home/a/b". A form such
    // as "~name/b" passes through unchanged.
    if (path.rfind("~/", 0) == 0) return homeFolder() + path.substr(1);
    return path;
}

bool handToInvokingUser(const std::string& path) {
    if (::geteuid() != 0) return true;
    User user = invokingUser();
    if (user.uid == 0) return true;
    // lchown changes a link itself, not its target. On failure the path keeps its owner and the
    // caller gets false.
    if (::lchown(path.c_str(), user.uid, user.gid) == 0) return true;
    std::fprintf(stderr, "Quenlo: %s could not be given to %s (%s)\n", path.c_str(), user.name.c_str(),
                 std::strerror(errno));
    return false;
}

std::vector<std::string> commandForUser(const User& user, uid_t euid, const DisplayEnvironment& display,
                                        const std::string& program, const std::vector<std::string>& args,
                                        const std::function<bool(const std::string&)>& fileExists) {
    std::vector<std::string> argv;
    // runuser is given the user by name, so an entry without one cannot take this way.
    if (euid == 0 && user.uid != 0 && !user.name.empty()) {
        const std::string runtime = "/run/user/" + std::to_string(user.uid);
        // "--" ends runuser's own options; env then sets the variables that follow and starts the
        // program.
        argv = {kRunuserPath, "-u", user.name, "--", kEnvPath};
        if (display.display) argv.push_back("DISPLAY=" + *display.display);
        // The variable wins over the file in the user's home; with neither, XAUTHORITY is not
        // passed.
        if (display.xauthority)
            argv.push_back("XAUTHORITY=" + *display.xauthority);
        else if (fileExists(user.home + "/.Xauthority"))
            argv.push_back("XAUTHORITY=" + user.home + "/.Xauthority");
        argv.push_back("XDG_RUNTIME_DIR=" + runtime);
        // For uid 1000 this gives unix:path=/run/user/1000/bus, the usual place of a systemd user
        // session's bus.
        argv.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
    }
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string> commandForInvokingUser(const std::string& program,
                                                const std::vector<std::string>& args) {
    return commandForUser(invokingUser(), ::geteuid(), DisplayEnvironment::from(currentEnvironment()),
                          program, args, isFile);
}

} // namespace ql::privilege
