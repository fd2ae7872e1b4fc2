// A plug-in bundle of this build loaded by path, its functions bound through the one {name, slot} table of
// PluginTypes.h, as the core binds them.
#pragma once

#include "Bundle.h"
#include "PluginTypes.h"

#include <string>

namespace testsupport {

// The bundle folder of a plug-in: "<application folder>/Contents/PlugIns/<name>.bundle".
std::string PluginBundlePath(const std::string& name);

struct PluginBundle {
    // Loads the bundle `name` and binds every function of the table; false when it does not load.
    bool Load(const std::string& name);

    std::string path;
    platform::BundleRef handle = nullptr;
    PluginFunctions fn; // null where the bundle lacks the function
    int missing = 0;    // functions of the table the bundle does not export
};

} // namespace testsupport
