// Resolution of "/dev/disk" + N to the Linux disk.
#include "WholeDisk.h"

#include "DeviceOpen.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

uint64_t WholeDiskNumber(unsigned major, unsigned minor) {
    return (uint64_t(major) << 20) + minor;
}

std::optional<uint64_t> ParseWholeDiskPath(const char* path) {
    static const char prefix[] = "/dev/disk";
    if (!path || std::strncmp(path, prefix, sizeof prefix - 1) != 0) return std::nullopt;
    const char* digits = path + sizeof prefix - 1;
    if (!*digits || std::strlen(digits) > 19) return std::nullopt;
    uint64_t n = 0;
    for (const char* p = digits; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
        n = n * 10 + uint64_t(*p - '0');
    }
    return n;
}

namespace {

// DEVNAME from a sysfs uevent file, or "".
std::string DevNameFromUevent(const std::string& dir) {
    std::ifstream in(dir + "/uevent");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("DEVNAME=", 0) == 0) return line.substr(8);
    return {};
}

std::string DeviceFolder(unsigned major, unsigned minor) {
    return HostPath("/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
}

} // namespace

bool SafeKernelName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || !std::isprint(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string BlockDeviceName(unsigned major, unsigned minor) {
    const std::string dir = DeviceFolder(major, minor);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return {};
    std::string name = DevNameFromUevent(dir);
    if (name.empty()) {
        char target[4096];
        ssize_t n = ::readlink(dir.c_str(), target, sizeof target - 1);
        if (n <= 0) return {};
        target[n] = '\0';
        const char* slash = std::strrchr(target, '/');
        name = slash ? slash + 1 : target;
    }
    return SafeKernelName(name) ? name : std::string();
}

std::string WholeDiskKernelName(uint64_t number) {
    if ((number >> 20) > 0xFFF) // majors are 12 bits
        return {};
    const unsigned major = unsigned(number >> 20), minor = unsigned(number & 0xFFFFF);
    if (::access((DeviceFolder(major, minor) + "/partition").c_str(), F_OK) == 0) return {};
    return BlockDeviceName(major, minor);
}

} // namespace platform
