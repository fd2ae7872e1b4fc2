// The mount table from /proc/self/mountinfo.
//
// Implementation notes:
// - A mountinfo line is "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS";
//   the optional fields vary in number, so TYPE and SOURCE are found after the lone "-" field.
// - Lookups compare lexically normal system paths: a host path first loses the sysroot prefix, and "." and
//   ".." parts are folded, so "/media/card/.." is not taken for a path on the card.
#include "MountTable.h"

#include "DeviceOpen.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace platform {

namespace {

// Undoes the kernel's octal escapes of blank, tab, newline and backslash.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. In "a\040b" the escape starts at index 1, i
        // moves to 4, and the loop's own step lands on "b" at 5.
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string_view code = field.substr(i + 1, 3);
            char c = 0;
            if (code == "040")
                c = ' ';
            else if (code == "011")
                c = '\t';
            else if (code == "012")
                c = '\n';
            else if (code == "134")
                c = '\\';
            // c stays 0 for a sequence not in the list, and the backslash is then copied as
            // ordinary text.
            if (c) {
                out += c;
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Runs of blanks count as one separator, so no field is empty. The views point into the caller's
// text and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::optional<MountEntry> ParseLine(std::string_view line) {
    std::vector<std::string_view> f = Fields(line);
    // Fields 0 to 5 are fixed, so the search starts after them and a "-" among them is not taken
    // for the separator. In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it stops at 7,
    // giving the type at 8 and the source at 9.
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-")
        ++dash;
    // Also rejects lines with too few fields, which makes the fixed indexes below valid.
    if (dash + 2 >= f.size()) return std::nullopt;
    MountEntry e;
    const std::string_view number = f[2];
    const size_t colon = number.find(':');
    if (colon != std::string_view::npos) {
        e.major = unsigned(std::strtoul(std::string(number.substr(0, colon)).c_str(), nullptr, 10));
        e.minor = unsigned(std::strtoul(std::string(number.substr(colon + 1)).c_str(), nullptr, 10));
    }
    // Unescaping waits until the line is split, since a decoded blank would otherwise break a path
    // into two fields.
    e.root = Unescape(f[3]);
    e.mountPoint = Unescape(f[4]);
    e.type = Unescape(f[dash + 1]);
    e.source = Unescape(f[dash + 2]);
    return e;
}

// A lexically normal absolute system path without a trailing slash ("/" stays "/"), or "" for a path that
// is not absolute.
std::string NormalSystemPath(const std::string& path) {
    std::string system = SystemPath(path);
    if (system.empty() || system[0] != '/') return {};
    std::string normal = std::filesystem::path(system).lexically_normal().string();
    // lexically_normal can leave a trailing slash: "/media/card/.." becomes "/media/". Without
    // this step, equal folders would compare as different.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// Requires a slash after the prefix, so "/media/card" covers "/media/card/a" but not
// "/media/card2". Apart from "/", a folder does not cover itself; EntryForPath tests equality
// separately.
bool IsFolderPrefix(const std::string& prefix, const std::string& path) {
    if (prefix == "/") return true;
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path[prefix.size()] == '/';
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// Folds related type names into one family name; a type outside both groups is returned unchanged.
std::string FileSystemFamily(std::string_view type) {
    if (type == "vfat" || type == "msdos" || type == "fat" || type == "umsdos" || type == "fuse.fusefat")
        return "msdos";
    if (type == "hfs" || type == "hfsplus") return "hfs";
    return std::string(type);
}

bool IsNetworkEntry(const MountEntry& entry) {
    const std::string_view type = entry.type;
    if (StartsWith(type, "nfs") || type == "cifs" || StartsWith(type, "smb") || type == "fuse.sshfs" ||
        type == "9p" || type == "ceph" || type == "afs" || type == "glusterfs")
        return true;
    // Catches network mounts by source form when the type is not listed: "//host/share" or
    // "host:/export". A colon inside an absolute path such as "/dev/disk/by-path/pci-0:1" does not
    // count.
    const std::string_view source = entry.source;
    return StartsWith(source, "//") ||
           (source.find(':') != std::string_view::npos && !StartsWith(source, "/"));
}

// A file that cannot be opened yields empty text and so a table without entries, not an error.
MountTable MountTable::Read() {
    std::ifstream in(HostPath("/proc/self/mountinfo"));
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

MountTable MountTable::Parse(std::string_view text) {
    MountTable table;
    int index = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // Counts each non-empty line, even one ParseLine rejects, so an entry's index follows its
        // line and can differ from its position in entries_.
        ++index;
        if (std::optional<MountEntry> entry = ParseLine(line)) {
            entry->index = index;
            table.entries_.push_back(std::move(*entry));
        }
    }
    return table;
}

const MountEntry* MountTable::EntryForPath(const std::string& path) const {
    const std::string normal = NormalSystemPath(path);
    if (normal.empty()) return nullptr;
    const MountEntry* best = nullptr;
    size_t bestLength = 0;
    // Later lines mount over earlier ones at the same point: the last one is what the path shows.
    for (const MountEntry& e : entries_) {
        const std::string point = NormalSystemPath(e.mountPoint);
        if (point.empty()) continue;
        if (point == normal || IsFolderPrefix(point, normal)) {
            // The longest mount point wins: for "/media/card/a", "/media/card" (11) beats "/" (1).
            // Using >= lets a later entry of equal length replace the earlier one.
            if (!best || point.size() >= bestLength) {
                best = &e;
                bestLength = point.size();
            }
        }
    }
    return best;
}

std::optional<std::string> MountTable::TypeOfPath(const std::string& path) const {
    const MountEntry* entry = EntryForPath(path);
    if (!entry) return std::nullopt;
    // Answered before the stat below, so asking about a network mount does not wait for its
    // server.
    if (IsNetworkEntry(*entry)) return entry->type;
    struct stat st;
    if (::stat(HostPath(NormalSystemPath(path)).c_str(), &st) != 0) return std::nullopt;
    return entry->type;
}

// Needs an exact mount point, unlike EntryForPath: a path deeper in the volume gives "". The loop
// runs to the end so that the last mount at that point is used.
std::string MountTable::DeviceForMountPoint(const std::string& mountPoint) const {
    const std::string normal = NormalSystemPath(mountPoint);
    if (normal.empty()) return {};
    const MountEntry* found = nullptr;
    for (const MountEntry& e : entries_)
        if (NormalSystemPath(e.mountPoint) == normal) found = &e;
    if (!found || IsNetworkEntry(*found)) return {};
    return DeviceNodeOf(*found);
}

const MountEntry* MountTable::EntryForSource(const std::string& node) const {
    // "none", "tmpfs" and the like name no node.
    if (node.empty() || node[0] != '/') return nullptr;
    const MountEntry* any = nullptr;
    for (const MountEntry& e : entries_) {
        // Matches the source as written or the node it resolves to, so a mapper link and the dm
        // node behind it find the same entry.
        if (e.source != node && DeviceNodeOf(e) != node) continue;
        // An entry showing the file system's own root is preferred over one showing a subfolder,
        // such as a bind mount. The first of the latter is kept as a fallback.
        if (e.root == "/") return &e;
        if (!any) any = &e;
    }
    return any;
}

// The pointer refers into entries_, so it is valid only while this table exists and its entries
// stay put.
const MountEntry* MountTable::EntryAt(int index) const {
    for (const MountEntry& e : entries_)
        if (e.index == index) return &e;
    return nullptr;
}

// Keeps the first whole-file-system mount per source text, in table order; a second mount of
// "/dev/sdb1" is left out. Sources are compared as written, without resolving links.
std::vector<const MountEntry*> MountTable::ListableEntries() const {
    std::vector<const MountEntry*> list;
    std::vector<std::string> sources;
    for (const MountEntry& e : entries_) {
        if (IsNetworkEntry(e) || e.root != "/") continue;
        bool seen = false;
        for (const std::string& s : sources)
            seen = seen || s == e.source;
        if (seen) continue;
        sources.push_back(e.source);
        list.push_back(&e);
    }
    return list;
}

std::string DeviceNodeOf(const MountEntry& entry) {
    return DeviceNodeOfSource(entry.source);
}

std::string DeviceNodeOfSource(const std::string& source) {
    // A source that is no path ("none", "tmpfs") names no node: a relative open would reach the working
    // folder.
    if (source.empty() || source[0] != '/') return {};
    // Absolute sources outside /dev, such as an image file's path, are returned untouched.
    if (!StartsWith(source, "/dev/")) return source;
    struct stat st;
    // Only a link is resolved; a plain node, or one that cannot be examined, keeps its given name.
    if (::lstat(HostPath(source).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return source;
    char real[PATH_MAX];
    if (!::realpath(HostPath(source).c_str(), real)) return source;
    // realpath worked on the host path, so a sysroot prefix has to come off before the /dev/ test
    // can match.
    const std::string target = SystemPath(real);
    if (!StartsWith(target, "/dev/")) return source;
    const size_t slash = target.find_last_of('/');
    // With "/dev/mapper/data" linking to "../dm-0", the target is "/dev/dm-0" and the result
    // carries the kernel's name for the device.
    return "/dev/" + target.substr(slash + 1);
}

} // namespace platform
