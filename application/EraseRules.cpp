// The tools page's rules.
#include "EraseRules.h"

#include "MountTable.h"

#include <QSet>

#include <filesystem>

namespace ql {

namespace {

// Works on the text alone, so symbolic links are not followed: "/media//anna/./CARD/" becomes
// "/media/anna/CARD". A path that is not absolute is returned as it is.
std::string normalPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    // lexically_normal keeps a trailing slash, which would make equal mount points differ.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// The folder must end in a slash, or "/mediaold/x" would count as below "/media". The folder
// itself is not below itself.
bool isBelow(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

} // namespace

QStringList volumeTitles(const std::vector<VolumeRow>& rows) {
    QStringList titles;
    QSet<QString> used;
    int duplicate = 1;
    for (const VolumeRow& row : rows) {
        const QString name = row.title();
        QString title = name;
        if (used.contains(name)) title = QStringLiteral("%1 %2").arg(name).arg(duplicate++);
        used.insert(title);
        titles << title;
    }
    return titles;
}

// The first rule that fails gives the verdict, so the order decides which reason the user reads.
EraseVerdict eraseVerdict(const VolumeRow& row, const platform::MountTable& table) {
    if (!row.isFat()) return EraseVerdict::NotFat;
    if (!row.removable) return EraseVerdict::NotRemovable;
    const std::string mount = normalPath(row.mountPath);
    for (const char* system : {"/boot", "/boot/efi", "/efi", "/boot/firmware"})
        if (mount == system) return EraseVerdict::SystemMount;
    if (!isBelow(mount, "/media/") && !isBelow(mount, "/run/media/") && !isBelow(mount, "/mnt/"))
        return EraseVerdict::NotAMediaMount;
    if (row.devicePath.empty()) return EraseVerdict::NotMounted;
    bool own = false;
    // The loop does not stop at the volume's own entry, because a second mount of the device may
    // follow it. With /dev/sdb1 at /media/anna/CARD and at /mnt/x, the entry for /mnt/x refuses
    // the erase wherever it stands in the table.
    for (const platform::MountEntry& entry : table.Entries()) {
        // An entry belongs to the device if either its source text or its resolved node matches.
        if (entry.source != row.devicePath && platform::DeviceNodeOf(entry) != row.devicePath) continue;
        if (normalPath(entry.mountPoint) != mount) return EraseVerdict::DeviceSharedWith;
        own = true;
    }
    return own ? EraseVerdict::Allowed : EraseVerdict::NotMounted;
}

QString eraseVerdictText(EraseVerdict verdict) {
    switch (verdict) {
    case EraseVerdict::Allowed:
        return {};
    case EraseVerdict::NotFat:
        return QStringLiteral("Only FAT volumes (FAT12, FAT16, FAT32) can be erased here.");
    case EraseVerdict::NotRemovable:
        return QStringLiteral("This volume is on a fixed disk: only removable media are erased here.");
    case EraseVerdict::SystemMount:
        return QStringLiteral("This volume starts the computer: it is never erased.");
    case EraseVerdict::NotAMediaMount:
        return QStringLiteral("Only volumes mounted below /media, /run/media or /mnt are erased here.");
    case EraseVerdict::NotMounted:
        return QStringLiteral(
            "The system lists this volume's device at no such mount point: refresh the list.");
    case EraseVerdict::DeviceSharedWith:
        return QStringLiteral("The volume's device is also mounted elsewhere: it is not erased.");
    }
    // The switch has no default; this return serves a value outside the enumeration.
    return {};
}

} // namespace ql
