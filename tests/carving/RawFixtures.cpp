// Crafted camera-raw and movie structures for the raw sizers' tests.
#include "RawFixtures.h"

#include <algorithm>

namespace rawfix {

// Only ever lengthens the buffer, filling with zeros. Every Put and Fill reaches it through Put8,
// so builders may write their parts in any order and the gaps read as zero.
void Bytes::Grow(size_t end) {
    if (bytes_.size() < end) bytes_.resize(end, 0);
}

void Bytes::Put8(size_t offset, uint8_t value) {
    Grow(offset + 1);
    bytes_[offset] = value;
}

void Bytes::Put16(size_t offset, uint16_t value) {
    if (little_) {
        Put8(offset, uint8_t(value));
        Put8(offset + 1, uint8_t(value >> 8));
    } else {
        PutBE16(offset, value);
    }
}

void Bytes::Put32(size_t offset, uint32_t value) {
    if (little_)
        PutLE32(offset, value);
    else
        PutBE32(offset, value);
}

void Bytes::PutBE16(size_t offset, uint16_t value) {
    Put8(offset, uint8_t(value >> 8));
    Put8(offset + 1, uint8_t(value));
}

void Bytes::PutBE32(size_t offset, uint32_t value) {
    // The shifts run 24, 16, 8, 0, so the top byte goes first: 0x00020000 becomes 00 02 00 00.
    for (size_t i = 0; i < 4; ++i)
        Put8(offset + i, uint8_t(value >> (24 - 8 * i)));
}

void Bytes::PutLE32(size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        Put8(offset + i, uint8_t(value >> (8 * i)));
}

void Bytes::PutText(size_t offset, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        Put8(offset + i, uint8_t(text[i]));
}

void Bytes::Fill(size_t offset, size_t count, uint8_t value) {
    for (size_t i = 0; i < count; ++i)
        Put8(offset + i, value);
}

void PutTiffHeader(Bytes& b, uint32_t firstIfd) {
    b.PutText(0, b.Little() ? "II" : "MM");
    b.Put16(2, 42);
    b.Put32(4, firstIfd);
}

size_t PutIfd(Bytes& b, size_t offset, const std::vector<IfdEntry>& entries, uint32_t next) {
    b.Put16(offset, uint16_t(entries.size()));
    size_t at = offset + 2;
    for (const IfdEntry& e : entries) {
        b.Put16(at, e.tag);
        b.Put16(at + 2, e.type);
        b.Put32(at + 4, e.count);
        // A reader takes a lone SHORT from the first two bytes of the value field. Stored as 32
        // bits in an "MM" file, 64 would be 00 00 00 40 and read back as 0; here it is 00 40 00
        // 00.
        if (e.type == kShort && e.count == 1) {
            b.Put16(at + 8, uint16_t(e.value));
            b.Put16(at + 10, 0);
        } else {
            b.Put32(at + 8, e.value);
        }
        at += 12;
    }
    b.Put32(at, next);
    return at + 4;
}

namespace {

// Fixed places that must stay clear of the first directory: six entries from 16 end at 16 + 2 + 72
// + 4 = 94. With a sub-directory present, the Make text and its zero must fit between 400 and 600.
constexpr uint32_t kMakeAt = 400;
constexpr uint32_t kSubIfdAt = 600;

} // namespace

std::vector<uint8_t> CraftTiff(const TiffSpec& spec) {
    Bytes b(spec.little);
    const uint32_t ifd = spec.cr2 ? 16 : 8;
    PutTiffHeader(b, ifd);
    if (spec.cr2) {
        b.PutText(8, "CR");
        b.Put8(10, 2);
    }
    // TIFF wants the tags in ascending order, so the optional entries go in at their place: 271
    // before 273, and 330 last.
    std::vector<IfdEntry> entries = {{256, kShort, 1, 64}, {257, kShort, 1, 32}};
    if (!spec.make.empty()) {
        // The count includes the closing zero. The value is the offset even for a short text,
        // while TIFF keeps up to four bytes inline, so a Make needs at least four characters.
        entries.push_back({271, kAscii, uint32_t(spec.make.size() + 1), kMakeAt});
        b.PutText(kMakeAt, spec.make);
        b.Put8(kMakeAt + spec.make.size(), 0);
    }
    entries.push_back({273, kLong, 1, spec.stripOffset});
    entries.push_back({279, kLong, 1, spec.stripSize});
    if (spec.subIfds) entries.push_back({330, kLong, 1, kSubIfdAt});
    PutIfd(b, ifd, entries, 0);
    if (spec.subIfds) {
        PutIfd(b, kSubIfdAt, {{273, kLong, 1, spec.subStripOffset}, {279, kLong, 1, spec.subStripSize}}, 0);
        if (spec.fillStrips) b.Fill(spec.subStripOffset, spec.subStripSize, 0x5A);
    }
    // Written last, so a strip that overlapped a directory would overwrite it. The defaults keep
    // apart: strips cover 1024 to 5120 and 8192 to 8704, and the sub-directory ends at 630.
    if (spec.fillStrips) b.Fill(spec.stripOffset, spec.stripSize, 0xA5);
    return b.Take();
}

uint64_t CraftTiffLength(const TiffSpec& spec) {
    const uint64_t ifd = spec.cr2 ? 16 : 8;
    // Must be kept in step with the entries CraftTiff adds; the four are tags 256, 257, 273 and
    // 279. The default spec gives 62 for the directory and 5120 for the strip, so 5120. fillStrips
    // plays no part.
    uint64_t entries = 4 + (spec.make.empty() ? 0 : 1) + (spec.subIfds ? 1 : 0);
    uint64_t end = ifd + 2 + 12 * entries + 4;
    if (!spec.make.empty()) end = std::max<uint64_t>(end, kMakeAt + spec.make.size() + 1);
    end = std::max<uint64_t>(end, uint64_t(spec.stripOffset) + spec.stripSize);
    if (spec.subIfds) {
        end = std::max<uint64_t>(end, kSubIfdAt + 2 + 12 * 2 + 4);
        end = std::max<uint64_t>(end, uint64_t(spec.subStripOffset) + spec.subStripSize);
    }
    return end;
}

std::vector<uint8_t> CraftJpeg(size_t size) {
    // Ten bytes hold the eight of the head and the two of the end marker without overlap.
    size = std::max<size_t>(size, 10);
    std::vector<uint8_t> j(size, 0x11);
    // The segment length 4 counts itself and two payload bytes, so the segment ends at byte 8.
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46};
    std::copy(std::begin(head), std::end(head), j.begin());
    // Entropy-coded-looking filler after the APP0 segment: no FF anywhere until the end marker.
    j[size - 2] = 0xFF;
    j[size - 1] = 0xD9;
    return j;
}

std::vector<uint8_t> CraftCrw(uint32_t markerPos, uint32_t trailerPos) {
    Bytes b(true);
    b.PutText(0, "II");
    b.PutLE32(2, 0x1A);
    b.PutText(6, "HEAPCCDR");
    // markerPos must be at least 14 and trailerPos at least markerPos + 4, or these unsigned
    // counts wrap to nearly 4 GiB. Neither filler byte occurs in the marker, so it cannot appear
    // early.
    b.Fill(14, markerPos - 14, 0x33);
    const uint8_t marker[] = {0x00, 0x00, 0x07, 0x28};
    for (size_t i = 0; i < 4; ++i)
        b.Put8(markerPos + i, marker[i]);
    b.Fill(markerPos + 4, trailerPos - (markerPos + 4), 0x44);
    b.PutLE32(trailerPos, markerPos);
    return b.Take();
}

std::vector<uint8_t> CraftX3f(uint32_t dirPos, uint32_t entries) {
    Bytes b(true);
    b.PutText(0, "FOVb");
    b.Fill(4, dirPos - 4, 0x20);
    b.PutText(dirPos, "SECd");
    b.PutLE32(dirPos + 4, 0x00020000);
    b.PutLE32(dirPos + 8, entries);
    b.Fill(dirPos + 12, 12 * size_t(entries), 0x01);
    b.PutLE32(dirPos + 12 + 12 * size_t(entries), dirPos);
    return b.Take();
}

std::vector<uint8_t> CraftMrw(uint32_t a, uint16_t height, uint16_t width) {
    Bytes b(false);
    b.Put8(0, 0);
    b.PutText(1, "MRM");
    b.PutBE32(4, a);
    b.PutText(8, "\0PRD");
    b.PutBE16(24, height);
    b.PutBE16(26, width);
    // The file stays at 512 bytes whatever it claims, so a test must make the medium large enough
    // for the claimed length.
    b.Resize(512);
    return b.Take();
}

std::vector<uint8_t> CraftRaf(uint32_t dataOffset, uint32_t headerOffset, uint16_t height, uint16_t width) {
    Bytes b(false);
    b.PutText(0, "FUJIFILMCCD-RAW 0201");
    b.PutBE32(92, headerOffset);
    b.PutBE32(100, dataOffset);
    // The buffer grows to headerOffset + 12. An offset of 96 or more keeps both fields behind the
    // two offsets stored at 92 and 100.
    b.PutBE16(headerOffset + 8, height);
    b.PutBE16(headerOffset + 10, width);
    return b.Take();
}

void AppendAtom(std::vector<uint8_t>& out, std::string_view name, uint32_t size, uint8_t fill) {
    Bytes b(false);
    b.PutBE32(0, size);
    b.PutText(4, name.substr(0, 4));
    // A size below 8 still gives the eight header bytes, with the small value in the size field.
    if (size > 8) b.Fill(8, size - 8, fill);
    const auto& d = b.Data();
    out.insert(out.end(), d.begin(), d.end());
}

} // namespace rawfix
