// The save-location checks.
#include "SaveLocationRules.h"

#include "MediaFacts.h"
#include "MountTable.h"
#include "Privilege.h"

#include <climits>
#include <cstdlib>

namespace ql {

// Judges whether a folder may receive recovered files, with the text checks first and the mount
// table last. absoluteSaveFolder turns the field's text into an absolute path, checkSaveLocation
// takes both that text and that folder, and alertKeysOf maps the verdict to alert keys. The device
// check goes through resolvedFolder, so links are followed before the mount table is asked. No
// function here creates a folder or keeps state between calls.
AlertKeys alertKeysOf(SaveLocationVerdict verdict) {
    switch (verdict) {
    case SaveLocationVerdict::Empty:
        return {"Enter_save_path", "Enter_invalid_path_expln"};
    case SaveLocationVerdict::Backslash:
    case SaveLocationVerdict::NoFolder:
        return {"Invalid_path", "Enter_invalid_path_expln"};
    case SaveLocationVerdict::OnSelectedPath:
    case SaveLocationVerdict::OnScannedDevice:
        return {"Invalid_path", "Enter_save_path_expln"};
    case SaveLocationVerdict::Accepted:
        break;
    }
    return {"", ""};
}

std::string absoluteSaveFolder(const std::string& text, const std::string& rootFolder) {
    const std::string expanded = privilege::expandTilde(text);
    if (expanded.empty() || expanded[0] == '/') return expanded;
    std::string root = rootFolder.empty() ? std::string("/") : rootFolder;
    // With root "/sys" and text "out" the result is "/sys/out"; a root that already ends in a
    // slash gets no second one.
    if (root.back() != '/') root += '/';
    return root + expanded;
}

std::string resolvedFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return folder;
    // Drops one trailing component at a time until realpath succeeds. For "/a/b/new", where only
    // "/a/b" exists and is a link to "/m/x", ancestor stops at "/a/b", rest is "/new" and the
    // result is "/m/x/new".
    std::string ancestor = folder;
    for (;;) {
        char real[PATH_MAX];
        if (::realpath(ancestor.c_str(), real)) {
            const std::string rest = folder.substr(ancestor == "/" ? 1 : ancestor.size());
            const std::string resolved = real;
            if (rest.empty()) return resolved;
            return resolved + (resolved.back() == '/' || rest[0] == '/' ? "" : "/") + rest;
        }
        if (ancestor == "/") return folder;
        const size_t slash = ancestor.find_last_of('/');
        ancestor = slash == 0 ? std::string("/") : ancestor.substr(0, slash);
    }
}

namespace {

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The device node of the file system that holds folder, "" when the table knows none.
std::string deviceHolding(const std::string& folder, const platform::MountTable& table) {
    const platform::MountEntry* entry = table.EntryForPath(resolvedFolder(folder));
    return entry ? platform::DeviceNodeOf(*entry) : std::string();
}

} // namespace

SaveLocationVerdict checkSaveLocation(const std::string& text, const std::string& folder,
                                      const ScanTarget& target, const platform::MountTable& table) {
    // The first two checks read the text as typed, the later ones the folder made from it, so a
    // caller must pass two forms of the same entry.
    if (text.empty()) return SaveLocationVerdict::Empty;
    if (text.find('\\') != std::string::npos) return SaveLocationVerdict::Backslash;
    if (!target.selectedPath.empty() && beginsWith(folder, target.selectedPath))
        return SaveLocationVerdict::OnSelectedPath;
    if (target.device.empty()) return SaveLocationVerdict::Accepted;
    const std::string device = deviceHolding(folder, table);
    if (device.empty()) return SaveLocationVerdict::Accepted;
    if (device == target.device) return SaveLocationVerdict::OnScannedDevice;
    // With target "/dev/sdb" a folder on "/dev/sdb1" differs as a node, but reduced to its whole
    // disk it matches and is refused.
    if (target.wholeDisk && platform::WholeDiskNodeOf(device) == target.device)
        return SaveLocationVerdict::OnScannedDevice;
    return SaveLocationVerdict::Accepted;
}

} // namespace ql
