// The whole disk a block device belongs to, from sysfs (read through HostPath, so a test's sysroot
// supplies it): a partition's node gives its disk's node, a whole disk's node itself.
#pragma once

#include <string>

namespace platform {

// "/dev/sdb1" -> "/dev/sdb", "/dev/mmcblk0p1" -> "/dev/mmcblk0", "/dev/sdb" -> "/dev/sdb"; "" when sysfs
// knows no such block device.
std::string WholeDiskNodeOf(const std::string& deviceNode);

} // namespace platform
