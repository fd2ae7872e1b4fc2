// Bundle loading with one dlopen per canonical path.
#include "Bundle.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace platform {

namespace {
// Turns bundle folders or library paths into loader handles, looks up symbols in them and unloads
// them again. Loads resolve the path with realpath and share one map under a lock, so two
// spellings of a file give one handle. The map holds a single loader reference however many
// callers asked, so one unload ends the handle for all of them.
std::mutex g_bundleLock;               // protects g_loaded
std::map<std::string, void*> g_loaded; // canonical path of the shared object -> handle

std::string BaseName(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

bool BundleExists(const std::string& bundlePath) {
    struct stat st;
    return ::stat(bundlePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string BundleExecutable(const std::string& bundlePath) {
    std::string name = BaseName(bundlePath);
    static const std::string suffix = ".bundle";
    // The strict comparison leaves a folder called just ".bundle" its name instead of cutting it
    // to nothing.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    std::string folder = bundlePath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/Contents/Linux/" + name + ".so";
}

BundleRef LoadLibraryFile(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath[0] != '/') return nullptr;
    char real[PATH_MAX];
    if (!::realpath(absolutePath.c_str(), real)) return nullptr;
    // Held across the lookup, dlopen and insertion, so two threads loading the same file cannot
    // both miss and open it twice.
    std::lock_guard<std::mutex> hold(g_bundleLock);
    auto found = g_loaded.find(real);
    if (found != g_loaded.end()) return found->second;
    void* handle = ::dlopen(real, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "LoadBundle: %s\n", ::dlerror());
        return nullptr;
    }
    g_loaded.emplace(real, handle);
    return handle;
}

BundleRef LoadBundle(const std::string& bundlePath) {
    if (!BundleExists(bundlePath)) return nullptr;
    return LoadLibraryFile(BundleExecutable(bundlePath));
}

void* BundleFunction(BundleRef bundle, const char* name) {
    return (bundle && name) ? ::dlsym(bundle, name) : nullptr;
}

bool UnloadBundle(BundleRef bundle) {
    if (!bundle) return false;
    std::string path;
    {
        std::lock_guard<std::mutex> hold(g_bundleLock);
        for (auto it = g_loaded.begin(); it != g_loaded.end(); ++it)
            if (it->second == bundle) {
                path = it->first;
                g_loaded.erase(it);
                break;
            }
    }
    if (path.empty()) return false;
    ::dlclose(bundle);
    // RTLD_NOLOAD loads nothing: it yields a handle only if the object is still resident. That
    // handle counts as a new reference, so it is closed again before reporting false.
    void* still = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still) {
        ::dlclose(still);
        return false;
    }
    return true;
}

} // namespace platform
