// The checkers' shared frame: sector reads, the "CHECK_FILE" message and the medium bound.
#include "CheckerFrame.h"

#include "PluginMessages.h"

#include <algorithm>
#include <cstring>

namespace carving {

// Copies sector data into caller buffers and holds the small checks the checkers make on it.
// ReadCandidateSector goes through ReadSectorInto, while ReadCandidateRun has its own loop for
// runs that cross sector ends; both zero the bytes beyond the source buffer's size. A
// MediumSectors of 0 switches the medium bound off in ReadCandidateRun and FitsMedium alike.
int ReadSectorInto(CSector& source, uint64_t sector, uint8_t* out, uint32_t bytes) {
    int rc = source.ReadSector(MakeULarge(sector));
    uint32_t have = std::min<uint32_t>(bytes, source.m_dwBufferSize);
    if (have && source.m_pBuffer) std::memcpy(out, source.m_pBuffer, have);
    if (have < bytes) std::memset(out + have, 0, bytes - have);
    return rc;
}

int ReadCandidateSector(CarvingState& state, uint64_t sector, uint8_t* out) {
    return ReadSectorInto(state.Nm_Sector, sector, out, state.NmBytesPerSec);
}

bool ReadCandidateRun(CarvingState& state, uint64_t start, uint64_t offset, uint8_t* out, uint32_t count) {
    const uint32_t bps = state.NmBytesPerSec;
    if (bps == 0) {
        std::memset(out, 0, count);
        return false;
    }
    CSector& source = state.Nm_Sector;
    bool whole = true;
    while (count > 0) {
        const uint64_t sector = start + offset / bps;
        const uint32_t at = uint32_t(offset % bps);
        // Stops each piece at the sector's end: with 512-byte sectors, offset 1000 and count 100,
        // the first pass takes 24 bytes from byte 488 of sector start + 1, the second 76 from the
        // next.
        const uint32_t take = std::min(count, bps - at);
        // A failure only clears the flag; the loop goes on, so `out` is still filled to `count`.
        if (state.MediumSectors != 0 && sector >= state.MediumSectors) whole = false;
        if (source.ReadSector(MakeULarge(sector)) != 0) whole = false;
        // Bytes the sector buffer cannot supply read as zero, as in ReadSectorInto.
        const uint32_t have =
            source.m_pBuffer && source.m_dwBufferSize > at ? std::min(take, source.m_dwBufferSize - at) : 0;
        if (have) std::memcpy(out, source.m_pBuffer + at, have);
        if (have < take) std::memset(out + have, 0, take - have);
        out += take;
        offset += take;
        count -= take;
    }
    return whole;
}

void SendCheckFile(const CarvingState& state, uint32_t typeCode) {
    if (!state.AdvCallback) return;
    state.AdvCallback(CStringA(msg::kCheckFile), MakeULarge(1), state.ulFileCount + 1, MakeULarge(1),
                      typeCode, 1, nullptr);
}

bool FitsMedium(const CarvingState& state, _ULARGE_INTEGER start, uint64_t length) {
    if (state.MediumSectors == 0) return true;
    if (start.QuadPart >= state.MediumSectors) return false;
    uint64_t sectorsLeft = state.MediumSectors - start.QuadPart;
    uint64_t bps = state.NmBytesPerSec;
    if (bps == 0) return false;
    // Rounds up without adding to length, which could overflow: 1025 bytes at 512 per sector need
    // 2 + 1 = 3 sectors.
    uint64_t sectorsNeeded = length / bps + (length % bps != 0);
    return sectorsNeeded <= sectorsLeft;
}

bool BytesAt(const std::vector<uint8_t>& bytes, size_t offset, std::string_view text) {
    // The offset is tested first so that the unsigned subtraction cannot wrap.
    if (offset > bytes.size() || bytes.size() - offset < text.size()) return false;
    return std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

} // namespace carving
