// Little-endian loads from on-disk bytes. Fields of boot sectors, FATs and directory entries are read
// through these, never through pointer casts (alignment and byte order stay explicit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fat {

inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bounds-checked forms: a field that does not lie wholly inside the buffer reads as 0.
inline uint8_t Le8At(std::span<const uint8_t> bytes, size_t offset) {
    return offset < bytes.size() ? bytes[offset] : 0;
}

inline uint16_t Le16At(std::span<const uint8_t> bytes, size_t offset) {
    return offset <= bytes.size() && bytes.size() - offset >= 2 ? Le16(bytes.data() + offset) : 0;
}

inline uint32_t Le32At(std::span<const uint8_t> bytes, size_t offset) {
    return offset <= bytes.size() && bytes.size() - offset >= 4 ? Le32(bytes.data() + offset) : 0;
}

} // namespace fat
