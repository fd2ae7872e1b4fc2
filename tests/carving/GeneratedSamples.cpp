// Sample files made at test time and the crafted formats no Debian tool writes.
#include "GeneratedSamples.h"

#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace carvingtest {

namespace {

// The first python3 that can import PIL: the one on PATH, else Debian's own.
std::string PythonWithPil() {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        std::string path = testsupport::FindTool(candidate);
        if (path.empty()) continue;
        // Finding an interpreter is not enough: one that cannot import PIL exits non-zero and the
        // next candidate gets its turn.
        auto result = testsupport::RunTool({path, "-c", "import PIL"}, testsupport::EnvironmentWith({}));
        if (result.exitCode == 0) return path;
    }
    return {};
}

} // namespace

SampleMaker::SampleMaker() : dir_("quenlo-carving-samples-") {}

Generated SampleMaker::Run(const std::vector<std::string>& argv, std::string_view output) {
    Generated g;
    if (testsupport::FindTool(argv.at(0)).empty()) {
        g.skipReason = argv[0] + " is not installed (tools/setup.sh installs it)";
        return g;
    }
    auto result = testsupport::RunTool(argv, testsupport::EnvironmentWith({}));
    // EXPECT_EQ records the failure but lets execution go on; the check after it returns before an
    // output that may not exist is read.
    EXPECT_EQ(0, result.exitCode) << testsupport::CommandLine(argv) << "\n" << result.err;
    if (result.exitCode != 0) {
        g.skipReason = "the tool failed";
        return g;
    }
    g.bytes = testsupport::ReadFileBytes(Path(output));
    return g;
}

Generated SampleMaker::Python(std::string_view script, std::string_view output, bool needsPil) {
    std::string python = needsPil ? PythonWithPil() : testsupport::FindTool("python3");
    if (python.empty()) {
        Generated g;
        g.skipReason = needsPil ? "no python3 with PIL (python3-pil)" : "python3 is not installed";
        return g;
    }
    // With -c, sys.argv[1] is the first argument behind the script, here the sample folder. The
    // prologue ends in a newline, so `script` must start at top level without indentation.
    std::string prologue = "import os, sys\nos.chdir(sys.argv[1])\n";
    return Run({python, "-c", prologue + std::string(script), dir_.Path()}, output);
}

std::vector<uint8_t> OtherData(size_t count) {
    static constexpr std::string_view kText = "carved neighbour: other data, no end marker here. ";
    std::vector<uint8_t> out(count);
    // The text starts over after its 50 bytes. It holds no zero byte, so this filling adds no 00
    // 00 pair for the gzip rules to find.
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(kText[i % kText.size()]);
    return out;
}

void PlaceFollowed(CarvingImage& image, uint64_t sector, std::span<const uint8_t> file, size_t trailer) {
    image.PlaceFile(sector, file);
    if (trailer) image.Place(sector, file.size(), OtherData(trailer));
}

uint64_t SectorsFor(uint32_t bytesPerSector, uint64_t sector, uint64_t bytes, uint64_t spare) {
    // Rounds the bytes up to whole sectors: 1000 bytes at sector 5 with 512-byte sectors and 16
    // spare give 5 + 2 + 16 = 23.
    return sector + (bytes + bytesPerSector - 1) / bytesPerSector + spare;
}

void PutLE16(std::vector<uint8_t>& v, size_t at, uint16_t value) {
    if (v.size() < at + 2) v.resize(at + 2);
    v[at] = uint8_t(value);
    v[at + 1] = uint8_t(value >> 8);
}
void PutLE32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    PutLE16(v, at, uint16_t(value));
    PutLE16(v, at + 2, uint16_t(value >> 16));
}
void PutBE16(std::vector<uint8_t>& v, size_t at, uint16_t value) {
    if (v.size() < at + 2) v.resize(at + 2);
    v[at] = uint8_t(value >> 8);
    v[at + 1] = uint8_t(value);
}
void PutBE32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    PutBE16(v, at, uint16_t(value >> 16));
    PutBE16(v, at + 2, uint16_t(value));
}
void Append(std::vector<uint8_t>& v, std::span<const uint8_t> bytes) {
    v.insert(v.end(), bytes.begin(), bytes.end());
}
void Append(std::vector<uint8_t>& v, std::string_view text) {
    v.insert(v.end(), text.begin(), text.end());
}

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        // One bit per turn: 0u - (crc & 1) is all ones when the low bit is set, else zero, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> CraftRar4(std::string_view name, std::span<const uint8_t> content) {
    // Every block: HEAD_CRC (low 16 bits of the CRC-32 of the rest of the header), HEAD_TYPE, HEAD_FLAGS,
    // HEAD_SIZE; then the type's fields.
    auto sealed = [](std::vector<uint8_t> block) {
        // The CRC field itself is left out, and every other header field must be final before this
        // call.
        uint32_t crc = Crc32(std::span<const uint8_t>(block).subspan(2));
        PutLE16(block, 0, uint16_t(crc));
        return block;
    };
    std::vector<uint8_t> rar = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}; // marker block "Rar!" 1A 07 00

    std::vector<uint8_t> archive(13, 0); // main archive header: 2 + 4 reserved bytes
    archive[2] = 0x73;
    PutLE16(archive, 5, 13);
    Append(rar, sealed(archive));

    std::vector<uint8_t> file(32, 0);
    file[2] = 0x74;
    PutLE16(file, 3, 0x8000); // a data area follows the header
    PutLE16(file, 5, uint16_t(32 + name.size()));
    PutLE32(file, 7, uint32_t(content.size()));  // packed size
    PutLE32(file, 11, uint32_t(content.size())); // unpacked size
    file[15] = 3;                                // host OS: Unix
    PutLE32(file, 16, Crc32(content));
    PutLE32(file, 20, 0x5A210000); // DOS time
    file[24] = 20;                 // version needed
    file[25] = 0x30;               // method: store
    PutLE16(file, 26, uint16_t(name.size()));
    PutLE32(file, 28, 0x81A4); // attributes
    Append(file, name);
    // Sealed only once the name is in, since the header CRC covers it; the content follows outside
    // that CRC and has its own at offset 16.
    Append(rar, sealed(file));
    Append(rar, content);

    std::vector<uint8_t> end = {0, 0, 0x7B, 0x00, 0x40, 0x07, 0x00};
    Append(rar, sealed(end));
    return rar;
}

std::vector<uint8_t> WithExifThumbnail(std::span<const uint8_t> jpeg, std::span<const uint8_t> thumbnail) {
    // TIFF structure (little-endian) inside "Exif\0\0": header, IFD0 with one entry, IFD1 with the
    // thumbnail's offset and length, then the thumbnail.
    std::vector<uint8_t> tiff = {'I', 'I', 0x2A, 0x00};
    // Offsets count from the first 'I'. IFD0 at 8 takes 2 bytes of count, a 12-byte entry and a
    // 4-byte link, so IFD1 is at 26; with two entries it ends at 26 + 2 + 24 + 4 = 56, where the
    // thumbnail begins.
    PutLE32(tiff, 4, 8);
    PutLE16(tiff, 8, 1); // IFD0: Orientation = 1
    PutLE16(tiff, 10, 0x0112);
    PutLE16(tiff, 12, 3);
    PutLE32(tiff, 14, 1);
    PutLE32(tiff, 18, 1);
    PutLE32(tiff, 22, 26); // next IFD
    PutLE16(tiff, 26, 2);  // IFD1
    PutLE16(tiff, 28, 0x0201);
    PutLE16(tiff, 30, 4);
    PutLE32(tiff, 32, 1);
    PutLE32(tiff, 36, 56);
    PutLE16(tiff, 40, 0x0202);
    PutLE16(tiff, 42, 4);
    PutLE32(tiff, 44, 1);
    PutLE32(tiff, 48, uint32_t(thumbnail.size()));
    // A zero link ends the chain; this store also brings the vector to exactly 56 bytes, so the
    // append lands at the offset given above.
    PutLE32(tiff, 52, 0);
    Append(tiff, thumbnail);

    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0};
    // The length is spelled out because a string_view built from the literal alone would stop at
    // the first zero byte.
    Append(app1, std::string_view("Exif\0\0", 6));
    Append(app1, tiff);
    // The segment length counts itself but not the marker, and is big-endian unlike the TIFF
    // inside. It has 16 bits, which limits the thumbnail to 65471 bytes.
    PutBE16(app1, 2, uint16_t(app1.size() - 2));

    // APP0 at offset 2: FF E0, BE16 length; APP1 goes right behind it.
    size_t behindApp0 = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    // For an APP0 length of 16, behindApp0 is 4 + 16 = 20. The input must start with SOI and APP0,
    // which is taken for granted here.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(behindApp0));
    Append(out, app1);
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(behindApp0), jpeg.end());
    return out;
}

} // namespace carvingtest
