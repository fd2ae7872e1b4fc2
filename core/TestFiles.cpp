// Test functions.
#include "TestFiles.h"

#include "Descriptor.h"
#include "PositionedIo.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testfiles {

namespace {

// Small file routines that answer 1 on every path, so the result never tells a caller whether
// anything was read or written.
constexpr int kLineBytes = 256;

} // namespace

int TestC(char*) {
    return 1;
}

int TestW(wchar_t*) {
    return 1;
}

int ReadCFileStream(const char* path, char* buffer) {
    if (!path || !buffer) return 1;
    FILE* file = std::fopen(path, "re");
    if (!file) return 1;
    char line[kLineBytes];
    // fgets keeps the line's newline; at end of file or on an error nothing is copied.
    if (std::fgets(line, kLineBytes, file)) std::memcpy(buffer, line, std::strlen(line) + 1);
    std::fclose(file);
    return 1;
}

int ReadWFileStream(const char* path) {
    if (!path) return 1;
    // O_NONBLOCK makes opening a FIFO without a reader fail instead of waiting.
    const platform::Descriptor file(
        ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    static const char text[] = "fopen example";
    // Leaves out the NUL: 13 bytes are written.
    platform::WriteAt(file.fd, 0, reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
    return 1;
}

} // namespace testfiles
