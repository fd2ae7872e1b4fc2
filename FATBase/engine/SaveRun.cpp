// The copy of a run of sectors into an output file.
//
// Implementation notes:
// - A piece is read into the copy's own buffer with one positioned read of the platform layer, which goes
//   through the fault hook and the device-gone mapping and zero-fills behind the end of the medium; the
//   engine's one-sector buffer and what it remembers stay as they were.
// - Sizes, sector counts and positions are 64-bit; a start whose position does not fit answers as a read
//   failure with EINVAL.
#include "SaveRun.h"

#include "DeviceOpen.h"
#include "DeviceSize.h"
#include "PluginMessages.h"
#include "PositionedIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace saving {

SavePlan PlanSave(uint64_t size, uint32_t bytesPerSector, uint32_t piece) {
    SavePlan plan;
    plan.sectorCount = size / bytesPerSector + (size % bytesPerSector != 0);
    plan.fullPieces = plan.sectorCount / piece;
    plan.tail = plan.sectorCount % piece;
    plan.excess = plan.sectorCount * bytesPerSector - size;
    return plan;
}

bool WriteAll(int fd, const uint8_t* data, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += uint64_t(n);
    }
    return true;
}

OutputFile::~OutputFile() {
    Close();
}

bool OutputFile::Open(const char* path) {
    Close();
    if (!path || !*path) return false;
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0444);
    return fd_ >= 0;
}

void OutputFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool DevicePresent(const char* devicePath, const char* probeName) {
    std::string probe = devicePath ? devicePath : "";
    probe += probeName;
    const std::string host = platform::HostPath(probe);
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int CopyRun(int source, const Run& run, int out, const ReadRule& rule) {
    const uint64_t bps = run.bytesPerSector;
    if (bps == 0 || run.pieceSectors == 0) return rc::kReadFailed;
    uint64_t left = run.bytes;
    if (const uint64_t medium = platform::DeviceBytes(source); medium != 0) {
        uint64_t startByte = 0;
        const bool onMedium = platform::SectorOffset(run.startSector, bps, startByte) && startByte < medium;
        left = onMedium ? std::min(left, medium - startByte) : 0;
    }
    const SavePlan plan = PlanSave(left, run.bytesPerSector, run.pieceSectors);
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(plan.sectorCount, run.pieceSectors) * bps));
    uint64_t sector = run.startSector;
    while (left > 0) {
        const uint64_t sectors = std::min<uint64_t>(run.pieceSectors, (left + bps - 1) / bps);
        const uint64_t length = sectors * bps;
        auto read = [&] {
            uint64_t offset = 0;
            if (!platform::SectorOffset(sector, bps, offset)) return EINVAL;
            return platform::ReadAt(source, offset, buffer.data(), length);
        };
        int code = read();
        if (code == rc::kReadTooLarge && rule.retryTooLarge) code = read();
        if (code != 0) {
            if (const int end = rule.onFailure ? rule.onFailure(code) : code) return end;
            std::memset(buffer.data(), 0, size_t(length));
        }
        const uint64_t bytes = std::min(length, left);
        if (!WriteAll(out, buffer.data(), bytes)) return rc::kFileWriteFailed;
        left -= bytes;
        sector += sectors;
    }
    return rc::kOk;
}

} // namespace saving
