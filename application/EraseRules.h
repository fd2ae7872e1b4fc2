// What the tools page decides before it erases anything: the titles of its volume pop-up, and which
// volumes may be erased at all.
#pragma once

#include "CoreRows.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace platform {
class MountTable;
}

namespace ql {

// The pop-up's titles: the last component of each mount path; a title already in the menu becomes
// "<title> <n>", with one counter for the whole list starting at 1 (CARD, CARD, CARD -> CARD, CARD 1,
// CARD 2; Untitled, Untitled, X, X -> Untitled, Untitled 1, X, X 2).
QStringList volumeTitles(const std::vector<VolumeRow>& rows);

enum class EraseVerdict {
    Allowed,
    NotFat,           // only FAT12, FAT16 and FAT32 volumes are erased
    NotRemovable,     // a fixed disk
    SystemMount,      // /boot, /boot/efi, /efi, /boot/firmware
    NotAMediaMount,   // mounted elsewhere than below /media/, /run/media/ or /mnt/
    NotMounted,       // the mount table has no entry of this device at this mount path
    DeviceSharedWith, // the device also backs another mount
};

// Erase and Format are offered for a FAT volume on removable media, mounted below /media/, /run/media/
// or /mnt/ (never at a boot or firmware mount point), whose device backs no other mount than its own.
EraseVerdict eraseVerdict(const VolumeRow& row, const platform::MountTable& table);

// A sentence for the page saying why a volume cannot be erased ("" when it can).
QString eraseVerdictText(EraseVerdict verdict);

} // namespace ql
