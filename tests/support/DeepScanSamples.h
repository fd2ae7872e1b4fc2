// Sample files of the common carved types, made at test time by Debian tools (ImageMagick, SoX, LAME,
// FFmpeg, zip, gcab, gzip, the MinGW compiler) or written here (PDF, HTML), each with the type text the deep
// scan must give it and how faithfully it must come back. A type whose tool is missing is left out and
// named in `missing`.
#pragma once

#include "TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace deepsamples {

enum class Fidelity {
    kExact,       // carved size and bytes equal the original
    kApproximate, // found at its sector; its end is a guess of the format's checker
};

struct Sample {
    std::string name;     // file name with extension
    std::string typeText; // the carved name's text after "N."
    Fidelity fidelity;
    std::vector<uint8_t> bytes;
};

struct SampleSet {
    std::vector<Sample> samples;
    std::vector<std::string> missing; // tools that were not found
};

// One sample of each common type; `seed` varies the picture and sound contents.
SampleSet MakeSamples(const testsupport::TempDir& dir, unsigned seed = 7);

// Byte offsets of sector-aligned copies of `bytes` (its first min(512, size) bytes) in `image`.
std::vector<uint64_t> SectorsHolding(const std::vector<uint8_t>& image, const std::vector<uint8_t>& bytes,
                                     uint32_t bytesPerSector = 512);

const char* FidelityName(Fidelity f);

} // namespace deepsamples
