// What the save-location page checks before it creates anything: the field's text, and whether the folder
// lies on what is about to be scanned. Recovered files written onto the scanned volume could overwrite the
// very entries they are recovered from, so every check runs first and a refused folder is never created.
//
// In order:
//   1. the text is empty;
//   2. it holds a backslash;
//   3. the folder equals, or begins with, the selected path (a comparison of characters: "/media/u/CARD2"
//      is refused while "/media/u/CARD" is selected);
//   4. the folder, resolved (its nearest existing ancestor through realpath, the rest appended), lies on
//      the scanned device: the mount-table entry that holds it has the selected volume's device as its
//      source, or, for a whole-disk scan, that disk or one of its partitions. Bind mounts and links into
//      the volume resolve to it; under a sysroot the table and the paths are the sysroot's.
#pragma once

#include <string>

namespace platform {
class MountTable;
}

namespace ql {

// What is about to be scanned.
struct ScanTarget {
    std::string selectedPath; // mount path, or a whole disk's BSD name
    bool wholeDisk = false;
    std::string device; // the volume's device node ("/dev/sdb1") or the disk's ("/dev/sdb"); "" if unknown
};

enum class SaveLocationVerdict {
    Accepted,
    Empty,           // "Enter_save_path" / "Enter_invalid_path_expln"
    Backslash,       // "Invalid_path" / "Enter_invalid_path_expln"
    NoFolder,        // "Invalid_path" / "Enter_invalid_path_expln": cannot be made, or not a folder
    OnSelectedPath,  // "Invalid_path" / "Enter_save_path_expln"
    OnScannedDevice, // "Invalid_path" / "Enter_save_path_expln"
};

// The alert keys of a refusal (title, message).
struct AlertKeys {
    const char* title;
    const char* message;
};
AlertKeys alertKeysOf(SaveLocationVerdict verdict);

// The absolute folder a field's text names: "~" and "~/..." in the invoking user's home; any other text
// that does not begin with "/" joined to rootFolder ("/" itself in the application).
std::string absoluteSaveFolder(const std::string& text, const std::string& rootFolder = "/");

// The folder with its nearest existing ancestor resolved through realpath and the rest appended as it
// stands; the text unchanged when no ancestor resolves.
std::string resolvedFolder(const std::string& folder);

// Checks 1 to 4 on the field's text and the absolute folder it names.
SaveLocationVerdict checkSaveLocation(const std::string& text, const std::string& folder,
                                      const ScanTarget& target, const platform::MountTable& table);

} // namespace ql
