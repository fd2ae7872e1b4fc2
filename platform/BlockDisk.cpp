// The whole disk of a block device.
//
// sysfs lists every disk under /sys/block/<disk>, and each of its partitions as a folder of that disk
// (/sys/block/sdb/sdb1); both hold a "dev" file.
#include "BlockDisk.h"

#include "DeviceOpen.h"

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

bool HasDevFile(const std::string& folder) {
    struct stat st;
    return ::stat((folder + "/dev").c_str(), &st) == 0;
}

} // namespace

std::string WholeDiskNodeOf(const std::string& deviceNode) {
    static const std::string kDev = "/dev/";
    if (deviceNode.compare(0, kDev.size(), kDev) != 0) return {};
    const std::string name = deviceNode.substr(kDev.size());
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
    const std::string block = HostPath("/sys/block");
    if (HasDevFile(block + "/" + name)) return deviceNode;
    DIR* dir = ::opendir(block.c_str());
    if (!dir) return {};
    std::string disk;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (HasDevFile(block + "/" + candidate + "/" + name)) {
            disk = candidate;
            break;
        }
    }
    ::closedir(dir);
    return disk.empty() ? std::string() : kDev + disk;
}

} // namespace platform
