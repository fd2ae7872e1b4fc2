// Whole disks are named "/dev/disk" + N, where N is the Linux device number of the disk (major x 2^20 +
// minor). The number is resolved back through sys/dev/block/MAJ:MIN, so every bundle finds the same disk with
// no shared state, and the name does not move when another disk is plugged in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

} // namespace platform
