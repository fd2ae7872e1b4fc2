// Copying a run of consecutive sectors into an output file, shared by every saver and the raw preview: the
// plan of one copy (computed in 64 bits), the one completed and checked write loop, the output file of the
// savers, the device probe of the savers, and the one bounded copy.
#pragma once

#include <cstdint>
#include <functional>

namespace saving {

// One copy of `size` bytes in pieces of `piece` sectors.
struct SavePlan {
    uint64_t sectorCount = 0; // size / bytes per sector, rounded up
    uint64_t fullPieces = 0;  // pieces read whole
    uint64_t tail = 0;        // sectors of the last, shorter piece (0: none)
    uint64_t excess = 0;      // bytes of the last sector that do not belong to the file
};

// bytesPerSector and piece must not be 0.
SavePlan PlanSave(uint64_t size, uint32_t bytesPerSector, uint32_t piece);

// Writes all `length` bytes to `fd`, retrying short and interrupted writes; false when a write fails or
// makes no progress.
bool WriteAll(int fd, const uint8_t* data, uint64_t length);

// An output file opened write-only, created with mode 0444 or emptied, never through a symbolic link
// and not inherited by child processes. Closed on destruction.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const char* path);
    int Descriptor() const { return fd_; }
    void Close();

private:
    int fd_ = -1;
};

// True when "<device path><probe name>" opens read-only. Nothing is created: below a device node or an
// image file it never opens, so a device-gone code keeps its meaning.
bool DevicePresent(const char* devicePath, const char* probeName);

// One run of consecutive sectors.
struct Run {
    uint64_t startSector = 0;
    uint64_t bytes = 0;          // asked for
    uint32_t bytesPerSector = 0; // sector N of the source lies at byte N x bytesPerSector
    uint32_t pieceSectors = 1;   // sectors read at a time
};

// What a copy does when a read fails.
struct ReadRule {
    // A read that answers 23 is made once more first (the raw preview's rule).
    bool retryTooLarge = false;
    // The code that ends the copy, or 0: the piece is written as zeros and the copy goes on.
    std::function<int(int code)> onFailure;
};

// Copies `run` from the source open as `source` to the output open as `out`: one read straight into the
// copy's own buffer per piece (the last one shorter), one write per piece, the last piece cut to the bytes
// asked for. The copy ends at the end of the medium: its size is taken once, and what lies past it is not
// copied (a run that starts past it copies nothing), so no size read from a volume makes an output larger
// than the medium. 0 also for a run cut at the end; the code of `rule` after a failed read; 7 when a write
// fails. No engine buffer is used.
int CopyRun(int source, const Run& run, int out, const ReadRule& rule);

} // namespace saving
