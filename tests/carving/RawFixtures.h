// Crafted camera-raw and movie structures for the raw sizers' tests: a byte buffer with endian-aware
// stores, a TIFF directory writer, and one builder per format whose expected carved length is stated
// next to it. Every builder returns the file's bytes; nothing here touches a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rawfix {

// A growing byte buffer: a store past the end extends it with zero bytes.
class Bytes {
public:
    explicit Bytes(bool littleEndian = true) : little_(littleEndian) {}

    void Put8(size_t offset, uint8_t value);
    void Put16(size_t offset, uint16_t value); // in the buffer's byte order
    void Put32(size_t offset, uint32_t value);
    void PutBE16(size_t offset, uint16_t value);
    void PutBE32(size_t offset, uint32_t value);
    void PutLE32(size_t offset, uint32_t value);
    void PutText(size_t offset, std::string_view text); // no terminating zero
    void Fill(size_t offset, size_t count, uint8_t value);
    void Resize(size_t size) { bytes_.resize(size); }

    size_t Size() const { return bytes_.size(); }
    bool Little() const { return little_; }
    const std::vector<uint8_t>& Data() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    void Grow(size_t end);

    bool little_;
    std::vector<uint8_t> bytes_;
};

// One directory entry. A SHORT of count 1 is stored in the first two bytes of the value field; every
// other value (inline or an offset) as a 32-bit value.
struct IfdEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

enum TiffType : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

// "II" 2A 00 or "MM" 00 2A, then the first directory's offset.
void PutTiffHeader(Bytes& b, uint32_t firstIfd);
// Entry count, entries, next-directory offset at `offset`; returns the directory's end, 2 + 12n + 4 on.
size_t PutIfd(Bytes& b, size_t offset, const std::vector<IfdEntry>& entries, uint32_t next);

// A TIFF of one directory at 8 whose single strip of `stripSize` bytes lies at `stripOffset`, with an
// optional Make text (stored out of line at 400) and an optional SubIFDs tag naming one sub-directory
// at 600 (its own strip at subStripOffset/subStripSize). Length: the largest end of all structures.
struct TiffSpec {
    bool little = true;
    std::string make;     // empty: no Make tag
    bool subIfds = false; // SubIFDs tag with one offset (600)
    uint32_t stripOffset = 1024;
    uint32_t stripSize = 4096;
    uint32_t subStripOffset = 8192;
    uint32_t subStripSize = 512;
    bool cr2 = false;       // "CR" at bytes 8 and 9 (the directory then starts at 16)
    bool fillStrips = true; // false: the file ends with its directories, strips left unwritten
};
std::vector<uint8_t> CraftTiff(const TiffSpec& spec);
// The length the recording walk gives CraftTiff(spec): the largest offset + count it records.
uint64_t CraftTiffLength(const TiffSpec& spec);

// A JPEG stream of `size` bytes (at least 10): FF D8, an APP0 segment, filler, FF D9 at the end.
std::vector<uint8_t> CraftJpeg(size_t size);

// Canon CRW: "II" 1A 00 00 00 "HEAPCCDR"; the marker 00 00 07 28 at `markerPos` (a position in a sector
// counted in `sectorSize` units: markerPos / sectorSize >= 1) and a 32-bit trailer value equal to
// markerPos at `trailerPos`. Length: markerPos + 4 + (trailerPos + 4 - (markerPos + 4)) = trailerPos + 4.
std::vector<uint8_t> CraftCrw(uint32_t markerPos, uint32_t trailerPos);

// Sigma X3F: "FOVb", "SECd" at `dirPos` with n entries (32-bit little-endian at dirPos + 8).
// Length: dirPos + 16 + 12n.
std::vector<uint8_t> CraftX3f(uint32_t dirPos, uint32_t entries);

// Minolta MRW: 00 "MRM", A (big-endian) at 4, height at 24, width at 26. Length: A + h * w * 2 + 8.
std::vector<uint8_t> CraftMrw(uint32_t a, uint16_t height, uint16_t width);

// Fuji RAF: "FUJIFILM", the image header offset Hd at 92, the data offset P at 100 (big-endian), the
// height and width at Hd + 8 and Hd + 10. Length: P + h * w * 2 (the file itself is only Hd + 12 long).
std::vector<uint8_t> CraftRaf(uint32_t dataOffset, uint32_t headerOffset, uint16_t height, uint16_t width);

// A QuickTime atom: 32-bit big-endian size, four-letter name, `size - 8` payload bytes of `fill`.
void AppendAtom(std::vector<uint8_t>& out, std::string_view name, uint32_t size, uint8_t fill = 0);

} // namespace rawfix
