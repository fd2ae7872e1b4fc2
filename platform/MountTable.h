// The mounted file systems, as /proc/self/mountinfo lists them (read through HostPath, so a test's sysroot
// supplies its own table). It stands in for the volume walk and the statfs type names of the design: the
// type of a path, the device node behind a mount point, and the entries a volume list may show.
//
// A snapshot is taken when the object is built and never refreshed; each question is answered from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of the table. Octal escapes (\040 \011 \012 \134) are already undone in every text.
struct MountEntry {
    int index = 0;          // 1 for the first line, in line order
    unsigned major = 0;     // the device number of the mounted file system (st_dev of its files); major 0
    unsigned minor = 0;     // is an anonymous number (btrfs, tmpfs, FUSE), which names no block device
    std::string root;       // the mounted folder inside its file system ("/" unless a bind mount)
    std::string mountPoint; // where it is mounted, as the system sees it
    std::string type;       // file-system type as the kernel names it ("vfat", "fuse.fusefat", "nfs4")
    std::string source;     // the mounted device or server ("/dev/sdb1", "host:/export")
};

// The family a type belongs to, in the names the design's statfs gave: "msdos" for the FAT types, "hfs"
// for HFS and HFS+, any other type as it stands.
std::string FileSystemFamily(std::string_view type);

// Network file systems, answered from the table alone: a stat there may hang on a server that went away.
bool IsNetworkEntry(const MountEntry& entry);

class MountTable {
public:
    // The table of this process now; empty when it cannot be read.
    static MountTable Read();
    // A table from mountinfo text (tests, and Read itself).
    static MountTable Parse(std::string_view text);

    const std::vector<MountEntry>& Entries() const { return entries_; }

    // The entry for a path: the one with exactly that mount point, else the one whose mount point is the
    // longest folder prefix of the path. The path is a system path or a host path (see SystemPath).
    const MountEntry* EntryForPath(const std::string& path) const;

    // The type of the file system a path lies on (the statfs question): nothing when the path does not
    // exist or no entry holds it. Paths on network entries are answered without touching them.
    std::optional<std::string> TypeOfPath(const std::string& path) const;

    // The device node mounted exactly at `mountPoint` ("" when none: never the device of an enclosing
    // mount, so a stray path cannot reach the disk of "/"). A source that is a link under /dev (such as
    // /dev/disk/by-uuid/...) becomes the "/dev/<kernel name>" it names.
    std::string DeviceForMountPoint(const std::string& mountPoint) const;

    // The entry whose source is the device node `node`, as written or with its /dev links resolved (exact
    // text, never a prefix: "/dev/sdb" is not the source of "/dev/sdb1"); the first such entry that mounts
    // its file system's root, else the first at all, else null.
    const MountEntry* EntryForSource(const std::string& node) const;

    // The entry numbered `index`, or null.
    const MountEntry* EntryAt(int index) const;

    // The entries a volume list shows: no network file systems, no bind mounts (root other than "/"), and
    // each source only once (its first entry).
    std::vector<const MountEntry*> ListableEntries() const;

private:
    std::vector<MountEntry> entries_;
};

// The device node an entry's source names, with links under /dev resolved as above; "" for a source that
// is not an absolute path.
std::string DeviceNodeOf(const MountEntry& entry);
std::string DeviceNodeOfSource(const std::string& source);

} // namespace platform
