// A sysroot for tests: a temporary folder that stands for "/" while the object lives (QUENLO_SYSROOT is
// set to it), with a mount table, mount-point folders, device nodes that are image files inside the
// folder, and sysfs entries. Nothing of the machine's own mount table or devices is read through it.
//
//   table line      Mount(source, mountPoint, type): proc/self/mountinfo gets a line, the folder is made
//   device node     AddDevice(name, image): dev/<name> is the image (a hard link, else a copy: never a
//                   symbolic link out of the sysroot, which the device open refuses)
//   node link       AddDeviceLink("/dev/disk/by-label/X", "../../sdz1")
//   sysfs           AddBlockDevice(name, major, minor[, parent]): sys/block/..., sys/dev/block/MAJ:MIN;
//                   AddBlockAttribute(name, "removable", "1"): a file in the device's sysfs folder
//   other files     WriteFile("/proc/swaps", text)
//
// A mount line's device number is the one AddBlockDevice gave its source's node, else an anonymous 0:N.
#pragma once

#include "TempDir.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class FakeSystemRoot {
public:
    FakeSystemRoot();
    ~FakeSystemRoot();
    FakeSystemRoot(const FakeSystemRoot&) = delete;
    FakeSystemRoot& operator=(const FakeSystemRoot&) = delete;

    const std::string& Path() const { return dir_.Path(); }
    // The host path of a system path ("/media/card" -> "<sysroot>/media/card").
    std::string Host(std::string_view systemPath) const;

    // Appends a mount-table line for `source` mounted at `mountPoint` (blanks and the like escaped as the
    // kernel does) and makes the mount-point folder. `root` is the mounted folder ("/" unless a bind).
    void Mount(std::string_view source, std::string_view mountPoint, std::string_view type,
               std::string_view root = "/");
    // Appends a line as it stands.
    void AddMountInfoLine(std::string_view line);

    // Places an image file as the node /dev/<name>; returns "/dev/<name>".
    std::string AddDevice(std::string_view name, const std::string& imagePath);
    // A symbolic link at the system path `link` (under /dev) with the given target text.
    void AddDeviceLink(std::string_view link, std::string_view target);
    // sysfs entries of a disk (parent empty) or of a partition of `parent`.
    void AddBlockDevice(std::string_view name, unsigned major, unsigned minor, std::string_view parent = {});
    // A file (and its folders) below the sysfs folder of a device AddBlockDevice made.
    void AddBlockAttribute(std::string_view name, std::string_view relativePath, std::string_view text) const;
    // A file at a system path, with its folders.
    void WriteFile(std::string_view systemPath, std::string_view text) const;

    // Makes a folder (and its parents) at a system path; returns its host path.
    std::string MakeFolder(std::string_view systemPath) const;

private:
    void WriteMountInfo() const;

    TempDir dir_;
    std::vector<std::string> lines_;
    std::map<std::string, std::string> numbers_; // kernel name -> "MAJ:MIN"
    std::map<std::string, std::string> folders_; // kernel name -> its sysfs folder, relative to sys/
    int nextId_ = 21;
};

} // namespace testsupport
