// Opening device nodes and reading system files, with the QUENLO_SYSROOT test seam.
//
// Under QUENLO_SYSROOT every absolute path stands for the same path below that folder (mount table, sysfs,
// /dev nodes), so whole scans run on image files. There an open that leaves the folder, or that reaches a
// real block device, is refused: tests run as root and must never touch the machine's disks. An open that
// may create its file is checked before anything is created.
#pragma once

#include <string>

namespace platform {

// The sysroot folder, or "" when none is set.
std::string Sysroot();

// An absolute system path as this process must open it (prefixed with the sysroot when one is set).
std::string HostPath(const std::string& absolutePath);

// The inverse of HostPath: a path this process resolved on its own file system, as the system sees it. A
// path inside the sysroot folder loses that prefix (the folder itself is "/"); any other path, and every
// path when no sysroot is set, stays as it is.
std::string SystemPath(const std::string& hostPath);

// Opens a device node, an image file or a whole disk named "/dev/disk"+N with the given open flags
// (O_CLOEXEC is added). Returns 0 and stores the descriptor, or returns the error number and stores -1.
int OpenDeviceNode(const char* path, int flags, int* fd);

// Opens `path` again, read-write, for writes to the file or device that `openFd` (opened on that path
// before) reads: with O_EXCL when that is a block device, so a volume the system has mounted refuses
// (EBUSY). Nothing is created. Returns 0 and stores the descriptor, or returns the error number (ESTALE
// when the path now names another file) and stores -1.
int ReopenForWriting(const char* path, int openFd, int* fd);

// True when `path` is `folder` or lies below it, by the text of both (no link is followed: give real paths).
bool InsideFolder(const std::string& path, const std::string& folder);

// The path OpenDeviceNode would open for a device path (whole-disk names resolved, sysroot applied), or ""
// when a whole-disk name names no disk.
std::string ResolveDevicePath(const char* path);

} // namespace platform
