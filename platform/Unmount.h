// Unmounting one volume before its device is overwritten: a file system left mounted would write its
// cached FAT and folders back over the zeroed device. Under QUENLO_SYSROOT nothing is unmounted: the line
// "umount <mount point>" is appended to the sysroot's file unmount.log, so tests see what would be.
#pragma once

#include <string>

namespace platform {

// Unmounts the file system mounted exactly at `mountPoint` (no lazy detach: a busy volume stays mounted
// and the unmount fails). Returns 0, or the error number (EBUSY, EPERM ...; a failed append under a
// sysroot).
int UnmountExactly(const std::string& mountPoint);

} // namespace platform
