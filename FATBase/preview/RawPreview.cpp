// The raw-photo preview's steps: the raw-preview start, the temporary copy and the Pictrel question.
//
// Implementation notes:
// - The temporary copy is opened with O_NOFOLLOW | O_TRUNC: a link planted at the caller's path is not
//   followed (the plug-in runs as root), and an older, longer file there loses its bytes behind the copy.
// - Sizes and offsets of the copy are 64-bit; the last piece written is cut so the copy holds exactly
//   the requested length.
// - Pictrel is code that runs with the plug-in's rights, so it is loaded only by the absolute path of the
//   application's own plug-ins folder, never by a search. Its answer block is zeroed before the call, and
//   each text is taken only up to the end of its field.
#include "RawPreview.h"

#include "AppFolder.h"
#include "Bundle.h"
#include "FATFileSystem.h"
#include "PictrelAnswer.h"
#include "PluginMessages.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int CFATFileSystem::InitializeRawPreview(char* /*devicePath*/, int /*unused*/, FileFoundCallback callback) {
    m_strSourceName = "";
    m_pFileFoundCallback = callback;
    if (!callback) return rc::kOk;
    SendFileFoundMessage(msg::kProgress, msg::kPhaseReadBootSector, "", 0);
    return rc::kOk;
}

namespace rawpreview {

namespace {

// Reads `bytes` at `sector` into the buffer (already of that size). 23 is answered by setting the buffer
// size again and reading once more; any other failure leaves zeros, never stale bytes.
int ReadChunk(CSector& source, uint64_t sector, uint64_t bytes) {
    int code = source.ReadSector(MakeULarge(sector));
    if (code == rc::kReadTooLarge) {
        source.UpdateBufferSize(bytes);
        code = source.ReadSector(MakeULarge(sector));
        if (code == rc::kReadTooLarge) return code;
    }
    if (code != 0) std::memset(source.m_pBuffer, 0, size_t(bytes));
    return rc::kOk;
}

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

bool WriteAll(int fd, const uint8_t* data, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += uint64_t(n);
    }
    return true;
}

int OpenTemporaryCopy(const char* path) {
    if (!path || !*path) return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int CopySectors(CSector& source, uint64_t startSector, uint32_t bytesPerSector, uint64_t length, int fd) {
    const uint64_t b = bytesPerSector;
    if (b == 0) return rc::kReadFailed;
    const uint64_t sectors = (length + b - 1) / b;
    const uint64_t fullChunks = sectors / kChunkSectors;
    const uint64_t tail = sectors % kChunkSectors;
    const uint64_t pad = sectors * b - length;
    uint64_t sector = startSector;

    if (fullChunks > 0) {
        const uint64_t chunkBytes = b * kChunkSectors;
        source.UpdateBufferSize(chunkBytes);
        for (uint64_t i = 0; i < fullChunks; ++i) {
            if (int code = ReadChunk(source, sector, chunkBytes)) return code;
            const uint64_t bytes = (i + 1 == fullChunks && tail == 0) ? chunkBytes - pad : chunkBytes;
            if (!WriteAll(fd, source.m_pBuffer, bytes)) return rc::kFileWriteFailed;
            sector += kChunkSectors;
        }
    }
    if (tail > 0) {
        const uint64_t tailBytes = tail * b;
        source.UpdateBufferSize(tailBytes);
        if (int code = ReadChunk(source, sector, tailBytes)) return code;
        if (!WriteAll(fd, source.m_pBuffer, tailBytes - pad)) return rc::kFileWriteFailed;
    }
    source.UpdateBufferSize(0);
    return rc::kOk;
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
    return code;
}

} // namespace rawpreview
