// The raw-photo preview's steps: the raw-preview start, the temporary copy and the Pictrel question.
//
// Implementation notes:
// - The temporary copy is opened with O_NOFOLLOW | O_TRUNC: a link planted at the caller's path is not
//   followed (the plug-in runs as root), and an older, longer file there loses its bytes behind the copy.
// - The copy is the savers' bounded copy with the preview's rule for failed reads (23 read once more,
//   zeros for any other failure).
// - Pictrel is code that runs with the plug-in's rights, so it is loaded only by the absolute path of the
//   application's own plug-ins folder, never by a search. Its answer block is zeroed before the call, and
//   each text is taken only up to the end of its field.
#include "RawPreview.h"

#include "AppFolder.h"
#include "Bundle.h"
#include "FATFileSystem.h"
#include "PictrelAnswer.h"
#include "PluginMessages.h"
#include "SaveRun.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int CFATFileSystem::InitializeRawPreview(char* /*devicePath*/, int /*unused*/, FileFoundCallback callback) {
    if (ScanRunning()) return rc::kCannotSave; // a start: the scan reports through these members
    m_strSourceName = "";
    m_pFileFoundCallback = callback;
    if (!callback) return rc::kOk;
    SendFileFoundMessage(msg::kProgress, msg::kPhaseReadBootSector, "", 0);
    return rc::kOk;
}

namespace rawpreview {

namespace {

std::string BoundedText(const unsigned char* field, size_t bytes) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, bytes));
}

uint32_t Word(const unsigned char* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

int OpenTemporaryCopy(const char* path) {
    if (!path || !*path) return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int CopyToTemporary(int source, uint64_t startSector, uint32_t bytesPerSector, uint64_t length, int fd) {
    saving::ReadRule rule;
    rule.retryTooLarge = true;
    rule.onFailure = [](int code) { return code == rc::kReadTooLarge ? code : rc::kOk; };
    return saving::CopyRun(source, {startSector, length, bytesPerSector, kChunkSectors}, fd, rule);
}

int AskPictrel(const char* path, ThumbInformation& info, void*& function) {
    function = nullptr;
    const std::string library = platform::ApplicationPath(std::string("PlugIns/") + pictrel::kLibraryFile);
    if (library.empty() || library[0] != '/') return pictrel::kNoAnswer;
    platform::BundleRef handle = platform::LoadLibraryFile(library);
    if (!handle) return pictrel::kNoAnswer;

    function = platform::BundleFunction(handle, pictrel::kFunctionName);
    int code = pictrel::kNoAnswer;
    if (function) {
        std::array<unsigned char, pictrel::kAnswerBytes> answer{};
        code = reinterpret_cast<PictrelSampleFunction>(function)(path, answer.data());
        if (code != pictrel::kNoAnswer) {
            info.m_dwFirstWord = Word(answer.data() + pictrel::kFirstWordAt);
            info.m_dwSecondWord = Word(answer.data() + pictrel::kSecondWordAt);
            info.m_strFirstText =
                BoundedText(answer.data() + pictrel::kFirstTextAt, pictrel::kFirstTextBytes).c_str();
            info.m_strSecondText =
                BoundedText(answer.data() + pictrel::kSecondTextAt, pictrel::kSecondTextBytes).c_str();
            info.m_strThirdText =
                BoundedText(answer.data() + pictrel::kThirdTextAt, pictrel::kThirdTextBytes).c_str();
            info.m_dwResult = uint32_t(code);
        }
    }
    platform::UnloadBundle(handle);
    function = nullptr;
    return code;
}

} // namespace rawpreview
