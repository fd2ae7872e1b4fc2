// The test sysroot.
#include "FakeSystemRoot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The kernel's escapes of a mountinfo field.
std::string Escape(std::string_view text) {
    // Fields in mountinfo are separated by blanks, so "/mnt/my disk" has to be written as
    // "/mnt/my\040disk". The backslash is escaped as well, or a name that really contains "\040"
    // would be read back as a blank.
    std::string out;
    for (char c : text) {
        switch (c) {
        case ' ':
            out += "\\040";
            break;
        case '\t':
            out += "\\011";
            break;
        case '\n':
            out += "\\012";
            break;
        case '\\':
            out += "\\134";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Creates missing parent folders and replaces an existing file whole. A file that cannot be opened
// throws.
void WriteText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

FakeSystemRoot::FakeSystemRoot() : dir_("quenlo-sysroot-") {
    fs::create_directories(Host("/dev"));
    fs::create_directories(Host("/sys/dev/block"));
    WriteMountInfo();
    // Set last, when the folders and an empty mount table are in place. The variable belongs to
    // the whole process, so two roots at once would compete for it, and the destructor removes it
    // instead of restoring an earlier value.
    setenv("QUENLO_SYSROOT", Path().c_str(), 1);
}

FakeSystemRoot::~FakeSystemRoot() {
    unsetenv("QUENLO_SYSROOT");
}

std::string FakeSystemRoot::Host(std::string_view systemPath) const {
    // Joined as text, so the path must start with a slash. The / operator of fs::path would drop
    // the root when given an absolute path.
    return Path() + std::string(systemPath);
}

std::string FakeSystemRoot::MakeFolder(std::string_view systemPath) const {
    const std::string host = Host(systemPath);
    fs::create_directories(host);
    return host;
}

void FakeSystemRoot::Mount(std::string_view source, std::string_view mountPoint, std::string_view type,
                           std::string_view root) {
    MakeFolder(mountPoint);
    // One number serves as mount id, as peer group and, for a source without a known device, as
    // the minor number.
    const int id = nextId_++;
    std::string number = "0:" + std::to_string(id);
    const std::string_view dev = "/dev/";
    if (source.substr(0, dev.size()) == dev) {
        // A device gets its real number only if AddBlockDevice registered it before this call;
        // otherwise "0:" and the id is used, as for a file system without a block device.
        const auto known = numbers_.find(std::string(source.substr(dev.size())));
        if (known != numbers_.end()) number = known->second;
    }
    // With id 36 and sdb1 registered as 8:17, a line reads "36 1 8:17 / /mnt/usb rw,relatime
    // shared:36 - vfat /dev/sdb1 rw".
    AddMountInfoLine(std::to_string(id) + " 1 " + number + " " + Escape(root) + " " + Escape(mountPoint) +
                     " rw,relatime shared:" + std::to_string(id) + " - " + std::string(type) + " " +
                     Escape(source) + " rw");
}

// The line is stored as given, so the caller must have escaped its fields. The table is then
// written anew from all lines so far.
void FakeSystemRoot::AddMountInfoLine(std::string_view line) {
    lines_.emplace_back(line);
    WriteMountInfo();
}

void FakeSystemRoot::WriteMountInfo() const {
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\n";
    WriteText(Host("/proc/self/mountinfo"), text);
}

std::string FakeSystemRoot::AddDevice(std::string_view name, const std::string& imagePath) {
    const std::string system = "/dev/" + std::string(name);
    const fs::path node = Host(system);
    fs::create_directories(node.parent_path());
    // An existing node would make the hard link fail, so it goes first.
    fs::remove(node);
    std::error_code error;
    // With a hard link the node and the image are the same file, and a write through one shows in
    // the other. Where linking fails, for instance across file systems, the node is a separate
    // copy. The caller gets the path as seen inside the root, not the host path.
    fs::create_hard_link(imagePath, node, error);
    if (error) fs::copy_file(imagePath, node);
    return system;
}

void FakeSystemRoot::AddDeviceLink(std::string_view link, std::string_view target) {
    const fs::path host = Host(link);
    fs::create_directories(host.parent_path());
    // The target is stored unchanged, so a relative one is resolved from the link's own folder. An
    // existing link of that name makes this throw.
    fs::create_symlink(std::string(target), host);
}

void FakeSystemRoot::AddBlockDevice(std::string_view name, unsigned major, unsigned minor,
                                    std::string_view parent) {
    const std::string number = std::to_string(major) + ":" + std::to_string(minor);
    // A partition's folder lies inside its disk's: sda gives "block/sda", and sda1 with parent sda
    // gives "block/sda/sda1".
    const std::string relative = parent.empty() ? "block/" + std::string(name)
                                                : "block/" + std::string(parent) + "/" + std::string(name);
    const fs::path folder = Host("/sys/" + relative);
    WriteText(folder / "uevent", "MAJOR=" + std::to_string(major) + "\nMINOR=" + std::to_string(minor) +
                                     "\nDEVNAME=" + std::string(name) +
                                     "\nDEVTYPE=" + (parent.empty() ? "disk" : "partition") + "\n");
    WriteText(folder / "dev", number + "\n");
    if (!parent.empty()) WriteText(folder / "partition", "1\n");
    // The link is relative, so it stays inside the root: from /sys/dev/block two steps up lead to
    // /sys. Using the same number twice throws here, before the two maps are updated.
    fs::create_symlink("../../" + relative, Host("/sys/dev/block/" + number));
    numbers_[std::string(name)] = number;
    folders_[std::string(name)] = relative;
}

void FakeSystemRoot::AddBlockAttribute(std::string_view name, std::string_view relativePath,
                                       std::string_view text) const {
    // The stored folder spares the caller from knowing whether the name is a disk or a nested
    // partition. The device must have been added by AddBlockDevice first.
    const auto folder = folders_.find(std::string(name));
    if (folder == folders_.end()) throw std::runtime_error("no block device " + std::string(name));
    WriteText(Host("/sys/" + folder->second + "/" + std::string(relativePath)), text);
}

void FakeSystemRoot::WriteFile(std::string_view systemPath, std::string_view text) const {
    WriteText(Host(systemPath), text);
}

} // namespace testsupport
