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

bool InsideFolder(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

namespace {

// Under a sysroot: the opened descriptor must lie inside it and must not be a block device.
int CheckSysrootDescriptor(int fd, const std::string& root) {
    char real[PATH_MAX];
    if (!::realpath(root.c_str(), real)) return EACCES;
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return EACCES;
    target[n] = '\0';
    if (!InsideFolder(target, real)) return EACCES;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return EACCES;
    return 0;
}

// Under a sysroot, an open that may create a file must not create it outside: when the target does not exist
// yet, its folder must lie inside the sysroot and the target must not be a dangling link.
bool CreationStaysInside(const std::string& target, const std::string& root) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) return true;   // nothing will be created
    if (::lstat(target.c_str(), &st) == 0) return false; // a link to a missing file
    char realRoot[PATH_MAX], realFolder[PATH_MAX];
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    return ::realpath(root.c_str(), realRoot) && ::realpath(folder.c_str(), realFolder) &&
           InsideFolder(realFolder, realRoot);
}

} // namespace

int OpenDeviceNode(const char* path, int flags, int* fd) {
    *fd = -1;
    if (!path) return EFAULT;
    std::string target = ResolveDevicePath(path);
    if (target.empty()) return ENOENT;
    std::string root = Sysroot();
    if (!root.empty() && (target.find("/../") != std::string::npos || target.ends_with("/.."))) return EACCES;
    if (!root.empty() && (flags & O_CREAT) != 0 && !CreationStaysInside(target, root)) return EACCES;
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

int ReopenForWriting(const char* path, int openFd, int* fd) {
    *fd = -1;
    struct stat was {};
    if (openFd < 0 || ::fstat(openFd, &was) != 0) return EBADF;
    // O_EXCL without O_CREAT means something only on a block device: there it keeps a mounted volume off.
    const int flags = O_RDWR | (S_ISBLK(was.st_mode) ? O_EXCL : 0);
    int d = -1;
    if (const int rc = OpenDeviceNode(path, flags, &d)) return rc;
    struct stat now {};
    const bool same = ::fstat(d, &now) == 0 && (now.st_mode & S_IFMT) == (was.st_mode & S_IFMT) &&
                      (S_ISBLK(was.st_mode) ? now.st_rdev == was.st_rdev
                                            : now.st_dev == was.st_dev && now.st_ino == was.st_ino);
    if (!same) {
        ::close(d);
        return ESTALE;
    }
    *fd = d;
    return 0;
}

} // namespace platform
