// Real sample files made at test time by Debian tools (ImageMagick, zip, Ghostscript, qpdf, lame, python3,
// the MinGW compiler) in a temporary folder, and crafted files of formats no tool writes (RAR4, MIDI, PE
// headers, a JPEG APP1 with an EXIF thumbnail). A test whose tool is missing is skipped with the reason.
// PlaceFollowed puts a file at sector S of a carving image with other data behind it, the layout in which
// a carved file's length must come out exactly.
#pragma once

#include "CarvingFixture.h"

#include "TempDir.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace carvingtest {

// A generated file, or why it could not be made.
struct Generated {
    std::vector<uint8_t> bytes;
    std::string skipReason; // empty when bytes holds the file
    bool Ok() const { return skipReason.empty(); }
};

class SampleMaker {
public:
    SampleMaker();

    // Runs argv (argv[0] is looked up on PATH) in the sample folder and returns the bytes of `output`, a
    // file name in that folder. Missing tool: skipReason says which; a failing tool fails the test.
    Generated Run(const std::vector<std::string>& argv, std::string_view output);
    // Runs python3 (the one with PIL when `needsPil`) on `script`, with the sample folder as its working
    // folder, and returns `output`.
    Generated Python(std::string_view script, std::string_view output, bool needsPil = false);

    std::string Path(std::string_view name) const { return dir_.Join(name); }
    void Write(std::string_view name, std::span<const uint8_t> bytes) const { dir_.WriteFile(name, bytes); }

private:
    testsupport::TempDir dir_;
};

// `count` bytes of data that holds none of the end markers the checkers look for.
std::vector<uint8_t> OtherData(size_t count);

// Writes `file` at sector `sector` of `image` and `trailer` bytes of OtherData right behind it.
void PlaceFollowed(CarvingImage& image, uint64_t sector, std::span<const uint8_t> file,
                   size_t trailer = 4096);

// Sectors an image needs to hold `bytes` bytes from sector `sector` on, plus `spare` sectors.
uint64_t SectorsFor(uint32_t bytesPerSector, uint64_t sector, uint64_t bytes, uint64_t spare = 16);

// Little-endian and big-endian stores into a growing byte vector (a store past the end extends it).
void PutLE16(std::vector<uint8_t>& v, size_t at, uint16_t value);
void PutLE32(std::vector<uint8_t>& v, size_t at, uint32_t value);
void PutBE16(std::vector<uint8_t>& v, size_t at, uint16_t value);
void PutBE32(std::vector<uint8_t>& v, size_t at, uint32_t value);
void Append(std::vector<uint8_t>& v, std::span<const uint8_t> bytes);
void Append(std::vector<uint8_t>& v, std::string_view text);

// CRC-32 (the ZIP and RAR polynomial).
uint32_t Crc32(std::span<const uint8_t> bytes);

// A RAR 4 archive of one stored file `name` with `content`: marker block, archive header, file header
// and the end-of-archive block, CRCs filled in. Its length is the whole vector.
std::vector<uint8_t> CraftRar4(std::string_view name, std::span<const uint8_t> content);

// A JPEG with an Exif APP1 that embeds `thumbnail` (a JPEG) as IFD1's JPEGInterchangeFormat, inserted
// behind the APP0 (JFIF) segment of `jpeg`.
std::vector<uint8_t> WithExifThumbnail(std::span<const uint8_t> jpeg, std::span<const uint8_t> thumbnail);

} // namespace carvingtest
