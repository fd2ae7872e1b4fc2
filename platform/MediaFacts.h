// What sysfs tells about the disk behind a device node, read below the sysroot like every system file:
// the whole disk a kernel name belongs to, whether that disk is removable, an optical drive or a disk
// image, its model; and which disks hold the running system.
//
// Disk images count as removable (a loop device with a backing file), as the volume list expects of
// them. A system disk holds one of the system's own mount points or active swap; device-mapper and md
// devices are followed through their slaves/ to the disks beneath.
#pragma once

#include "MountTable.h"

#include <optional>
#include <set>
#include <string>

namespace platform {

struct MediaFacts {
    std::string wholeDisk;            // kernel name of the whole disk; "" when sysfs knows no such device
    bool removable = false;           // the disk's removable is 1, or a loop device with a backing file
    bool wholeOptical = false;        // an optical drive: sr*, or a SCSI device of type 5
    bool diskImage = false;           // a loop device with a backing file
    std::optional<std::string> model; // device/model trimmed, else device/name
};

// The first line of a sysfs file (a host path) without its leading and trailing blanks, or nothing when it
// cannot be read.
std::optional<std::string> ReadAttribute(const std::string& path);

// "sdb1" of "/dev/sdb1"; "" for a path that does not name a node directly under /dev.
std::string KernelNameOf(const std::string& node);

// The kernel name of the whole disk a kernel name belongs to (itself for a disk, the parent of a
// partition), or "".
std::string WholeDiskOf(const std::string& kernelName);

// The same for a node: "/dev/sdb1" -> "/dev/sdb", "/dev/mmcblk0p1" -> "/dev/mmcblk0", "/dev/sdb" ->
// "/dev/sdb"; "" when sysfs knows no such block device.
std::string WholeDiskNodeOf(const std::string& node);

MediaFacts ReadMediaFacts(const std::string& kernelName);

struct SystemDisks {
    std::set<std::string> disks; // whole-disk kernel names
    bool rootFound = false;      // the disk of "/" is among them
};

// The disks that hold "/", "/boot", "/boot/efi", "/efi", "/boot/firmware", "/usr", "/var", "/home" or
// active swap. An entry is found by its device number, or by its source where that number is anonymous
// (btrfs) or unknown to sysfs.
SystemDisks FindSystemDisks(const MountTable& table);

} // namespace platform
