// The TIFF and EXIF walker: the recording walk (extent table, maker) and the plain walk (raw geometry).
//
// Implementation notes:
// - Every directory, the main chain's, a sub-directory's or the EXIF directory's, is recorded as
//   (its position, 2 + 12n + 4): entry count, entries and next-directory pointer.
// - Nested directories (SubIFDs, EXIF, DNG private data) cost one unit of a per-walk budget, nest at most
//   kTiffMaxDepth deep, and a SubIFDs tag follows at most kTiffOffsetsPerTag of its offsets: a directory
//   that names itself, or a count of 2^32 - 1, ends quickly. A limit reached ends that tag as a reader
//   result of 1 would.
// - Value sizes are 64-bit; a pair's byte count saturates at 2^32 - 1, which no length cap accepts.
// - A strip field of type SHORT is read as 16-bit values (count values), every other type as 32-bit
//   values (value size / 4 of them): libtiff writes SHORT byte counts for multi-strip images.
#include "TiffWalker.h"

#include "StreamReader.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace carving {

namespace {

constexpr uint16_t kLittle = 0x4949;
constexpr uint16_t kBig = 0x4D4D;
constexpr uint16_t kShortType = 3;

uint64_t TypeSize(uint16_t type) {
    static constexpr uint8_t kSizes[13] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < 13 ? kSizes[type] : 1;
}

bool IsDngTag(uint16_t tag) {
    return tag >= 50701 && tag <= 50799;
}

class Walk {
public:
    explicit Walk(CarvingState& state) : s_(state) {}

    // Readers: 1 asks the caller to stop (the main chain, or the calling directory for EXIF), 0 goes on.
    int RecordingIfd(int level);
    int PlainIfd(int level);
    int Exif();

    // Appends the pending strips (offset j, count j); true when the table passed kTiffMaxPairs.
    bool FlushPending();
    // Appends pending strips only while the table holds fewer than kTiffMaxPairs pairs.
    void FlushPendingBelowLimit();

private:
    bool Append(uint32_t offset, uint64_t count);
    bool EnterNested(int level);
    uint64_t StripValueCount(uint16_t type, uint32_t count, uint64_t size) const {
        return type == kShortType ? count : size / 4;
    }
    uint32_t ReadValue(uint16_t type) { return type == kShortType ? get2seek(s_) : get4seek(s_); }
    void ReadGeometry(uint16_t tag, uint16_t type, uint32_t count);
    void Software(uint64_t size);
    // StripOffsets / JPEGInterchangeFormat: true when the pending strips passed their limit.
    bool StripOffsets(uint16_t type, uint32_t count, uint64_t size);
    void StripCounts(uint16_t type, uint32_t count, uint64_t size);
    void Leaf64772();

    CarvingState& s_;
    int budget_ = kTiffNestedBudget;
};

bool Walk::Append(uint32_t offset, uint64_t count) {
    if (s_.the_iCount < 0) s_.the_iCount = 0;
    if (s_.the_iCount >= kTiffExtentSlots) return true;
    s_.struoffset[s_.the_iCount] = {offset, uint32_t(std::min<uint64_t>(count, UINT32_MAX))};
    ++s_.the_iCount;
    return s_.the_iCount > kTiffMaxPairs;
}

bool Walk::FlushPending() {
    const int32_t pending = std::clamp<int32_t>(s_.the_iCount1, 0, kTiffStripSlots);
    s_.the_iCount1 = 0;
    for (int32_t j = 0; j < pending; ++j)
        if (Append(s_.the_dwStripoffset[j], s_.the_dwStripCount[j])) return true;
    return false;
}

void Walk::FlushPendingBelowLimit() {
    const int32_t pending = std::clamp<int32_t>(s_.the_iCount1, 0, kTiffStripSlots);
    for (int32_t j = 0; j < pending && s_.the_iCount < kTiffMaxPairs; ++j)
        Append(s_.the_dwStripoffset[j], s_.the_dwStripCount[j]);
    s_.the_iCount1 = 0;
}

bool Walk::EnterNested(int level) {
    if (level > kTiffMaxDepth || budget_ <= 0) return false;
    --budget_;
    return true;
}

void Walk::ReadGeometry(uint16_t tag, uint16_t type, uint32_t count) {
    if (count != 1) return;
    const uint32_t v = ReadValue(type);
    if (tag == 2 || tag == 256)
        s_.raw_width = v;
    else
        s_.raw_height = v;
}

void Walk::Software(uint64_t size) {
    // The Software text at seekpt (inline or out of line), at most 64 bytes: a converter's name means the
    // Make tag no longer tells the camera's raw format.
    char text[kMakeSize + 1] = {};
    const uint64_t length = std::min<uint64_t>(size, kMakeSize);
    for (uint64_t i = 0; i < length; ++i)
        text[i] = char(get1seek(s_));
    if (std::memcmp(text, "Adobe", 5) == 0 || std::memcmp(text, "Bibble", 6) == 0 ||
        std::memcmp(text, "Digital Photo Professional", 27) == 0)
        s_.make[0] = '\0';
}

bool Walk::StripOffsets(uint16_t type, uint32_t count, uint64_t size) {
    const uint64_t values = StripValueCount(type, count, size);
    for (uint64_t i = 0; i < values; ++i) {
        const uint32_t v = ReadValue(type);
        if (i < uint64_t(kTiffStripSlots)) s_.the_dwStripoffset[i] = v;
        if (i == 0) s_.data_offset = s_.the_dwStripoffset[0];
        if (++s_.the_iCount1 > kTiffMaxPendingStrips) return true;
    }
    return false;
}

void Walk::StripCounts(uint16_t type, uint32_t count, uint64_t size) {
    const uint64_t values = std::min<uint64_t>(StripValueCount(type, count, size), kTiffStripSlots);
    for (uint64_t i = 0; i < values; ++i)
        s_.the_dwStripCount[i] = ReadValue(type);
}

void Walk::Leaf64772() {
    SeekBy(s_, 16);
    s_.data_offset = get4seek(s_);
    SeekBy(s_, 28);
    s_.data_offset += get4seek(s_);
}

int Walk::RecordingIfd(int level) {
    const uint32_t ifdPos = uint32_t(s_.seekpt);
    if (FlushPending()) return 1;
    const uint32_t n = get2seek(s_);
    if (n > kTiffMaxEntries) return 1;
    if (Append(ifdPos, 2 + 12 * uint64_t(n) + 4)) return 1;

    int result = 0;
    for (uint32_t e = 0; e < n; ++e) {
        const uint16_t tag = get2seek(s_);
        const uint16_t type = get2seek(s_);
        const uint32_t count = get4seek(s_);
        if (type > kTiffMaxType) return 1;
        const int32_t valuePos = s_.seekpt;
        if (IsDngTag(tag)) {
            s_.sawDngTag = true;
            result = 1;
        }
        const uint64_t size = uint64_t(count) * TypeSize(type);
        if (size > 4) {
            const uint32_t offset = get4seek(s_);
            SeekTo(s_, offset);
            if (Append(offset, size)) return 1;
        }

        switch (tag) {
        case 2:
        case 256:
        case 3:
        case 257:
            ReadGeometry(tag, type, count);
            break;
        case 271:
            GetMaker(s_);
            break;
        case 273:
        case 513:
            if (StripOffsets(type, count, size)) return 1;
            break;
        case 279:
        case 514:
            StripCounts(type, count, size);
            break;
        case 305:
            Software(size);
            break;
        case 324:
            if (level == 0) {
                s_.data_offset = get4seek(s_);
                result = 1;
            } else {
                s_.data_offset = uint32_t(s_.seekpt);
            }
            break;
        case 330: {
            if (std::strcmp(s_.make, "NIKO") == 0 || std::strcmp(s_.make, "Cano") == 0 ||
                std::strcmp(s_.make, "OLYM") == 0)
                s_.k_isNormalTiff = 1;
            const uint32_t follow = std::min(count, kTiffOffsetsPerTag);
            for (uint32_t k = 0; k < follow; ++k) {
                if (!EnterNested(level + 1)) break;
                const int32_t saved = s_.seekpt;
                SeekTo(s_, get4seek(s_));
                if (RecordingIfd(level + 1) != 0) break;
                s_.seekpt = saved;
                SeekBy(s_, 4);
            }
            break;
        }
        case 34310:
            if (s_.make[0] == '\0') GetMaker(s_);
            if (strcasecmp(s_.make, "PKTS") != 0) s_.make[0] = '\0';
            break;
        case 34665:
            SeekTo(s_, get4seek(s_));
            if (EnterNested(level) && Exif() == 1) return 1;
            break;
        case 46275:
            std::strcpy(s_.make, "Imacon");
            s_.data_offset = uint32_t(s_.seekpt);
            s_.raw_width = 4090;
            s_.raw_height = count / 8180;
            result = 1;
            break;
        case 50740:
            SeekTo(s_, get4seek(s_));
            if (EnterNested(level + 1)) PlainIfd(level + 1);
            break;
        case 64772:
            Leaf64772();
            break;
        default:
            break;
        }
        s_.seekpt = valuePos;
        SeekBy(s_, 4);
    }
    return result;
}

int Walk::PlainIfd(int level) {
    const uint32_t n = get2seek(s_);
    if (n > kTiffMaxEntries) return 1;

    int result = 0;
    for (uint32_t e = 0; e < n; ++e) {
        const uint16_t tag = get2seek(s_);
        const uint16_t type = get2seek(s_);
        const uint32_t count = get4seek(s_);
        const int32_t valuePos = s_.seekpt;
        if (IsDngTag(tag)) {
            s_.sawDngTag = true;
            result = 1;
        }
        const uint64_t size = uint64_t(count) * TypeSize(type);
        if (size > 4) SeekTo(s_, get4seek(s_));

        switch (tag) {
        case 2:
        case 256:
        case 3:
        case 257:
            ReadGeometry(tag, type, count);
            break;
        case 273:
            s_.data_offset = ReadValue(type);
            break;
        case 305:
            Software(size);
            break;
        case 324:
            if (level == 0) {
                s_.data_offset = get4seek(s_);
                result = 1;
            } else {
                s_.data_offset = uint32_t(s_.seekpt);
            }
            break;
        case 330: {
            const uint32_t follow = std::min(count, kTiffOffsetsPerTag);
            for (uint32_t k = 0; k < follow; ++k) {
                if (!EnterNested(level + 1)) break;
                const int32_t saved = s_.seekpt;
                SeekTo(s_, get4seek(s_));
                if (PlainIfd(level + 1) != 0) break;
                s_.seekpt = saved;
                SeekBy(s_, 4);
            }
            break;
        }
        case 46275:
            std::strcpy(s_.make, "Imacon");
            s_.data_offset = uint32_t(s_.seekpt);
            s_.raw_width = 4090;
            s_.raw_height = count / 8180;
            result = 1;
            break;
        case 50740:
            SeekTo(s_, get4seek(s_));
            if (EnterNested(level + 1)) PlainIfd(level + 1);
            break;
        case 64772:
            Leaf64772();
            break;
        default:
            break;
        }
        s_.seekpt = valuePos;
        SeekBy(s_, 4);
    }
    return result;
}

int Walk::Exif() {
    const uint32_t ifdPos = uint32_t(s_.seekpt);
    const uint32_t n = get2seek(s_);
    if (n > kTiffMaxEntries) return 1;
    if (Append(ifdPos, 12 * uint64_t(n) + 6)) return 1;
    if (FlushPending()) return 1;

    for (uint32_t e = 0; e < n; ++e) {
        const uint16_t tag = get2seek(s_);
        const uint16_t type = get2seek(s_);
        const uint32_t count = get4seek(s_);
        if (type > kTiffMaxType) return 1;
        const int32_t valuePos = s_.seekpt;
        const uint64_t size = uint64_t(count) * TypeSize(type);
        if (size > 4) {
            const uint32_t offset = get4seek(s_);
            SeekTo(s_, offset);
            if (Append(offset, size)) return 1;
        }
        if (tag == 273 || tag == 513) {
            if (StripOffsets(type, count, size)) return 1;
        } else if (tag == 279 || tag == 514) {
            StripCounts(type, count, size);
        }
        s_.seekpt = valuePos;
        SeekBy(s_, 4);
    }
    return FlushPending() ? 1 : 0;
}

// Byte order and magic at stream position 0; false for anything but "II" or "MM".
bool ReadTiffHeader(CarvingState& state) {
    state.seekpt = 0;
    state.Byteorder = get2seek(state);
    if (state.Byteorder != kLittle && state.Byteorder != kBig) return false;
    get2seek(state); // the magic 42 is not tested
    return true;
}

} // namespace

void ResetTiffWalk(CarvingState& state) {
    std::memset(state.make, 0, sizeof state.make);
    state.k_isNormalTiff = 0;
    state.sawDngTag = false;
    state.raw_width = 0;
    state.raw_height = 0;
    state.data_offset = 0;
    std::fill(std::begin(state.struoffset), std::end(state.struoffset), TiffExtent{});
    std::fill(std::begin(state.the_dwStripoffset), std::end(state.the_dwStripoffset), 0u);
    std::fill(std::begin(state.the_dwStripCount), std::end(state.the_dwStripCount), 0u);
    state.the_iCount = 0;
    state.the_iCount1 = 0;
}

void parse_tiff(CarvingState& state) {
    if (!ReadTiffHeader(state)) return;
    Walk walk(state);
    for (int i = 0; i < kTiffMainChain; ++i) {
        const uint32_t offset = get4seek(state);
        if (offset == 0) return;
        SeekTo(state, offset);
        if (walk.PlainIfd(0) != 0) return;
    }
}

void parse_tiff1(CarvingState& state) {
    std::fill(std::begin(state.struoffset), std::end(state.struoffset), TiffExtent{});
    state.the_iCount = 0;
    state.the_iCount1 = 0;
    if (!ReadTiffHeader(state)) return;

    Walk walk(state);
    for (int i = 0; i < kTiffMainChain; ++i) {
        const uint32_t offset = get4seek(state);
        if (offset == 0) break;
        SeekTo(state, offset);
        if (walk.RecordingIfd(0) != 0) break;
        // Passing the pair limit here ends the walk at once, unsorted.
        if (walk.FlushPending()) return;
    }
    walk.FlushPendingBelowLimit();

    // Ascending by offset; equal offsets keep the order in which they were recorded.
    const int32_t pairs = std::clamp<int32_t>(state.the_iCount, 0, kTiffExtentSlots);
    std::stable_sort(state.struoffset, state.struoffset + pairs,
                     [](const TiffExtent& a, const TiffExtent& b) { return a.offset < b.offset; });
}

uint64_t TiffExtentEnd(const CarvingState& state) {
    const int32_t pairs = std::clamp<int32_t>(state.the_iCount, 0, kTiffExtentSlots);
    uint64_t end = 0;
    for (int32_t i = 0; i < pairs; ++i)
        end = std::max<uint64_t>(end, uint64_t(state.struoffset[i].offset) + state.struoffset[i].count);
    return end;
}

} // namespace carving
