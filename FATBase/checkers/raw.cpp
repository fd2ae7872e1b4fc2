// Camera raw sizers: the TIFF-based raws (CR2, SR2, SRF and the maker table) with the JPEG that may follow
// a Canon TIFF, Canon CRW, Sigma X3F, Minolta MRW and Fuji RAF.
//
// Implementation notes:
// - Every length is computed in 64 bits. The sizers without a cap of their own (CR2, SR2, SRF, X3F, MRW)
//   and RAF reject a length that runs past the end of the scanned medium; the maker-table paths keep their
//   104,857,600-byte cap.
// - Positions are mapped with the true sector size B, never with a 512-byte unit.
// - Everything the TIFF walk finds is reset before each candidate.
#include "Checkers.h"

#include "carving/ByteLoad.h"
#include "carving/CheckerFrame.h"
#include "carving/StreamReader.h"
#include "carving/TiffWalker.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace carving {

namespace {

constexpr uint64_t kMakeTableCap = 104857600;
constexpr uint32_t kJpegScanLimit = 20971520;
constexpr uint32_t kCrwMarkerSectors = 20480;
constexpr uint32_t kCrwTrailerSectors = 100;
constexpr uint32_t kX3fSectors = 20480;
constexpr uint64_t kRafLimit = 52428800;
constexpr uint32_t kSrfF828Base = 862144;
constexpr uint32_t kSrfV3Base = 787392;

// A non-zero length that fits the 32-bit result and ends inside the medium, else 0.
uint32_t InsideMedium(const CarvingState& state, _ULARGE_INTEGER start, uint64_t length) {
    if (length == 0 || length > UINT32_MAX || !FitsMedium(state, start, length)) return 0;
    return uint32_t(length);
}

uint32_t Load32(uint16_t byteOrder, const uint8_t* p) {
    return byteOrder == 0x4949 ? LE32(p) : BE32(p);
}
uint16_t Load16(uint16_t byteOrder, const uint8_t* p) {
    return byteOrder == 0x4949 ? LE16(p) : BE16(p);
}

bool HasText(const uint8_t* bytes, size_t offset, const char* text) {
    return std::memcmp(bytes + offset, text, std::strlen(text)) == 0;
}

// Bytes of the stream by its mapping (a read wholly inside the first block from CurrentSec, every other
// byte from initialsec + p / B), keeping one sector: the JPEG byte scan reads up to 20 MiB byte by byte.
class StreamBytes {
public:
    explicit StreamBytes(CarvingState& state) : s_(state), sector_(state.NmBytesPerSec) {}

    // `width` bytes at position p, most significant first.
    uint32_t Read(uint64_t p, unsigned width) {
        const uint64_t bps = s_.NmBytesPerSec;
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i) {
            const uint64_t q = p + i;
            v = v << 8 | (p + width <= bps ? Byte(s_.CurrentSec, q) : Byte(s_.initialsec + q / bps, q % bps));
        }
        return v;
    }

private:
    uint8_t Byte(uint64_t sector, uint64_t offset) {
        if (!cached_ || sector != cachedSector_) {
            ReadCandidateSector(s_, sector, sector_.data());
            cachedSector_ = sector;
            cached_ = true;
        }
        return sector_[offset];
    }

    CarvingState& s_;
    std::vector<uint8_t> sector_;
    uint64_t cachedSector_ = 0;
    bool cached_ = false;
};

uint64_t GeometryLength(const CarvingState& state, uint64_t base) {
    return base + uint64_t(state.raw_width) * state.raw_height * 2;
}

} // namespace

uint32_t checkForJPEGExt(CarvingState& state, _ULARGE_INTEGER sector, _ULARGE_INTEGER start,
                         unsigned long length) {
    const uint64_t bps = state.NmBytesPerSec;
    if (bps == 0 || sector.QuadPart < start.QuadPart) return 0;
    state.Byteorder = 0;
    state.initialsec = start.QuadPart;
    state.CurrentSec = sector.QuadPart;
    // The candidate's byte L + 80, counted from the given sector: (L mod B) + 80 for the sector holding L.
    const uint64_t skipped = sector.QuadPart - start.QuadPart;
    if (skipped > (uint64_t(length) + 80) / bps) return 0;
    uint64_t p = uint64_t(length) + 80 - bps * skipped;

    StreamBytes in(state);
    if (in.Read(p, 1) != 0xFF || in.Read(p + 1, 1) != 0xD8) return 0;
    p += 2;

    uint32_t prev = 0;
    for (;;) { // marker walk: each step moves on by at least two bytes
        if (p > kJpegScanLimit) {
            state.seekpt = int32_t(p);
            return uint32_t(p);
        }
        const uint32_t b1 = in.Read(p, 1);
        const uint32_t b2 = in.Read(p + 1, 1);
        p += 2;
        if (b1 != 0xFF) {
            prev = b2;
            break;
        }
        if (b2 == 0xD9) {
            state.seekpt = int32_t(p);
            return uint32_t(p);
        }
        const uint32_t segment = in.Read(p, 2);
        p += 2;
        p = p + segment - 2;
    }
    for (;;) { // byte scan for FF D9
        const uint32_t b = in.Read(p, 1);
        ++p;
        if (p > kJpegScanLimit || (prev == 0xFF && b == 0xD9)) {
            state.seekpt = int32_t(p);
            return uint32_t(p);
        }
        prev = b;
    }
}

uint32_t Check_NefE5700(CarvingState& state, _ULARGE_INTEGER start) {
    state.k_isNormalTiff = 0;
    state.mRawSubType = 0;
    const uint32_t bps = state.NmBytesPerSec;
    if (bps == 0) return 0;
    OpenStream(state, start.QuadPart, state.Byteorder);

    uint8_t h[512];
    ReadCandidateRun(state, start.QuadPart, 0, h, sizeof h);
    state.Byteorder = uint16_t(h[0] << 8 | h[1]);
    ResetTiffWalk(state);

    if (HasText(h, 8, "CR")) {
        SendCheckFile(state, 20);
        parse_tiff1(state);
        state.mRawSubType = 4;
        return InsideMedium(state, start, TiffExtentEnd(state));
    }
    if (HasText(h, 262, "SONY")) {
        SendCheckFile(state, 3);
        parse_tiff(state);
        state.mRawSubType = 2;
        return InsideMedium(state, start, GeometryLength(state, state.data_offset));
    }
    if (HasText(h, 268, "SONY")) {
        uint32_t base = 0;
        if (HasText(h, 274, "DSC-F828"))
            base = kSrfF828Base;
        else if (HasText(h, 274, "DSC-V3"))
            base = kSrfV3Base;
        else
            return 0;
        SendCheckFile(state, 30);
        parse_tiff(state);
        state.mRawSubType = 10;
        return InsideMedium(state, start, GeometryLength(state, base));
    }

    parse_tiff1(state);
    const uint64_t end = TiffExtentEnd(state);
    auto is = [&](const char* maker) { return strcasecmp(state.make, maker) == 0; };
    uint64_t length = 0;
    if (is("NIKO")) {
        state.mRawSubType = state.k_isNormalTiff ? 1 : 7;
        length = end;
    } else if (is("Cano")) {
        length = end;
        if (!state.k_isNormalTiff) {
            state.mRawSubType = 7;
            // Past the cap already: the JPEG cannot bring it back.
            if (end > kMakeTableCap) return 0;
            length +=
                checkForJPEGExt(state, MakeULarge(start.QuadPart + end / bps), start, (unsigned long)end);
        }
    } else if (is("Leic")) {
        state.mRawSubType = 21;
        length = end + 6;
    } else if (is("PENT")) {
        state.mRawSubType = 3;
        length = end;
    } else if (is("OLYM")) {
        state.mRawSubType = state.k_isNormalTiff ? 5 : 7;
        length = end;
    } else if (is("EAST")) {
        state.mRawSubType = 6;
        length = end;
    } else if (state.make[0] == '\0') {
        state.mRawSubType = 7;
        length = end;
    } else if (is("Koda")) {
        state.mRawSubType = 8;
        length = end;
    } else if (is("PKTS")) {
        state.mRawSubType = 20;
        length = GeometryLength(state, state.data_offset);
    } else {
        return 0;
    }
    return length > kMakeTableCap ? 0 : uint32_t(length);
}

uint32_t Check_crw(CarvingState& state, _ULARGE_INTEGER start) {
    const uint32_t bps = state.NmBytesPerSec;
    if (bps < 14) return 0;
    const uint64_t s = start.QuadPart;
    std::vector<uint8_t> sector = SectorBuffer(state);
    ReadCandidateSector(state, s, sector);
    state.Byteorder = uint16_t(sector[0] << 8 | sector[1]);
    SendCheckFile(state, 0);
    if (!HasText(sector.data(), 6, "HEAPCCDR")) return 0;

    // The heap's marker 00 00 07 28, wholly inside one of the following sectors.
    static constexpr uint8_t kMarker[4] = {0x00, 0x00, 0x07, 0x28};
    uint64_t pos = 0;
    uint64_t markerSector = 0;
    uint32_t from = 0;
    bool found = false;
    for (uint32_t k = 1; k <= kCrwMarkerSectors && !found; ++k) {
        ReadCandidateSector(state, s + k, sector);
        for (uint32_t i = 0; i + 4 <= bps; ++i) {
            if (std::memcmp(sector.data() + i, kMarker, 4) == 0) {
                pos = uint64_t(bps) * k + i;
                markerSector = k;
                from = i + 4;
                found = true;
                break;
            }
        }
    }
    if (!found) { // the buffer holds sector S + 20480
        pos = uint64_t(bps) * (kCrwMarkerSectors + 1);
        markerSector = kCrwMarkerSectors;
        from = 4;
    }

    // The trailer: a 32-bit value equal to pos, wholly inside a sector.
    const uint64_t searchStart = markerSector * bps + from;
    for (uint32_t t = 0; t <= kCrwTrailerSectors; ++t) {
        if (t > 0) ReadCandidateSector(state, s + markerSector + t, sector);
        for (uint32_t j = t == 0 ? from : 0; j + 4 <= bps; ++j) {
            if (Load32(state.Byteorder, sector.data() + j) != pos) continue;
            const uint64_t matchEnd = (markerSector + t) * bps + j + 4;
            return InsideMedium(state, start, pos + 4 + (matchEnd - searchStart));
        }
    }
    return 0;
}

uint32_t Check_Raw(CarvingState& state, _ULARGE_INTEGER start) {
    const uint32_t bps = state.NmBytesPerSec;
    if (bps < 16) return 0;
    const uint64_t s = start.QuadPart;
    std::vector<uint8_t> sector = SectorBuffer(state);
    std::vector<uint8_t> next = SectorBuffer(state);
    ReadCandidateSector(state, s, sector);
    SendCheckFile(state, 5);
    if (!HasText(sector.data(), 0, "FOVb")) return 0;

    static constexpr char kDir[] = "SECd";
    uint64_t dir = 0;
    bool found = false;
    for (uint32_t i = 4; i + 5 <= bps && !found; ++i) {
        if (std::memcmp(sector.data() + i, kDir, 4) == 0) {
            dir = i;
            found = true;
        }
    }
    for (uint32_t k = 1; k <= kX3fSectors && !found; ++k) {
        ReadCandidateSector(state, s + k, sector);
        for (uint32_t i = 0; i < bps && !found; ++i) {
            const uint32_t inside = std::min<uint32_t>(4, bps - i);
            if (std::memcmp(sector.data() + i, kDir, inside) != 0) continue;
            if (inside < 4) { // the missing letters start the next sector
                ReadCandidateSector(state, s + k + 1, next);
                if (std::memcmp(next.data(), kDir + inside, 4 - inside) != 0) continue;
            }
            dir = uint64_t(k) * bps + i;
            found = true;
        }
    }
    if (!found) return 0;

    uint8_t n[4];
    ReadCandidateRun(state, s, dir + 8, n, 4);
    return InsideMedium(state, start, dir + 16 + 12 * uint64_t(LE32(n)));
}

uint32_t Check_mrw(CarvingState& state, _ULARGE_INTEGER start) {
    const uint32_t bps = state.NmBytesPerSec;
    if (bps < 28) return 0;
    std::vector<uint8_t> sector = SectorBuffer(state);
    ReadCandidateSector(state, start.QuadPart, sector);
    if (sector[0] != 0) return 0;
    bool letters = false;
    for (uint32_t i = 0; i + 4 <= bps && !letters; ++i)
        letters = HasText(sector.data(), i + 1, "MRM");
    if (!letters) return 0;
    const uint64_t a = BE32(sector.data() + 4);
    const uint64_t height = BE16(sector.data() + 24);
    const uint64_t width = BE16(sector.data() + 26);
    return InsideMedium(state, start, a + height * width * 2 + 8);
}

uint32_t Check_raf(CarvingState& state, _ULARGE_INTEGER start) {
    const uint32_t bps = state.NmBytesPerSec;
    if (bps < 104) return 0;
    state.Byteorder = 0;
    std::vector<uint8_t> sector = SectorBuffer(state);
    ReadCandidateSector(state, start.QuadPart, sector);
    state.Byteorder = uint16_t(sector[0] << 8 | sector[1]);
    const uint64_t dataOffset = Load32(state.Byteorder, sector.data() + 100);
    const uint64_t headerOffset = Load32(state.Byteorder, sector.data() + 92);
    // The image header lies inside any file this sizer accepts, and inside the medium.
    if (headerOffset + 12 > kRafLimit || !FitsMedium(state, start, headerOffset + 12)) return 0;

    uint8_t fields[4];
    ReadCandidateRun(state, start.QuadPart, headerOffset + 8, fields, 4);
    const uint64_t height = Load16(state.Byteorder, fields);
    const uint64_t width = Load16(state.Byteorder, fields + 2);
    const uint64_t length = dataOffset + height * width * 2;
    return length > kRafLimit ? 0 : InsideMedium(state, start, length);
}

} // namespace carving
