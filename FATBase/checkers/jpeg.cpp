// JPEG (JFIF and Exif) images.
//
// Implementation notes:
// - The marker segments are walked from the start of image: each segment's length skips it, so the
//   thumbnails and previews that APPn segments embed (each with its own FF D9) are passed over. Fill bytes
//   (FF FF ...) and the standalone markers TEM and RST0-7 are allowed between segments.
// - The end is the first FF D9 behind the header of the first SOS segment, wherever it lies within the
//   20,480 sectors after S.
// - When the walk fails (a byte that must be FF is not, a length below 2, no SOS, no end in range) the
//   older rule holds: the first FF D9 that begins in a sector at file offset 51,200 or later, or, without
//   one, B x 20,481 bytes.
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

#include <algorithm>
#include <optional>

namespace carving {

namespace {

constexpr uint64_t kSectorsAfter = 20480;
constexpr uint64_t kFallbackFrom = 51200; // first file offset of a sector whose FF D9 counts without a walk
constexpr uint8_t kEndOfImage[] = {0xFF, 0xD9};

bool JpegHeader(const std::vector<uint8_t>& s) {
    return s.size() >= 10 && s[0] == 0xFF && s[1] == 0xD8 && s[2] == 0xFF && (s[3] == 0xE0 || s[3] == 0xE1) &&
           (BytesAt(s, 6, "JFIF") || BytesAt(s, 6, "Exif"));
}

// The offset just past the end-of-image marker, found by walking the segments; nullopt when the walk fails.
std::optional<uint64_t> WalkSegments(CandidateBytes& bytes, uint64_t end) {
    uint64_t pos = 2; // behind FF D8
    while (pos < end) {
        if (bytes.At(pos) != 0xFF) return std::nullopt;
        while (pos + 1 < end && bytes.At(pos + 1) == 0xFF)
            ++pos; // fill bytes
        if (pos + 1 >= end) return std::nullopt;
        uint8_t marker = bytes.At(pos + 1);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // standalone: no length
            pos += 2;
            continue;
        }
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return std::nullopt; // not a segment here
        uint64_t length = uint64_t(bytes.At(pos + 2)) << 8 | bytes.At(pos + 3);
        if (length < 2) return std::nullopt;
        pos += 2 + length;
        if (marker == 0xDA) { // start of scan: the entropy-coded data follows its header
            auto eoi = bytes.FindFirst(pos, end, kEndOfImage);
            if (!eoi) return std::nullopt;
            return *eoi + 2;
        }
    }
    return std::nullopt;
}

} // namespace

uint32_t Check_Jpg(CarvingState& state, _ULARGE_INTEGER start) {
    SendCheckFile(state, 9);
    SendCheckFile(state, 9);
    uint64_t bps = state.NmBytesPerSec;
    if (bps == 0) return 0;
    RefreshSearchMemo(state);
    std::vector<uint8_t> first = SectorBuffer(state);
    ReadCandidateSector(state, start.QuadPart, first);
    if (!JpegHeader(first)) return 0;

    CandidateBytes bytes(state, start.QuadPart);
    uint64_t end = SearchEnd(state, start, kSectorsAfter);
    uint64_t length;
    if (auto walked = WalkSegments(bytes, end)) {
        length = *walked;
    } else {
        uint64_t fromSector = std::max<uint64_t>(1, (kFallbackFrom + bps - 1) / bps);
        auto eoi = bytes.FindFirst(fromSector * bps, end, kEndOfImage);
        length = eoi ? *eoi + 2 : bps * (kSectorsAfter + 1);
    }
    state.PresentSectorNo += std::min(bytes.FurthestSector(), kSectorsAfter);
    return AsLength(length);
}

} // namespace carving
