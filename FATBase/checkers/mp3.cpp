// MP3 with an ID3 tag or a bare MPEG frame header at its start: the file ends 128 bytes after the first
// "TAG" (the ID3v1 tag, which is always the last 128 bytes).
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

namespace carving {

namespace {

constexpr uint8_t kTag[] = {'T', 'A', 'G'};

// "ID3"; or FF FB 90 x 00 with x one of the channel-mode bytes below; or FF FB A0 64 00.
bool Mp3Header(const std::vector<uint8_t>& s) {
    if (BytesAt(s, 0, "ID3")) return true;
    if (s.size() < 5 || s[0] != 0xFF || s[1] != 0xFB || s[4] != 0x00) return false;
    if (s[2] == 0xA0) return s[3] == 0x64;
    if (s[2] != 0x90) return false;
    for (uint8_t x : {0x40, 0x4C, 0x54, 0x6C, 0x74})
        if (s[3] == x) return true;
    return false;
}

} // namespace

uint32_t Check_MP3ID3(CarvingState& state, _ULARGE_INTEGER start) {
    static const EndSearch kSearch{80, Mp3Header, 3, kTag, {}, 20480, 128};
    return RunEndSearch(state, start, kSearch);
}

} // namespace carving
