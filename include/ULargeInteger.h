// Unsigned 64-bit sector or cluster number made of a low and a high 32-bit half.
#pragma once

#include <cstdint>

typedef union _ULARGE_INTEGER {
    struct {
        uint32_t LowPart;
        uint32_t HighPart;
    };
    struct {
        uint32_t LowPart;
        uint32_t HighPart;
    } u;
    uint64_t QuadPart;
} ULARGE_INTEGER;

static_assert(sizeof(_ULARGE_INTEGER) == 8, "_ULARGE_INTEGER crosses bundles");

inline _ULARGE_INTEGER MakeULarge(uint64_t value) {
    _ULARGE_INTEGER v;
    v.QuadPart = value;
    return v;
}
