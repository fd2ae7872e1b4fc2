// Output and preview paths below the save folder.
//
// Implementation notes:
// - Every step below the save folder works on an open folder descriptor (mkdirat, openat with O_NOFOLLOW,
//   unlinkat), so no path text is resolved twice and a link swapped in on the way is refused.
// - The save folder itself is the user's choice and is opened as it stands (a link to it is fine).
#include "OutputPaths.h"

#include "Privilege.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {

namespace {

// Turns arbitrary names into single path components and creates an empty file under the first free
// name below the save folder. reserve() cleans the names, checks the length, opens the save
// folder, walks down one folder at a time and creates the file; reservePreview() does the same in
// one private folder. The new file is closed again, so callers get a path and not a descriptor.
// The release functions remove an unused reservation or a preview, and emptyPreviewFolder() clears
// all previews. Reasons for a refusal travel up as text and end in failure().
constexpr unsigned kMostNumbers = 100000;    // "NAME (100000).EXT" and no further
constexpr size_t kLongestKeptExtension = 64; // a longer "extension" is cut as part of the name
// O_NOFOLLOW covers only the last component of a path, so these flags are used with one name at a
// time, relative to an open folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Owns one descriptor, with -1 for none. It can be moved but not copied, so each descriptor is
// closed once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        // The old descriptor moves into other and is closed when that goes away. In walkFolders()
        // this closes the parent folder at the end of each round.
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

bool isControl(unsigned char c) {
    // Bytes from 0x80 up are not controls here, so UTF-8 characters pass unchanged.
    return c < 0x20 || c == 0x7F;
}

// Stem and extension (with its dot); a leading dot starts no extension.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view component) {
    // The last dot counts: "a.tar.gz" splits into "a.tar" and ".gz", while ".profile" stays whole.
    const size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || component.size() - dot > kLongestKeptExtension)
        return {component, {}};
    return {component.substr(0, dot), component.substr(dot)};
}

// The longest prefix of text of at most `max` bytes that ends on a UTF-8 character boundary.
std::string_view cutAtCharacter(std::string_view text, size_t max) {
    if (text.size() <= max) return text;
    size_t cut = max;
    // text[cut] is the first byte dropped; a continuation byte there means the cut would split a
    // character. "aé" is the bytes 61 C3 A9: with max 2 the cut steps back from A9 to C3 and
    // leaves "a".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    // Bytes that are no UTF-8 at all have no boundary: cut them where they reach the limit.
    return text.substr(0, cut > 0 ? cut : max);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string join(const std::string& base, const std::vector<std::string>& parts) {
    // The root becomes empty so that "/" and "a" give "/a" and not "//a". With no parts the root
    // comes back as an empty string, which still joins correctly in the next call.
    std::string path = base == "/" ? std::string() : base;
    for (const std::string& part : parts)
        path += "/" + part;
    return path;
}

// Refusals go through here so that the reason reaches both the caller and stderr.
ReservedPath failure(std::string why) {
    ReservedPath result;
    result.error = std::move(why);
    std::fprintf(stderr, "OutputPaths: %s\n", result.error.c_str());
    return result;
}

ReservedPath tooLong(const std::string& path) {
    return failure("the output path of " + std::to_string(path.size()) + " bytes beginning " +
                   path.substr(0, 80) + " is longer than PATH_MAX: the file is not saved");
}

std::string errorText(int error) {
    return std::strerror(error);
}

// A folder of this process or of the invoking user, not a link (the descriptor was opened O_NOFOLLOW).
bool isOurFolder(int fd) {
    struct stat st;
    // Asks the open descriptor, not the path, so the answer is about the folder that will actually
    // be used.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_uid == ::geteuid() || st.st_uid == privilege::invokingUser().uid;
}

// Walks (and makes) `parts` below the open folder `from`, whose path is `fromPath`.
Descriptor walkFolders(Descriptor from, const std::string& fromPath, const std::vector<std::string>& parts,
                       std::string& error) {
    std::string path = fromPath;
    for (const std::string& part : parts) {
        path = join(path, {part});
        // Creating first and accepting EEXIST avoids a gap between test and creation. What already
        // exists may be a file or a link; the openat() below sorts those out. Only a newly made
        // folder is handed to the user.
        if (::mkdirat(from.get(), part.c_str(), 0777) == 0)
            privilege::handToInvokingUser(path);
        else if (errno != EEXIST) {
            error = "cannot create " + path + ": " + errorText(errno);
            return Descriptor();
        }
        Descriptor next(::openat(from.get(), part.c_str(), kFolderFlags));
        if (!next) {
            error =
                path + " is no folder of its own (" + errorText(errno) + "): nothing is written through it";
            return Descriptor();
        }
        from = std::move(next);
    }
    // With no parts this is the starting folder itself.
    return from;
}

// Creates the first free name of `name` in the open folder.
ReservedPath reserveIn(int folder, const std::string& folderPath, const std::string& name) {
    for (unsigned n = 1; n <= kMostNumbers; ++n) {
        // "photo.jpg" is tried first, then "photo (2).jpg", "photo (3).jpg" and so on.
        const std::string candidate = n == 1 ? name : OutputPaths::numbered(name, n);
        const std::string path = join(folderPath, {candidate});
        // The added byte is the terminating zero. Checked in each round because the number makes
        // the name longer.
        if (path.size() + 1 > PATH_MAX) return tooLong(path);
        // O_EXCL makes finding a free name and taking it one step: two callers cannot get the same
        // file, and an existing file or link is not opened but gives EEXIST.
        const int fd =
            ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            privilege::handToInvokingUser(path);
            ReservedPath result;
            result.ok = true;
            result.path = path;
            return result;
        }
        // Only a taken name is worth another number; an error such as missing permission would
        // repeat for each candidate.
        if (errno != EEXIST) return failure("cannot create " + path + ": " + errorText(errno));
    }
    return failure("no free name for " + join(folderPath, {name}));
}

Descriptor openSaveFolder(const std::string& saveFolder, std::string& error) {
    // A relative path would depend on the process's working directory.
    if (saveFolder.empty() || saveFolder[0] != '/') {
        error = "the save folder \"" + saveFolder + "\" is not an absolute path";
        return Descriptor();
    }
    Descriptor fd(::open(saveFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) error = "cannot open the save folder " + saveFolder + ": " + errorText(errno);
    return fd;
}

// Removes everything inside the open folder, never following a link.
void emptyFolder(int folder) {
    // closedir() also closes the descriptor given to fdopendir(), so it gets a duplicate; the
    // caller's stays open for the deletions below.
    const int listing = ::dup(folder);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    // The names are collected before anything is deleted, so the deletions cannot disturb the
    // listing.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        // Removes files and links, the link itself and not its target. A folder makes it fail and
        // is emptied below; an entry that cannot be opened as a folder either is left in place.
        if (::unlinkat(folder, name.c_str(), 0) == 0) continue;
        Descriptor inner(::openat(folder, name.c_str(), kFolderFlags));
        if (!inner) continue;
        emptyFolder(inner.get());
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

std::string OutputPaths::component(std::string_view raw) {
    if (raw.empty()) return "_";
    // "." and ".." would name the folder itself and its parent, so they are replaced outright;
    // "..." is an ordinary name and passes.
    if (raw == ".") return "_";
    if (raw == "..") return "__";
    std::string out(raw);
    for (char& c : out)
        if (c == '/' || isControl(static_cast<unsigned char>(c))) c = '_';
    return cutToFit(out);
}

std::vector<std::string> OutputPaths::folderComponents(std::string_view folder) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty pieces are skipped: "/a//b/" gives "a" and "b". A ".." piece comes out of component()
    // as "__", so the result cannot climb out of the save folder.
    while (start <= folder.size()) {
        size_t slash = folder.find('/', start);
        if (slash == std::string_view::npos) slash = folder.size();
        if (slash > start) parts.push_back(component(folder.substr(start, slash - start)));
        start = slash + 1;
    }
    return parts;
}

std::string OutputPaths::cutToFit(std::string_view component, size_t max) {
    if (component.size() <= max) return std::string(component);
    auto [stem, extension] = splitExtension(component);
    // The extension survives only if it leaves room for a stem. With max 10, "abcdefghij.txt"
    // becomes "abcdef.txt"; with max 4, ".txt" would fill it all, so the name is cut as a whole to
    // "abcd".
    if (extension.size() >= max) {
        stem = component;
        extension = {};
    }
    return std::string(cutAtCharacter(stem, max - extension.size())) + std::string(extension);
}

std::string OutputPaths::numbered(std::string_view component, unsigned n) {
    const auto [stem, extension] = splitExtension(component);
    const std::string suffix = " (" + std::to_string(n) + ")";
    // The sizes are unsigned, so the comparison keeps the subtraction from wrapping round. For "
    // (2)" and ".jpg" the stem gets kMaxComponent less 8 bytes.
    const size_t room = kMaxComponent > suffix.size() + extension.size()
                            ? kMaxComponent - suffix.size() - extension.size()
                            : 0;
    return std::string(cutAtCharacter(stem, room)) + suffix + std::string(extension);
}

ReservedPath OutputPaths::reserve(const std::string& saveFolder, std::optional<std::string_view> folder,
                                  std::string_view name) {
    const std::string base = withoutTrailingSlashes(saveFolder);
    const std::vector<std::string> parts = folder ? folderComponents(*folder) : std::vector<std::string>{};
    const std::string file = component(name);
    std::vector<std::string> all = parts;
    all.push_back(file);
    const std::string whole = join(base, all);
    // Checked before anything is made, so a path that is too long leaves no folders behind.
    if (whole.size() + 1 > PATH_MAX) return tooLong(whole);

    // The save folder is created only when a folder is given, even an empty one; otherwise it must
    // already exist, or openSaveFolder() reports the error.
    if (folder && !ensureFolder(base)) return failure("cannot create the save folder " + base);
    std::string error;
    Descriptor top = openSaveFolder(base, error);
    if (!top) return failure(error);
    Descriptor inner = walkFolders(std::move(top), base, parts, error);
    if (!inner) return failure(error);
    return reserveIn(inner.get(), join(base, parts), file);
}

ReservedPath OutputPaths::reservePreview(const std::string& saveFolder, std::string_view name) {
    const std::string base = withoutTrailingSlashes(saveFolder);
    const std::string temp = join(base, {kPreviewFolder});
    if (!ensureFolder(base)) return failure("cannot create the save folder " + base);
    std::string error;
    Descriptor top = openSaveFolder(base, error);
    if (!top) return failure(error);
    if (::mkdirat(top.get(), kPreviewFolder, 0700) == 0)
        privilege::handToInvokingUser(temp);
    else if (errno != EEXIST)
        return failure("cannot create " + temp + ": " + errorText(errno));
    Descriptor folder(::openat(top.get(), kPreviewFolder, kFolderFlags));
    if (!folder || !isOurFolder(folder.get()))
        return failure(temp + " is a link or another user's folder: no preview is written there");
    struct stat st;
    // A folder that already existed may have wider rights; they are brought back to the owner
    // alone before a preview is placed in it.
    if (::fstat(folder.get(), &st) == 0 && (st.st_mode & 07777) != 0700) ::fchmod(folder.get(), 0700);
    return reserveIn(folder.get(), temp, component(name));
}

void OutputPaths::releaseEmptyReservation(const std::string& path) {
    struct stat st;
    // lstat() does not follow a link, so a link is left alone, as is a file that already holds
    // data.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
}

void OutputPaths::releasePreview(const std::string& saveFolder, const std::string& path) {
    const std::string temp = join(withoutTrailingSlashes(saveFolder), {kPreviewFolder});
    // The slash is part of the comparison, so a sibling folder whose name merely begins the same
    // does not match, and at least one character must follow it.
    if (path.size() <= temp.size() + 1 || path.compare(0, temp.size() + 1, temp + "/") != 0) return;
    const std::string name = path.substr(temp.size() + 1);
    // Only direct entries of the preview folder are removed, not anything deeper.
    if (name.find('/') != std::string::npos) return;
    std::string error;
    Descriptor top = openSaveFolder(withoutTrailingSlashes(saveFolder), error);
    if (!top) return;
    Descriptor folder(::openat(top.get(), kPreviewFolder, kFolderFlags));
    if (folder && isOurFolder(folder.get())) ::unlinkat(folder.get(), name.c_str(), 0);
}

bool OutputPaths::emptyPreviewFolder(const std::string& saveFolder) {
    if (saveFolder.empty()) return true;
    std::string error;
    Descriptor top = openSaveFolder(withoutTrailingSlashes(saveFolder), error);
    if (!top) return true; // no save folder, no previews
    Descriptor folder(::openat(top.get(), kPreviewFolder, kFolderFlags));
    // errno still comes from openat(). A folder that was never made counts as empty; a link or a
    // file in its place does not.
    if (!folder) return errno == ENOENT;
    if (!isOurFolder(folder.get())) return false;
    // Only the contents go; the folder stays. Entries that resist deletion do not change the
    // result.
    emptyFolder(folder.get());
    return true;
}

bool OutputPaths::ensureFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    const std::string folder = withoutTrailingSlashes(path);
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = folder.find_last_of('/');
    const std::string parent = slash == 0 ? std::string("/") : folder.substr(0, slash);
    // Works upwards to the first existing folder, then creates on the way back: with only "/a"
    // present, "/a/b/c" makes "/a/b" and then "/a/b/c". The comparison stops the recursion at the
    // root, its own parent.
    if (parent != folder && !ensureFolder(parent)) return false;
    if (::mkdir(folder.c_str(), 0777) != 0)
        return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    privilege::handToInvokingUser(folder);
    return true;
}

} // namespace ql
