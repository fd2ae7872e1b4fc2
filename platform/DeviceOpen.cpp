// Opening device nodes under the sysroot seam.
#include "DeviceOpen.h"

#include "Environment.h"
#include "WholeDisk.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string Sysroot() {
    const char* root = TestSeam("QUENLO_SYSROOT");
    if (!root) return {};
    std::string s(root);
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string HostPath(const std::string& absolutePath) {
    std::string root = Sysroot();
    if (root.empty() || absolutePath.empty() || absolutePath[0] != '/') return absolutePath;
    return root + absolutePath;
}

std::string SystemPath(const std::string& hostPath) {
    std::string root = Sysroot();
    if (root.empty() || root == "/" || hostPath.compare(0, root.size(), root) != 0) return hostPath;
    if (hostPath.size() == root.size()) return "/";
    if (hostPath[root.size()] != '/') return hostPath;
    return hostPath.substr(root.size());
}

std::string ResolveDevicePath(const char* path) {
    if (!path) return {};
    if (auto number = ParseWholeDiskPath(path)) {
        std::string name = WholeDiskKernelName(*number);
        return name.empty() ? std::string() : HostPath("/dev/" + name);
    }
    return HostPath(path);
}

namespace {

bool Inside(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// Under a sysroot: the opened descriptor must lie inside it and must not be a block device.
int CheckSysrootDescriptor(int fd, const std::string& root) {
    char real[PATH_MAX];
    if (!::realpath(root.c_str(), real)) return EACCES;
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return EACCES;
    target[n] = '\0';
    if (!Inside(target, real)) return EACCES;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return EACCES;
    return 0;
}

} // namespace

int OpenDeviceNode(const char* path, int flags, int* fd) {
    *fd = -1;
    if (!path) return EFAULT;
    std::string target = ResolveDevicePath(path);
    if (target.empty()) return ENOENT;
    std::string root = Sysroot();
    if (!root.empty() && (target.find("/../") != std::string::npos || target.ends_with("/.."))) return EACCES;
    int d = ::open(target.c_str(), flags | O_CLOEXEC, 0644);
    if (d < 0) return errno;
    if (!root.empty()) {
        if (int refused = CheckSysrootDescriptor(d, root)) {
            ::close(d);
            return refused;
        }
    }
    *fd = d;
    return 0;
}

} // namespace platform
