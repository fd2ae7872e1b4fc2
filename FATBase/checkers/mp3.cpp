// MP3 with an ID3 tag or a bare MPEG frame header at its start. The file ends after its last MPEG audio
// frame (and the 128-byte ID3v1 "TAG" trailer when one follows), found by walking the frames from the end
// of the ID3v2 tag; a file whose frames do not walk ends 128 bytes after the first "TAG" (the ID3v1 tag,
// which is always the last 128 bytes).
//
// Implementation notes:
// - Frame lengths follow the MPEG audio header: 11 sync bits, version, layer, bitrate and sample-rate
//   indices, padding bit. Every frame must have the first frame's version, layer and sample rate.
// - The walk counts only with three frames or more, and only when it ends inside the bytes the "TAG"
//   search would cover; a frame running past the end of the medium ends it.
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

#include <cstring>
#include <optional>

namespace carving {

namespace {

constexpr uint8_t kTag[] = {'T', 'A', 'G'};
constexpr uint64_t kSectorsAfter = 20480;
constexpr uint64_t kTrailerBytes = 128;
constexpr uint32_t kMinFrames = 3;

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

// Bitrates in kbit/s by bitrate index 1 to 14 (0, free format, and 15, bad, are no frame).
constexpr uint16_t kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG 1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG 1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG 1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG 2 and 2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG 2 and 2.5 layers II, III
};
// Sample rates in Hz by version bits (0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1) and rate index 0 to 2.
constexpr uint32_t kSampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

struct Frame {
    uint8_t version; // the version bits
    uint8_t layer;   // 1, 2 or 3
    uint8_t rate;    // the sample-rate index
    uint32_t length; // bytes, header included
};

// The frame whose header is h[0..3], or nothing when h is no valid frame header.
std::optional<Frame> ParseFrame(const uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    const uint8_t version = (h[1] >> 3) & 3;
    const uint8_t layerBits = (h[1] >> 1) & 3;
    const uint8_t bitrateIndex = h[2] >> 4;
    const uint8_t rate = (h[2] >> 2) & 3;
    const uint32_t padding = (h[2] >> 1) & 1;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rate == 3)
        return std::nullopt;
    const uint8_t layer = uint8_t(4 - layerBits);
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const uint32_t bitrate = uint32_t(kBitrates[table][bitrateIndex]) * 1000;
    const uint32_t sampleRate = kSampleRates[version][rate];
    uint32_t length;
    if (layer == 1)
        length = (12 * bitrate / sampleRate + padding) * 4;
    else if (layer == 3 && !mpeg1)
        length = 72 * bitrate / sampleRate + padding;
    else
        length = 144 * bitrate / sampleRate + padding;
    return Frame{version, layer, rate, length};
}

// Where the audio begins: after the ID3v2 tag (its synchsafe size at bytes 6 to 9, the 10-byte header and,
// with the footer flag, a 10-byte footer), or at 0 without one. Nothing for a size that is not synchsafe.
std::optional<uint64_t> AudioStart(const std::vector<uint8_t>& first) {
    if (!BytesAt(first, 0, "ID3")) return 0;
    if (first.size() < 10) return std::nullopt;
    uint64_t size = 0;
    for (size_t i = 6; i < 10; ++i) {
        if (first[i] & 0x80) return std::nullopt;
        size = size << 7 | first[i];
    }
    const bool footer = first[5] & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// The length by the frame walk, or 0 when the frames do not walk.
uint64_t WalkFrames(CarvingState& state, _ULARGE_INTEGER start, const std::vector<uint8_t>& first) {
    const uint64_t bps = state.NmBytesPerSec;
    const std::optional<uint64_t> audio = AudioStart(first);
    if (!audio) return 0;
    const uint64_t cap = bps * (kSectorsAfter + 1);
    uint64_t medium = UINT64_MAX; // bytes from S to the end of the medium
    if (state.MediumSectors != 0)
        medium = start.QuadPart < state.MediumSectors ? (state.MediumSectors - start.QuadPart) * bps : 0;

    uint64_t pos = *audio;
    std::optional<Frame> stream;
    uint32_t frames = 0;
    for (;;) {
        uint8_t h[4];
        if (pos + sizeof h > medium) break;
        if (!ReadCandidateRun(state, start.QuadPart, pos, h, sizeof h)) return 0;
        const std::optional<Frame> frame = ParseFrame(h);
        if (!frame) break;
        if (stream && (frame->version != stream->version || frame->layer != stream->layer ||
                       frame->rate != stream->rate))
            break;
        if (pos + frame->length > medium) break;
        if (pos + frame->length > cap) return 0; // the walk does not end within the search's reach
        if (!stream) stream = frame;
        pos += frame->length;
        ++frames;
    }
    if (frames < kMinFrames) return 0;
    uint8_t tag[sizeof kTag];
    if (pos + kTrailerBytes <= medium && ReadCandidateRun(state, start.QuadPart, pos, tag, sizeof tag) &&
        std::memcmp(tag, kTag, sizeof kTag) == 0)
        pos += kTrailerBytes;
    return pos;
}

} // namespace

uint32_t Check_MP3ID3(CarvingState& state, _ULARGE_INTEGER start) {
    static const EndSearch kSearch{80,      Mp3Header, 3, kTag, {}, kSectorsAfter, kTrailerBytes,
                                   nullptr, WalkFrames};
    return RunEndSearch(state, start, kSearch);
}

} // namespace carving
