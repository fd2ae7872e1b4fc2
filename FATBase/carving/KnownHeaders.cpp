// Loading and releasing the known-header records.
//
// Implementation notes:
// - The file is ours (it ships in the application folder), so anything unexpected is a packaging fault
//   and refuses the whole file: a short file would otherwise leave zero headers that match every
//   zero-filled sector.
// - The extension text becomes part of a carved file's name, hence the check of its characters.
#include "KnownHeaders.h"

#include "AppFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace carving {

namespace {

constexpr uint32_t kBadFile = 8;

// Reads exactly `size` bytes from the start of the file; false when it cannot be opened or is shorter.
bool ReadPrefix(const std::string& path, uint8_t* out, size_t size) {
    if (path.empty()) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    return done == size;
}

// A zero-filled copy of `length` bytes plus a terminating zero.
template <class T> T* CopyField(const uint8_t* from, int16_t length) {
    T* field = new T[size_t(length) + 1]();
    std::memcpy(field, from, size_t(length));
    return field;
}

// The extension's text (up to its first zero byte) is safe inside a file name.
bool SafeExtension(const char* text) {
    for (const char* c = text; *c; ++c)
        if (*c < 0x20 || *c > 0x7E || *c == '/') return false;
    return std::strstr(text, "..") == nullptr;
}

} // namespace

std::string KnownHeadersPath() {
    return platform::ApplicationPath(kKnownHeadersRelativePath);
}

uint32_t CreateListofKnownHeaders(std::list<_DatRecord>& headers) {
    return CreateListofKnownHeaders(headers, KnownHeadersPath());
}

uint32_t CreateListofKnownHeaders(std::list<_DatRecord>& headers, const std::string& path) {
    FreeListOfHeaders(headers);
    headers.clear();

    uint8_t file[KnownHeadersFileSize()];
    if (!ReadPrefix(path, file, sizeof file)) return kBadFile;
    if (std::memcmp(file, kKnownHeadersMagic, sizeof kKnownHeadersMagic) != 0) return kBadFile;
    // Bytes 10 to 13 are the version digits: not used.

    size_t at = kKnownHeadersPrefix;
    for (const KnownHeaderLengths& l : kKnownHeaderLayout) {
        _DatRecord r;
        at += 4 + 2;
        r.nExtLength = l.extension;
        r.szExtension = CopyField<char>(file + at, l.extension);
        at += size_t(l.extension) + 2;
        r.nDescLength = l.description;
        r.szDescription = CopyField<char>(file + at, l.description);
        at += size_t(l.description) + 2;
        r.nOffset = 0;
        at += 2;
        r.nHeaderLength = l.header;
        r.pHeader = CopyField<uint8_t>(file + at, l.header);
        at += size_t(l.header) + 1;
        r.bFlag = 0;
        headers.push_back(r);
        if (!SafeExtension(r.szExtension)) {
            FreeListOfHeaders(headers);
            headers.clear();
            return kBadFile;
        }
    }
    return 0;
}

void FreeListOfHeaders(std::list<_DatRecord>& headers) {
    for (_DatRecord& r : headers) {
        delete[] r.pHeader;
        delete[] r.szDescription;
        delete[] r.szExtension;
        r.pHeader = nullptr;
        r.szDescription = nullptr;
        r.szExtension = nullptr;
    }
}

} // namespace carving
