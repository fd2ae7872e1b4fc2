// Media facts and system disks from sysfs.
//
// Implementation notes:
// - /sys/block holds one folder per whole disk, each partition a folder with a "partition" file inside its
//   disk's: a kernel name is a disk when /sys/block/<name> exists, else the partition of the disk whose
//   folder holds it.
// - slaves/ is read at the device's own folder and at its disk's, and followed at most kMaxDepth levels,
//   so a crafted or looping sysfs cannot make the walk endless.
#include "MediaFacts.h"

#include "DeviceOpen.h"
#include "WholeDisk.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr int kMaxDepth = 8;

const char* const kSystemMountPoints[] = {"/",    "/boot", "/boot/efi", "/efi", "/boot/firmware",
                                          "/usr", "/var",  "/home"};

std::string BlockFolder(const std::string& disk) {
    return HostPath("/sys/block/" + disk);
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsLoopImage(const std::string& disk) {
    if (disk.rfind("loop", 0) != 0) return false;
    const std::optional<std::string> backing = ReadAttribute(BlockFolder(disk) + "/loop/backing_file");
    return backing && !backing->empty();
}

// The names in a slaves/ folder.
std::vector<std::string> Slaves(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder + "/slaves", error)) {
        const std::string name = e.path().filename().string();
        if (SafeKernelName(name)) names.push_back(name);
    }
    return names;
}

void AddDisksOf(const std::string& name, int depth, std::set<std::string>& disks) {
    if (depth > kMaxDepth) return;
    const std::string disk = WholeDiskOf(name);
    if (disk.empty()) return;
    disks.insert(disk);
    std::vector<std::string> below = Slaves(BlockFolder(disk));
    if (disk != name)
        for (const std::string& s : Slaves(BlockFolder(disk) + "/" + name))
            below.push_back(s);
    for (const std::string& slave : below)
        AddDisksOf(slave, depth + 1, disks);
}

// The kernel name behind a mount entry: by its device number, else by its source.
std::string DeviceNameOf(const MountEntry& entry) {
    if (entry.major != 0) {
        const std::string name = BlockDeviceName(entry.major, entry.minor);
        if (!name.empty()) return name;
    }
    return KernelNameOf(DeviceNodeOf(entry));
}

// The kernel names of active swap: swap partitions by name, swap files by the device holding them.
std::vector<std::string> SwapDevices() {
    std::vector<std::string> names;
    std::ifstream in(HostPath("/proc/swaps"));
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file;
        if (!(fields >> file)) continue;
        std::string name = KernelNameOf(DeviceNodeOfSource(file));
        struct stat st;
        if (name.empty() && ::stat(HostPath(file).c_str(), &st) == 0)
            name = BlockDeviceName(major(st.st_dev), minor(st.st_dev));
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

} // namespace

std::optional<std::string> ReadAttribute(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first);
}

std::string KernelNameOf(const std::string& node) {
    static const std::string prefix = "/dev/";
    if (node.compare(0, prefix.size(), prefix) != 0) return {};
    const std::string name = node.substr(prefix.size());
    return SafeKernelName(name) ? name : std::string();
}

std::string WholeDiskOf(const std::string& kernelName) {
    if (!SafeKernelName(kernelName)) return {};
    if (Exists(BlockFolder(kernelName))) return kernelName;
    std::error_code error;
    for (const fs::directory_entry& disk : fs::directory_iterator(HostPath("/sys/block"), error)) {
        const std::string name = disk.path().filename().string();
        if (Exists(disk.path().string() + "/" + kernelName + "/partition")) return name;
    }
    return {};
}

std::string WholeDiskNodeOf(const std::string& node) {
    const std::string disk = WholeDiskOf(KernelNameOf(node));
    return disk.empty() ? std::string() : "/dev/" + disk;
}

MediaFacts ReadMediaFacts(const std::string& kernelName) {
    MediaFacts facts;
    facts.wholeDisk = WholeDiskOf(kernelName);
    if (facts.wholeDisk.empty()) return facts;
    const std::string folder = BlockFolder(facts.wholeDisk);
    facts.diskImage = IsLoopImage(facts.wholeDisk);
    facts.removable = facts.diskImage || ReadAttribute(folder + "/removable") == "1";
    facts.wholeOptical = facts.wholeDisk.rfind("sr", 0) == 0 || ReadAttribute(folder + "/device/type") == "5";
    for (const char* attribute : {"/device/model", "/device/name"}) {
        const std::optional<std::string> text = ReadAttribute(folder + attribute);
        if (text && !text->empty()) {
            facts.model = *text;
            break;
        }
    }
    return facts;
}

SystemDisks FindSystemDisks(const MountTable& table) {
    SystemDisks system;
    for (const MountEntry& entry : table.Entries()) {
        std::string point = fs::path(entry.mountPoint).lexically_normal().string();
        while (point.size() > 1 && point.back() == '/')
            point.pop_back();
        bool listed = false;
        for (const char* p : kSystemMountPoints)
            listed = listed || point == p;
        if (!listed) continue;
        const std::string name = DeviceNameOf(entry);
        if (WholeDiskOf(name).empty()) continue;
        AddDisksOf(name, 0, system.disks);
        if (point == "/") system.rootFound = true;
    }
    for (const std::string& swap : SwapDevices())
        AddDisksOf(swap, 0, system.disks);
    return system;
}

} // namespace platform
