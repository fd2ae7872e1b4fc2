// RAR 1.5-4.x archives: the file ends with the fixed seven-byte end-of-archive block.
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

namespace carving {

namespace {

// Block CRC 0x3DC4, type 0x7B (end of archive), flags 0x4000, header size 7.
constexpr uint8_t kEndBlock[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};

bool RarHeader(const std::vector<uint8_t>& s) {
    return BytesAt(s, 0, "Rar!\x1A");
}

} // namespace

uint32_t Check_Rar(CarvingState& state, _ULARGE_INTEGER start) {
    static const EndSearch kSearch{6, RarHeader, 5, kEndBlock, {}, 40960, 7};
    return RunEndSearch(state, start, kSearch);
}

} // namespace carving
