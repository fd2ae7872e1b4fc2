// Locating the application folder.
#include "AppFolder.h"

#include "Environment.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Unless an override is set, derives the application folder from the path of the running
// executable or, failing that, of the module holding this code, accepting either only when its
// parent folders have the expected names. An empty string carries failure from Parent up to
// ApplicationPath. Nothing is cached, so each call searches again.
std::string Parent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // "/a" gives "", not "/", so climbing past the top ends in an empty string.
    return (slash == std::string::npos || slash == 0) ? std::string() : path.substr(0, slash);
}

std::string Base(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".../X.app/Contents/Linux/binary" -> ".../X.app"
std::string FolderOfExecutable(const std::string& binary) {
    std::string linuxDir = Parent(binary);
    std::string contents = Parent(linuxDir);
    if (Base(linuxDir) != "Linux" || Base(contents) != "Contents") return {};
    return Parent(contents);
}

// Only its address matters: dladdr maps it to the module this code is linked into.
int Anchor;

} // namespace

std::string ApplicationFolder() {
    if (const char* seam = TestSeam("QUENLO_APP_BUNDLE")) {
        std::string s(seam);
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    }
    char exe[PATH_MAX];
    // readlink writes no NUL, so one byte is kept back for it.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        std::string folder = FolderOfExecutable(exe);
        if (!folder.empty()) return folder;
    }
    // A bundle at .../X.app/Contents/PlugIns/Y.bundle/Contents/Linux/Y.so
    Dl_info info;
    if (::dladdr(&Anchor, &info) && info.dli_fname) {
        char real[PATH_MAX];
        if (::realpath(info.dli_fname, real)) {
            // With /a/X.app/Contents/PlugIns/Y.bundle/Contents/Linux/Y.so, bundle is
            // /a/X.app/Contents/PlugIns/Y.bundle and the result /a/X.app.
            std::string bundle = FolderOfExecutable(real);
            std::string plugins = Parent(bundle);
            if (!bundle.empty() && Base(plugins) == "PlugIns" && Base(Parent(plugins)) == "Contents")
                return Parent(Parent(plugins));
        }
    }
    return {};
}

std::string ApplicationPath(const std::string& relative) {
    std::string folder = ApplicationFolder();
    return folder.empty() ? std::string() : folder + "/Contents/" + relative;
}

} // namespace platform
