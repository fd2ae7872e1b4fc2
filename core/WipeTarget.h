// The device a wipe may write: found once from the mount entry with exactly the wipe's mount point, and
// refused unless it is safe to destroy. Every refusal names its cause on standard error.
//
// Refused: a node that is not a block device (under a sysroot: not a regular file inside it), a device on
// a system disk (when the disk of "/" cannot be found, every disk but a removable one), a device that is
// also the source of another mount entry.
#pragma once

#include "MountTable.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace wipe {

// What a descriptor or node reaches: the device number of a block device, else device and inode.
struct Identity {
    bool block = false;
    dev_t rdev = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOfDescriptor(int fd);
// The identity of the node as it stands now (links followed), or nothing.
std::optional<Identity> IdentityOfNode(const std::string& node);

struct Target {
    platform::MountEntry entry; // the entry mounted exactly at the mount point
    std::string node;           // its device node, "/dev/<kernel name>"
};

// The target at mountPoint, or nothing (with the line on standard error).
std::optional<Target> ResolveTarget(const platform::MountTable& table, const std::string& mountPoint);

// Whether an open descriptor is of the kind ResolveTarget accepted (a block device; under a sysroot a
// regular file), with the line on standard error when not.
bool AcceptableDescriptor(int fd, const std::string& mountPoint);

// Whether the table still mounts exactly the same entry at the target's mount point.
bool StillMounted(const platform::MountTable& table, const Target& target);

// The refusal line: "Wipe of <mount point> refused: <why>".
void Refuse(const std::string& mountPoint, const std::string& why);

} // namespace wipe
