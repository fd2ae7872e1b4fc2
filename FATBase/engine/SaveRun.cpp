// The copy of a run of sectors into an output file.
//
// Implementation notes:
// - A piece is read straight into the engine's sector buffer (one read of piece x bytes per sector) and
//   written from there; a read behind the end of the medium comes back zero-filled, never stale.
// - The sector buffer is left one sector long, so an engine operation that follows on the same start
//   reads as usual.
#include "SaveRun.h"

#include "DeviceOpen.h"
#include "PluginMessages.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace saving {

SavePlan PlanSave(uint64_t size, uint32_t bytesPerSector, uint32_t piece) {
    SavePlan plan;
    plan.sectorCount = size / bytesPerSector + (size % bytesPerSector != 0);
    plan.fullPieces = plan.sectorCount / piece;
    plan.tail = plan.sectorCount % piece;
    plan.excess = plan.sectorCount * bytesPerSector - size;
    return plan;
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

int OutputFile::Write(const uint8_t* data, uint64_t length) {
    if (fd_ < 0) return rc::kFileWriteFailed;
    uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd_, data + done, size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return rc::kFileWriteFailed;
        done += uint64_t(n);
    }
    return rc::kOk;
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

int CopyRun(CSector& sector, uint64_t startSector, uint32_t bytesPerSector, uint32_t piece, uint64_t size,
            OutputFile& out, const std::function<int(int)>& onReadFailure) {
    const SavePlan plan = PlanSave(size, bytesPerSector, piece);
    struct OneSectorOnExit {
        CSector& sector;
        uint32_t bytes;
        ~OneSectorOnExit() { sector.UpdateBufferSize(bytes); }
    } restore{sector, bytesPerSector};

    uint64_t current = startSector;
    // Reads `sectors` at `current` and appends all of them but the excess when `last`.
    auto copy = [&](uint64_t sectors, bool last) {
        const uint64_t bytes = sectors * bytesPerSector;
        if (sector.m_dwBufferSize != bytes) sector.UpdateBufferSize(bytes);
        const int read = sector.ReadSector(MakeULarge(current));
        if (read != 0) return onReadFailure(read);
        current += sectors;
        return out.Write(sector.m_pBuffer, last ? bytes - plan.excess : bytes);
    };
    for (uint64_t done = 0; done < plan.fullPieces; ++done)
        if (const int result = copy(piece, plan.tail == 0 && done + 1 == plan.fullPieces)) return result;
    if (plan.tail != 0)
        if (const int result = copy(plan.tail, true)) return result;
    return rc::kOk;
}

} // namespace saving
