// The MP3 frame walk on crafted frames, at 512- and 4096-byte sectors: frame lengths by the bitrate and
// sample-rate tables of every version and layer, each header that ends the walk, the ID3v2 skip with and
// without its footer, headers over a sector end, the medium's end, and the cases that leave the length to
// the "TAG" search (fewer than three frames, a size that is not synchsafe, a walk that runs past the
// search's reach).
#include "CarvingFixture.h"
#include "GeneratedSamples.h"

#include "checkers/Checkers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using carvingtest::Append;
using carvingtest::Bytes;
using carvingtest::CarvingImage;
using carvingtest::Hex;

constexpr uint64_t kS = 3;
constexpr uint64_t kSearchedSectors = 20481; // S and the 20,480 sectors after it

// Version bits: 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1. Layer 1 to 3 (0: the reserved layer bits).
struct Header {
    uint8_t version = 3;
    uint8_t layer = 3;
    uint8_t bitrate = 9; // index
    uint8_t rate = 0;    // index
    bool padding = false;
};

std::vector<uint8_t> HeaderBytes(const Header& h) {
    const uint8_t layerBits = h.layer == 0 ? 0 : uint8_t(4 - h.layer);
    return {0xFF, uint8_t(0xE0 | h.version << 3 | layerBits << 1 | 1), // no CRC
            uint8_t(h.bitrate << 4 | h.rate << 2 | (h.padding ? 2 : 0)), 0xC4};
}

// A frame of `length` bytes: the header, then bytes that hold no sync byte and no "TAG".
std::vector<uint8_t> Frame(const Header& h, size_t length) {
    std::vector<uint8_t> f = HeaderBytes(h);
    f.resize(length, 0x55);
    return f;
}

// An ID3v2 header declaring `size` tag bytes (synchsafe), with the footer flag when asked.
std::vector<uint8_t> Id3(uint32_t size, bool footer = false) {
    return {'I',
            'D',
            '3',
            4,
            0,
            uint8_t(footer ? 0x10 : 0),
            uint8_t(size >> 21 & 0x7F),
            uint8_t(size >> 14 & 0x7F),
            uint8_t(size >> 7 & 0x7F),
            uint8_t(size & 0x7F)};
}

constexpr size_t k128kFrame = 417; // MPEG 1 layer III, 128 kbit/s, 44,100 Hz, no padding

std::vector<uint8_t> Frames(size_t count, const Header& h = {}, size_t length = k128kFrame) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        Append(out, Frame(h, length));
    return out;
}

class Mp3FrameWalkTest : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t B() const { return GetParam(); }

    // Carves `file` placed at S with other data behind it.
    uint32_t Carve(const std::vector<uint8_t>& file) {
        CarvingImage image(B(), carvingtest::SectorsFor(B(), kS, file.size() + 4 * B()));
        carvingtest::PlaceFollowed(image, kS, file);
        return carving::Check_MP3ID3(image.State(), MakeULarge(kS));
    }

    // The "TAG" search's answer for a "TAG" at 2B + 300, which the walk never reaches as a trailer.
    uint64_t TagAt() const { return 2 * uint64_t(B()) + 300; }
    uint32_t Carve(std::vector<uint8_t> file, bool withTag) {
        if (withTag) {
            file.resize(std::max<size_t>(file.size(), TagAt() + 3), 0x55);
            std::copy_n("TAG", 3, file.begin() + std::ptrdiff_t(TagAt()));
        }
        return Carve(file);
    }
    uint32_t TagRule() const { return uint32_t(TagAt() + 128); }
};

TEST_P(Mp3FrameWalkTest, FrameLengthsFollowTheStandardTables) {
    struct Row {
        const char* what;
        Header header;
        size_t length;
    };
    const Row rows[] = {
        {"MPEG 1 layer III 128 kbit/s 44,100 Hz", {3, 3, 9, 0, false}, 417},
        {"the same with padding", {3, 3, 9, 0, true}, 418},
        {"MPEG 1 layer III 320 kbit/s 48,000 Hz", {3, 3, 14, 1, false}, 960},
        {"MPEG 1 layer II 384 kbit/s 32,000 Hz", {3, 2, 14, 2, false}, 1728},
        {"MPEG 1 layer I 448 kbit/s 44,100 Hz with padding: (121 + 1) x 4", {3, 1, 14, 0, true}, 488},
        {"MPEG 2 layer III 64 kbit/s 22,050 Hz: 72 x", {2, 3, 8, 0, false}, 208},
        {"MPEG 2 layer II 160 kbit/s 24,000 Hz: 144 x", {2, 2, 14, 1, false}, 960},
        {"MPEG 2 layer I 256 kbit/s 16,000 Hz", {2, 1, 14, 2, false}, 768},
        {"MPEG 2.5 layer III 8 kbit/s 8,000 Hz", {0, 3, 1, 2, false}, 72},
        {"MPEG 2.5 layer III 32 kbit/s 11,025 Hz with padding", {0, 3, 4, 0, true}, 209},
        {"MPEG 2.5 layer II 8 kbit/s 12,000 Hz", {0, 2, 1, 1, false}, 96},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> file = Id3(0);
        Append(file, Frames(3, row.header, row.length));
        EXPECT_EQ(file.size(), Carve(file, true));
    }
}

TEST_P(Mp3FrameWalkTest, TheWalkEndsAtTheFirstHeaderThatBreaksTheRules) {
    struct Row {
        const char* what;
        std::vector<uint8_t> next; // behind three frames of 417 bytes
        uint32_t extra = 0;        // bytes of `next` that belong to the file
    };
    const Header base;
    auto with = [&](auto change) {
        Header h = base;
        change(h);
        return HeaderBytes(h);
    };
    const Row rows[] = {
        {"free-format bitrate", with([](Header& h) { h.bitrate = 0; })},
        {"bad bitrate", with([](Header& h) { h.bitrate = 15; })},
        {"reserved version", with([](Header& h) { h.version = 1; })},
        {"reserved layer", with([](Header& h) { h.layer = 0; })},
        {"reserved sample rate", with([](Header& h) { h.rate = 3; })},
        {"another sample rate", with([](Header& h) { h.rate = 1; })},
        {"another layer", with([](Header& h) { h.layer = 2; })},
        {"another version", with([](Header& h) { h.version = 2; })},
        {"a sync of ten bits", Hex("FF DB 90 C4")},
        {"an ID3v1 trailer",
         [] {
             std::vector<uint8_t> tag = Bytes("TAG");
             tag.resize(128, 'x');
             return tag;
         }(),
         128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> file = Id3(0);
        Append(file, Frames(3));
        const size_t walked = file.size();
        Append(file, row.next);
        EXPECT_EQ(walked + row.extra, Carve(file, true));
    }
}

TEST_P(Mp3FrameWalkTest, WithoutAWalkTheTagSearchDecides) {
    struct Row {
        const char* what;
        std::vector<uint8_t> start;
        size_t frames;
    };
    std::vector<uint8_t> unsafe = Id3(0);
    unsafe[9] = 0x80;
    const Row rows[] = {
        {"two frames are not enough", Id3(0), 2},
        {"a tag size that is not synchsafe", unsafe, 3},
        {"no frame right behind the tag", Id3(1), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> file = row.start;
        Append(file, Frames(row.frames));
        EXPECT_EQ(TagRule(), Carve(file, true));
    }
}

TEST_P(Mp3FrameWalkTest, ABareFrameHeaderWalksFromTheFileStart) {
    // FF FB 90 40 00: what the header test takes; the frames begin at byte 0.
    Header h;
    std::vector<uint8_t> frame = Frame(h, k128kFrame);
    frame[3] = 0x40;
    frame[4] = 0x00;
    std::vector<uint8_t> file;
    for (int i = 0; i < 3; ++i)
        Append(file, frame);
    EXPECT_EQ(3 * k128kFrame, Carve(file, true));
}

TEST_P(Mp3FrameWalkTest, TheTagSizeSkipsTheFooterOnlyWhenFlagged) {
    // 20 bytes of tag frames and a 10-byte footer: with the flag the audio begins at 40; without it, at 30,
    // where the footer lies, so the frames do not walk.
    for (bool flagged : {true, false}) {
        SCOPED_TRACE(flagged ? "footer flag set" : "footer flag clear");
        std::vector<uint8_t> file = Id3(20, flagged);
        file.resize(30, 0x20);
        Append(file, Bytes("3DI"));
        file.resize(40, 0x00);
        Append(file, Frames(3));
        EXPECT_EQ(flagged ? file.size() : TagRule(), Carve(file, true));
    }
}

TEST_P(Mp3FrameWalkTest, HeadersOverASectorEndAreWhole) {
    for (uint32_t back : {1u, 2u, 3u}) {
        SCOPED_TRACE(back);
        const uint32_t audio = B() - back; // the first header begins `back` bytes before the end of S
        std::vector<uint8_t> file = Id3(audio - 10);
        file.resize(audio, 0x20);
        Append(file, Frames(3));
        EXPECT_EQ(file.size(), Carve(file, true));
    }
}

TEST_P(Mp3FrameWalkTest, AFrameRunningPastTheMediumEndsTheWalk) {
    const uint64_t sectors = B() == 512 ? 4 : 1; // the medium ends 2,048 or 4,096 bytes after S begins
    const uint64_t medium = sectors * B();
    std::vector<uint8_t> file = Id3(0);
    Append(file, Frames(12));
    file.resize(medium); // the last frame that begins on the medium is cut by its end
    CarvingImage image(B(), kS + sectors);
    image.PlaceFile(kS, file);
    const uint64_t whole = (medium - 10) / k128kFrame;
    ASSERT_GE(whole, 3u);
    EXPECT_EQ(10 + whole * k128kFrame, carving::Check_MP3ID3(image.State(), MakeULarge(kS)));
}

TEST_P(Mp3FrameWalkTest, AWalkPastTheSearchsReachLeavesItToTheTagSearch) {
    // The longest frames (MPEG 2.5 layer II, 160 kbit/s, 8,000 Hz: 2,880 bytes) up to the last byte the
    // search covers, then one more frame.
    const Header layer2{0, 2, 14, 2, false};
    const size_t length = 2880;
    const uint64_t reach = kSearchedSectors * B();
    const size_t inside = size_t((reach - 10) / length);
    for (size_t frames : {inside, inside + 1}) {
        SCOPED_TRACE(frames);
        std::vector<uint8_t> file = Id3(0);
        Append(file, Frames(frames, layer2, length));
        EXPECT_EQ(frames == inside ? file.size() : TagRule(), Carve(file, true));
    }
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, Mp3FrameWalkTest, ::testing::Values(512u, 4096u),
                         [](const auto& info) { return "B" + std::to_string(info.param); });

} // namespace
