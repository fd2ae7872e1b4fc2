// What the raw-photo preview tests need around a preview: a ThumbCallback that records what it was handed,
// and an application folder whose plug-ins folder holds a chosen library as Pictrel.
#pragma once

#include "PluginCallbacks.h"
#include "ScanRecords.h"
#include "TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One call of the recording callback: the address handed over and the values there at the time.
struct ThumbCall {
    const ThumbInformation* address = nullptr;
    uint32_t first = 0, second = 0, result = 0;
    std::string text1, text2, text3;
};

// The calls recorded since the last Clear.
class ThumbRecorder {
public:
    static ThumbCallback Callback();
    static const std::vector<ThumbCall>& Calls();
    static void Clear();
};

// Makes "<dir>/Quenlo.app" with a plug-ins folder that holds a copy of `library` as Pictrel.dll (none when
// null) and returns the application folder's path.
std::string ApplicationFolderWithPictrel(const TempDir& dir, const char* library);

// True when something is at `path` (a link itself counts; it is not followed).
bool PathExists(const std::string& path);

} // namespace testsupport
