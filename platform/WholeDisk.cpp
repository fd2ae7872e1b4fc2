// Resolution of "/dev/disk" + N to the Linux disk, and the list of whole disks.
//
// Implementation notes:
// - The list reads sys/block/<name>/{dev,size,device,partition} and, through the media facts, the model
//   and the loop's backing file; the head of a disk through the device open, read-only, so a test sysroot
//   supplies image files and no real device is touched there.
// - Names that only hold memory or stacked devices (ram, zram, dm-, md) are never listed: they are no
//   physical disk, and a deep scan of them would read the disks beneath twice.
#include "WholeDisk.h"

#include "Descriptor.h"
#include "DeviceOpen.h"
#include "DeviceSize.h"
#include "PositionedIo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool NeverListed(const std::string& name) {
    for (const char* prefix : {"ram", "zram", "dm-", "md"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// N of a sysfs dev attribute "MAJ:MIN".
std::optional<uint64_t> NumberOf(const std::optional<std::string>& dev) {
    unsigned major = 0, minor = 0;
    char rest = 0;
    if (!dev || std::sscanf(dev->c_str(), "%u:%u%c", &major, &minor, &rest) != 2) return std::nullopt;
    if (major > 0xFFF || minor > 0xFFFFF) return std::nullopt;
    return WholeDiskNumber(major, minor);
}

std::optional<uint64_t> SectorsOf(const std::optional<std::string>& size) {
    if (!size || size->empty() || size->size() > 19) return std::nullopt;
    uint64_t n = 0;
    for (char c : *size) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
    }
    return n;
}

std::vector<uint8_t> ReadHead(const std::string& kernelName) {
    Descriptor disk;
    if (OpenDeviceNode(("/dev/" + kernelName).c_str(), O_RDONLY, &disk.fd) != 0) return {};
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(kWholeDiskHeadBytes, DeviceBytes(disk.fd))));
    if (head.empty() || ReadAt(disk.fd, 0, head.data(), head.size()) != 0) return {};
    return head;
}

std::optional<WholeDiskEntry> ReadWholeDisk(const std::string& name) {
    if (!SafeKernelName(name) || NeverListed(name)) return std::nullopt;
    const std::string folder = HostPath("/sys/block/" + name);
    if (Exists(folder + "/partition")) return std::nullopt;
    const std::optional<uint64_t> number = NumberOf(ReadAttribute(folder + "/dev"));
    const std::optional<uint64_t> sectors = SectorsOf(ReadAttribute(folder + "/size"));
    if (!number || !sectors || *sectors == 0) return std::nullopt;
    WholeDiskEntry disk;
    disk.kernelName = name;
    disk.number = *number;
    disk.sectors = *sectors;
    disk.media = ReadMediaFacts(name);
    if (!Exists(folder + "/device") && !disk.media.diskImage) return std::nullopt;
    disk.head = ReadHead(name);
    return disk;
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

std::vector<WholeDiskEntry> ListWholeDisks() {
    std::vector<WholeDiskEntry> disks;
    std::error_code error;
    for (const std::filesystem::directory_entry& e :
         std::filesystem::directory_iterator(HostPath("/sys/block"), error)) {
        if (std::optional<WholeDiskEntry> disk = ReadWholeDisk(e.path().filename().string()))
            disks.push_back(std::move(*disk));
    }
    std::sort(disks.begin(), disks.end(),
              [](const WholeDiskEntry& a, const WholeDiskEntry& b) { return a.number < b.number; });
    return disks;
}

} // namespace platform
