// Copying a run of consecutive sectors into an output file, shared by every saver: the plan of one copy
// (computed in 64 bits), the output file with checked and completed writes, the device probe of the
// savers, and the piece-by-piece copy through the engine's sector buffer.
#pragma once

#include "Sector.h"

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

// An output file opened write-only, created with mode 0444 or emptied, never through a symbolic link
// and not inherited by child processes. Closed on destruction.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const char* path);
    // Writes all `length` bytes, retrying short writes; 0, or 7 when a write fails or makes no progress.
    int Write(const uint8_t* data, uint64_t length);
    void Close();

private:
    int fd_ = -1;
};

// True when "<device path><probe name>" opens read-only. Nothing is created: below a device node or an
// image file it never opens, so a device-gone code keeps its meaning.
bool DevicePresent(const char* devicePath, const char* probeName);

// Reads `size` bytes from `startSector` on in pieces of `piece` sectors of `bytesPerSector` bytes
// through `sector` (resized to one piece, and to one sector at the end) and appends them to `out`. A
// failed read returns what `onReadFailure` makes of its code; a failed write returns 7.
int CopyRun(CSector& sector, uint64_t startSector, uint32_t bytesPerSector, uint32_t piece, uint64_t size,
            OutputFile& out, const std::function<int(int)>& onReadFailure);

} // namespace saving
