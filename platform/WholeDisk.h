// Whole disks are named "/dev/disk" + N, where N is the Linux device number of the disk (major x 2^20 +
// minor). The number is resolved back through sys/dev/block/MAJ:MIN, so every bundle finds the same disk with
// no shared state, and the name does not move when another disk is plugged in. The disks themselves are
// listed from sys/block, with the first bytes of each.
#pragma once

#include "MediaFacts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

uint64_t WholeDiskNumber(unsigned major, unsigned minor);

// N of a path of the exact form "/dev/disk<digits>", else nothing.
std::optional<uint64_t> ParseWholeDiskPath(const char* path);

// The kernel name of the block device MAJ:MIN, whole disk or partition ("sdb1"), or "" when there is none.
std::string BlockDeviceName(unsigned major, unsigned minor);

// Whether a text can be a kernel name: no '/', printable, not "." or "..".
bool SafeKernelName(const std::string& name);

// The kernel name ("sdb", "mmcblk0", "loop3") of whole disk N, or "" when no such whole disk exists
// (a partition's number does not name a whole disk).
std::string WholeDiskKernelName(uint64_t number);

// What a disk list needs of a whole disk: LBA 0 and LBA 1 of 4096-byte sectors hold every partition map's
// signature.
inline constexpr size_t kWholeDiskHeadBytes = 8192;

struct WholeDiskEntry {
    std::string kernelName; // "sdb", "nvme0n1", "loop3"
    uint64_t number = 0;    // N of "/dev/disk"+N
    uint64_t sectors = 0;   // 512-byte sectors, as sysfs counts them; never 0
    MediaFacts media;       // model, disk-image flag
    // The disk's first kWholeDiskHeadBytes (fewer when it is shorter), read read-only; empty when it cannot
    // be opened or read.
    std::vector<uint8_t> head;
};

// The whole disks below sys/block in order of their numbers: each entry with a non-zero size and a
// device (a real disk), or a loop device with a backing file; never a ram, zram, device-mapper or md
// device, nor a partition. Nothing is written and no command is run.
std::vector<WholeDiskEntry> ListWholeDisks();

} // namespace platform
