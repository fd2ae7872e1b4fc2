// Little-endian loads and stores on byte buffers, bounds-checked, with no pointer casts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace testsupport {

// Reads and writes integers of 1, 2 or 4 bytes, least significant byte first, with each accessor
// checking its range here before touching the buffer, so a store that throws has changed nothing.
// Testing the offset first keeps the subtraction from wrapping, and no sum of offset and width can
// overflow: size 10, offset 8, width 4 leaves 2 and throws.
inline void CheckRange(size_t size, size_t offset, size_t width) {
    if (offset > size || size - offset < width)
        throw std::out_of_range("little-endian access beyond the buffer");
}

inline uint16_t Load16(std::span<const uint8_t> bytes, size_t offset) {
    CheckRange(bytes.size(), offset, 2);
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline uint32_t Load32(std::span<const uint8_t> bytes, size_t offset) {
    CheckRange(bytes.size(), offset, 4);
    // Widened before shifting, since a byte promoted to int could overflow into the sign bit at
    // 24.
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

inline void Store8(std::span<uint8_t> bytes, size_t offset, uint8_t value) {
    CheckRange(bytes.size(), offset, 1);
    bytes[offset] = value;
}

inline void Store16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    CheckRange(bytes.size(), offset, 2);
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void Store32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    CheckRange(bytes.size(), offset, 4);
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace testsupport
