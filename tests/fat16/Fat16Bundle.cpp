// Readers of the images the FAT16 bundle tests patch.
#include "Fat16Bundle.h"

#include <cstring>
#include <stdexcept>

namespace fat16test {

// Finds directory entries by stepping through the whole image 32 bytes at a time, and patches
// 16-bit fields low byte first: 0xBEEF is stored as EF BE.
uint64_t EntryOffset(const std::vector<uint8_t>& image, std::string_view name11) {
    for (uint64_t offset = 0; offset + 32 <= image.size(); offset += 32)
        if (std::memcmp(&image[offset], name11.data(), 11) == 0) return offset;
    throw std::runtime_error("no entry named " + std::string(name11));
}

void Put16(std::vector<uint8_t>& image, uint64_t offset, uint16_t value) {
    // at() throws std::out_of_range for an offset outside the image.
    image.at(offset) = uint8_t(value);
    image.at(offset + 1) = uint8_t(value >> 8);
}

} // namespace fat16test
