// Free space of the save folder.
#include "FreeSpace.h"

#include <cerrno>
#include <mutex>

namespace ql {

namespace {

std::mutex g_lock; // protects g_statvfs
FreeSpace::StatVfs g_statvfs;

int callStatVfs(const char* path, struct statvfs* result) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_statvfs ? g_statvfs(path, result) : ::statvfs(path, result);
}

} // namespace

std::optional<uint64_t> FreeSpace::of(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::string at = path;
    for (;;) {
        struct statvfs st {};
        if (callStatVfs(at.c_str(), &st) == 0) {
            const unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_bavail) * st.f_frsize;
            return bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
        }
        // Only a missing folder moves on to its parent; any other failure answers for the whole path.
        if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
        if (at == "/") return std::nullopt;
        while (at.size() > 1 && at.back() == '/')
            at.pop_back();
        const size_t slash = at.find_last_of('/');
        at = slash == 0 ? std::string("/") : at.substr(0, slash);
    }
}

void FreeSpace::setStatVfs(StatVfs statvfs) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_statvfs = std::move(statvfs);
}

} // namespace ql
