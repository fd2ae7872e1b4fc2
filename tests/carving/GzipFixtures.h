// gzip members built with zlib at test time, and the zero-pair rule of the gzip rows worked out over a
// medium's bytes (what a gzip candidate is sized by when its members are not decoded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace carvingtest {

// A gzip member of `count` bytes made of `unit` repeated, deflated at `level`; with a file name of
// `nameLength` bytes in its header (flags 08, a "GZIP" header) when that is not 0, else without (flags 00,
// a "GZ" header).
std::vector<uint8_t> GzipMember(std::span<const uint8_t> unit, uint64_t count, size_t nameLength = 0,
                                int level = 9);

// The same, named, exactly `size` bytes long: the name pads it. Throws when it does not fit.
std::vector<uint8_t> SizedGzipMember(std::span<const uint8_t> unit, uint64_t count, size_t size,
                                     int level = 9);

// `members` chained gzip members of zeros, each exactly one sector of `bytesPerSector` bytes with a "GZIP"
// header, each decoding to `decodedEach` bytes: about a thousand times its size.
std::vector<uint8_t> HighRatioFlood(uint32_t bytesPerSector, uint64_t members, uint64_t& decodedEach);

// The zero-pair rule over `bytes` (the medium from sector S on): the offset of the n-th overlapping 00 00
// pair from `from`, the pair beginning before `cap`, plus `addend`; 0 without one.
uint64_t ZeroPairRule(const std::vector<uint8_t>& bytes, size_t from, int n, uint64_t addend,
                      size_t cap = SIZE_MAX);

// The "GZIP" row's rule for a candidate at `sector` of `image` (the medium's bytes; a read past them gives
// zeros): the first 00 00 pair from sector + 1 within its cap, its offset from the candidate + 4.
uint64_t GzipRowRule(const std::vector<uint8_t>& image, uint32_t bytesPerSector, uint64_t sector);

} // namespace carvingtest
