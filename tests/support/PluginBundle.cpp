// Loading a plug-in bundle and binding it through the table.
#include "PluginBundle.h"

#include "AppFolder.h"

namespace testsupport {

// Finds a plug-in's bundle, through the application path or else the build's folder, for Load to
// open and bind.
std::string PluginBundlePath(const std::string& name) {
    std::string path = platform::ApplicationPath("PlugIns/" + name + ".bundle");
    if (path.empty()) path = std::string(QUENLO_APP_DIR) + "/Contents/PlugIns/" + name + ".bundle";
    return path;
}

bool PluginBundle::Load(const std::string& name) {
    path = PluginBundlePath(name);
    handle = platform::LoadBundle(path);
    // Cleared before loading, so a failed or repeated Load keeps no function from an earlier
    // bundle.
    fn = PluginFunctions{};
    missing = 0;
    if (!handle) return false;
    missing = BindPluginFunctions(
        fn, [this](const char* function) { return platform::BundleFunction(handle, function); });
    return true;
}

} // namespace testsupport
