// The one builder of the paths that recovered files and preview copies are written to.
//
// Folder and name come from the scanned volume and are hostile; the process is root. So:
// - the folder is split on "/", empty parts dropped; every part, and the name, is one path component:
//   "." reads "_", ".." reads "__", NUL and control bytes read "_" (and "/" in a name reads "_");
// - a component longer than 255 bytes is cut before its extension, on a UTF-8 character boundary;
// - folders are created and walked with mkdirat/openat and O_NOFOLLOW below the save folder, so a
//   symbolic link planted on the way is refused, never followed;
// - the name is reserved with O_CREAT|O_EXCL|O_NOFOLLOW before the core writes it (the plug-ins open with
//   O_TRUNC): an existing file gets " (2)", " (3)" ... before its extension instead of being overwritten;
// - what is created is handed to the invoking user.
// Names stay bytes throughout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

struct ReservedPath {
    bool ok = false;
    std::string path;  // the output path handed to the core
    std::string error; // why there is none
};

class OutputPaths {
public:
    static constexpr size_t kMaxComponent = 255;
    static constexpr char kPreviewFolder[] = ".temp";

    // One component under the rules above (never empty, never "." or "..", no "/").
    static std::string component(std::string_view raw);
    // The components of a folder path.
    static std::vector<std::string> folderComponents(std::string_view folder);
    // component cut to at most `max` bytes, before its extension, on a UTF-8 character boundary.
    static std::string cutToFit(std::string_view component, size_t max = kMaxComponent);
    // The n-th name for a component (n >= 2): "IMG (2).JPG", "README (3)", cut to fit.
    static std::string numbered(std::string_view component, unsigned n);

    // Reserves the output file of `name` in `folder` below saveFolder (both folders created as needed);
    // without a folder, directly in saveFolder, creating nothing but the file.
    static ReservedPath reserve(const std::string& saveFolder, std::optional<std::string_view> folder,
                                std::string_view name);
    // Reserves the preview copy of `name` in saveFolder/.temp, which is made 0700 and must be a folder of
    // this process or of the invoking user, not a link.
    static ReservedPath reservePreview(const std::string& saveFolder, std::string_view name);

    // Removes path when it is an empty regular file: the reservation of a recovery that failed.
    static void releaseEmptyReservation(const std::string& path);
    // Removes the preview copy at path (a file directly in saveFolder/.temp, which must still be ours).
    static void releasePreview(const std::string& saveFolder, const std::string& path);
    // Removes what saveFolder/.temp holds; false when .temp is not ours (then nothing is touched).
    static bool emptyPreviewFolder(const std::string& saveFolder);

    // Creates path and its missing parents, nearest existing ancestor first, each handed to the invoking
    // user; true when the folder exists afterwards.
    static bool ensureFolder(const std::string& path);
};

} // namespace ql
