// Runs an external tool through posix_spawnp; stdout and stderr go to memory files, so a chatty tool can
// never block on a full pipe.
#include "ToolRunner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program and returns its exit code and output. RunTool finds the executable with
// FindTool, spawns it with stdout and stderr pointed at two memory files, waits for its end and
// then reads both files back. Callers can build the environment argument with EnvironmentWith,
// which starts from the variables of this process; CommandLine serves error messages.
extern char** environ;

namespace testsupport {
namespace {

// Owns one descriptor and closes it on every way out of RunTool, exceptions included. Copying is
// deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string ReadAll(int fd) {
    std::string text;
    // The child writes through a duplicate that shares this descriptor's file offset, so the
    // offset stands behind the output and has to be rewound first.
    if (lseek(fd, 0, SEEK_SET) != 0) return text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the text just as the end of the file does; what was read so far is
        // returned.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool IsExecutableFile(const std::string& path) {
    // The regular-file test is needed because a directory can pass the X_OK check as well.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// "PATH=/bin" gives "PATH"; an entry without '=' is returned whole, since substr accepts npos as a
// length.
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

} // namespace

std::string FindTool(std::string_view name) {
    if (name.empty()) return {};
    // A name with a slash is taken as a path and is not searched for.
    if (name.find('/') != std::string_view::npos)
        return IsExecutableFile(std::string(name)) ? std::string(name) : std::string();
    // PATH, then the folders of the file-system tools that a plain user's PATH leaves out; a tool taken
    // off PATH is not found elsewhere.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    dirs += ":/usr/sbin:/sbin";
    size_t start = 0;
    // For "/bin:/usr/sbin:/sbin" the pieces start at 0, 5 and 15. The last one ends at the
    // string's length, 20, so start becomes 21 and the loop stops.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty PATH entry traditionally means the current directory; it is skipped here.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + std::string(name);
            if (IsExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset) {
    std::vector<std::string> env;
    // Names are compared whole, so unsetting "CI" leaves "CI_JOB" alone. A name in both lists ends
    // up set, because `set` is appended after the filtering.
    auto dropped = [&](const std::string& name) {
        for (const auto& u : unset)
            if (u == name) return true;
        for (const auto& s : set)
            if (NameOf(s) == name) return true;
        return false;
    };
    // environ can be null, for example after clearenv.
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        if (!dropped(NameOf(entry))) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// Arguments are joined without quoting, so the text is for reading and cannot be split back
// reliably.
std::string CommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& arg : argv) {
        if (!line.empty()) line += ' ';
        line += arg;
    }
    return line;
}

ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    if (argv.empty()) throw std::invalid_argument("RunTool: empty argv");
    // The search uses this process's PATH, not one given in `env`. The result contains a slash, so
    // posix_spawnp does no search of its own, while the tool still sees argv[0] as the caller
    // wrote it.
    std::string program = FindTool(argv[0]);
    if (program.empty()) throw std::runtime_error("RunTool: " + argv[0] + " not found");

    // Close-on-exec keeps these descriptors out of the tool; the duplicates made below as 1 and 2
    // do not inherit the flag.
    Fd out(memfd_create("tool-stdout", MFD_CLOEXEC));
    Fd err(memfd_create("tool-stderr", MFD_CLOEXEC));
    if (out.get() < 0 || err.get() < 0)
        throw std::runtime_error(std::string("RunTool: memfd_create: ") + std::strerror(errno));

    // These pointers borrow the strings of argv and env, which stay alive through the spawn. The
    // casts only satisfy the parameter type of posix_spawnp.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.get(), 2);
    pid_t pid = 0;
    // The error comes back as the return value, so the message uses rc and not errno.
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("RunTool: cannot start " + CommandLine(argv) + ": " + std::strerror(rc));

    int status = 0;
    // Output is read after the tool has ended and is therefore complete.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("RunTool: waitpid: ") + std::strerror(errno));
    }
    ToolResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(out.get());
    result.err = ReadAll(err.get());
    return result;
}

} // namespace testsupport
