// The wipe's device and the checks that run before anything is unmounted or written.
#include "WipeTarget.h"

#include "DeviceOpen.h"
#include "MediaFacts.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace wipe {

namespace {

// Fills only the fields that count for the kind of file and leaves the rest at zero, so the
// defaulted == compares whole identities. A block device is known by rdev alone: two nodes with
// different inodes but the same device number are equal. Character devices, folders and other
// kinds give nothing.
std::optional<Identity> IdentityOfStat(const struct stat& st) {
    Identity id;
    if (S_ISBLK(st.st_mode)) {
        id.block = true;
        id.rdev = st.st_rdev;
    } else if (S_ISREG(st.st_mode)) {
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    } else {
        return std::nullopt;
    }
    return id;
}

// The node's kind before it is opened: a block device, or under a sysroot a regular file that lies inside
// it after every link is followed.
std::optional<std::string> NodeProblem(const std::string& node) {
    const std::string host = platform::HostPath(node);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return "its device " + node + " cannot be found";
    const std::string root = platform::Sysroot();
    if (root.empty()) {
        if (!S_ISBLK(st.st_mode)) return node + " is not a block device";
        return std::nullopt;
    }
    // Both paths are resolved before they are compared, so a link inside the node's path cannot
    // lead out unnoticed, and a root that is itself reached through a link still matches.
    char real[PATH_MAX], realRoot[PATH_MAX];
    if (!::realpath(host.c_str(), real) || !::realpath(root.c_str(), realRoot) ||
        !platform::InsideFolder(real, realRoot))
        return node + " leads out of the test system root";
    if (!S_ISREG(st.st_mode)) return node + " is not an image file of the test system root";
    return std::nullopt;
}

} // namespace

void Refuse(const std::string& mountPoint, const std::string& why) {
    std::fprintf(stderr, "Wipe of %s refused: %s\n", mountPoint.c_str(), why.c_str());
}

// fstat asks the open file itself, so the answer stays the same when the node's name is later
// given to another device.
std::optional<Identity> IdentityOfDescriptor(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return IdentityOfStat(st);
}

// A node that has vanished gives nothing, which differs from a filled identity, so the wipe's
// comparison with the opened device then refuses too.
std::optional<Identity> IdentityOfNode(const std::string& node) {
    struct stat st;
    if (::stat(platform::HostPath(node).c_str(), &st) != 0) return std::nullopt;
    return IdentityOfStat(st);
}

// The target holds a copy of the entry, because the table may be a temporary that is gone after
// the call.
std::optional<Target> ResolveTarget(const platform::MountTable& table, const std::string& mountPoint) {
    const platform::MountEntry* found = nullptr;
    for (const platform::MountEntry& e : table.Entries())
        if (e.mountPoint == mountPoint) found = &e; // the last mount there is the one the path shows
    if (!found || platform::IsNetworkEntry(*found)) {
        Refuse(mountPoint, "no volume is mounted exactly there");
        return std::nullopt;
    }
    Target target{*found, platform::DeviceNodeOf(*found)};
    const std::string name = platform::KernelNameOf(target.node);
    if (name.empty()) {
        Refuse(mountPoint, "its source " + found->source + " names no device node");
        return std::nullopt;
    }
    if (const std::optional<std::string> problem = NodeProblem(target.node)) {
        Refuse(mountPoint, *problem);
        return std::nullopt;
    }
    const platform::MediaFacts facts = platform::ReadMediaFacts(name);
    if (facts.wholeDisk.empty()) {
        Refuse(mountPoint, "the disk of " + target.node + " is not known to the system");
        return std::nullopt;
    }
    // The comparison is by whole disk, so a partition that shares its disk with a system volume is
    // refused even though it is not itself a system volume.
    const platform::SystemDisks system = platform::FindSystemDisks(table);
    if (system.disks.count(facts.wholeDisk)) {
        Refuse(mountPoint, target.node + " lies on the system disk " + facts.wholeDisk);
        return std::nullopt;
    }
    if (!system.rootFound && !facts.removable) {
        Refuse(mountPoint, "the disk of / cannot be found, and " + facts.wholeDisk + " is not removable");
        return std::nullopt;
    }
    // The chosen entry is skipped by its address, not by its mount point, so a second mount of the
    // same device at the same place is still found and refused.
    for (const platform::MountEntry& e : table.Entries()) {
        if (&e == found || platform::DeviceNodeOf(e) != target.node) continue;
        Refuse(mountPoint, target.node + " is also mounted at " + e.mountPoint);
        return std::nullopt;
    }
    return target;
}

bool AcceptableDescriptor(int fd, const std::string& mountPoint) {
    const std::optional<Identity> id = IdentityOfDescriptor(fd);
    // A failed fstat gives no identity and is refused in both cases.
    const bool wanted = platform::Sysroot().empty() ? id && id->block : id && !id->block;
    if (!wanted) Refuse(mountPoint, "the opened device is not of the kind that was checked");
    return wanted;
}

// Takes the last entry at the mount point, as ResolveTarget does, so a volume mounted over the
// target in the meantime is compared and refused. A missing entry also gives false.
bool StillMounted(const platform::MountTable& table, const Target& target) {
    const platform::MountEntry* now = nullptr;
    for (const platform::MountEntry& e : table.Entries())
        if (e.mountPoint == target.entry.mountPoint) now = &e;
    const platform::MountEntry& was = target.entry;
    return now && now->source == was.source && now->type == was.type && now->root == was.root &&
           now->major == was.major && now->minor == was.minor && now->index == was.index;
}

} // namespace wipe
