// The recording ThumbCallback and the application folder with a Pictrel of the test's choice.
#include "ThumbRecorder.h"

#include "FatImageBuilder.h"

#include <filesystem>
#include <sys/stat.h>

namespace testsupport {

namespace {

// Collects what the preview callback receives in one list shared by the whole process, which is
// why a test has to call Clear before it counts calls. The folder helper is independent of that
// list and lays out an application folder on disk.
std::vector<ThumbCall> g_calls;

void Record(ThumbInformation* info) {
    // Numbers and texts are copied, so later changes to the ThumbInformation do not alter the
    // record; the pointer itself is kept as the address that was passed.
    g_calls.push_back({info, info->m_dwFirstWord, info->m_dwSecondWord, info->m_dwResult,
                       info->m_strFirstText.GetString(), info->m_strSecondText.GetString(),
                       info->m_strThirdText.GetString()});
}

} // namespace

ThumbCallback ThumbRecorder::Callback() {
    return &Record;
}

const std::vector<ThumbCall>& ThumbRecorder::Calls() {
    return g_calls;
}

void ThumbRecorder::Clear() {
    g_calls.clear();
}

std::string ApplicationFolderWithPictrel(const TempDir& dir, const char* library) {
    const std::string app = dir.Join("Quenlo.app");
    // Made even when `library` is null, so that case yields an existing but empty plug-ins folder.
    std::filesystem::create_directories(app + "/Contents/PlugIns");
    if (library) {
        const std::string target = app + "/Contents/PlugIns/Pictrel.dll";
        WriteFileBytes(target, ReadFileBytes(library));
        ::chmod(target.c_str(), 0644);
    }
    return app;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace testsupport
