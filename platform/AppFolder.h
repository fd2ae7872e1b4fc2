// The application folder (the Linux form of the application bundle): the folder whose Contents/Linux/
// holds the running executable. QUENLO_APP_BUNDLE overrides it for tests. A bundle loaded from the
// application's Contents/PlugIns finds it from its own location when the executable lies elsewhere.
#pragma once

#include <string>

namespace platform {

// The application folder without a trailing slash, or "" when it cannot be found.
std::string ApplicationFolder();

// ApplicationFolder() + "/Contents/" + relative, or "" when there is no application folder.
std::string ApplicationPath(const std::string& relative);

} // namespace platform
