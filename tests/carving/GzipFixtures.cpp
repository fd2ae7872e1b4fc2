// gzip members built with zlib, and the zero-pair rule.
#include "GzipFixtures.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace carvingtest {

std::vector<uint8_t> GzipMember(std::span<const uint8_t> unit, uint64_t count, size_t nameLength, int level) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string name(nameLength, 'n');
    gz_header header{};
    // zlib keeps only this pointer and reads the name up to its zero byte, so `name` has to live
    // until the header is written.
    header.name = reinterpret_cast<Bytef*>(name.data());
    if (nameLength != 0 && deflateSetHeader(&z, &header) != Z_OK)
        throw std::runtime_error("deflateSetHeader failed");
    std::vector<uint8_t> chunk; // whole units, so that any prefix of it goes on with the right byte
    while (chunk.size() < (1u << 20))
        chunk.insert(chunk.end(), unit.begin(), unit.end());
    std::vector<uint8_t> member, out(1u << 16);
    uint64_t fed = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const uint64_t take = std::min<uint64_t>(chunk.size(), count - fed);
        z.next_in = chunk.data();
        z.avail_in = uInt(take);
        fed += take;
        // A count of 0 finishes on the first turn and gives a member with no content.
        const int flush = fed == count ? Z_FINISH : Z_NO_FLUSH;
        // Drains the output: a full buffer may mean more is pending, and after Z_FINISH deflate is
        // called until it reports the end.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = deflate(&z, flush);
            member.insert(member.end(), out.begin(), out.end() - std::ptrdiff_t(z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    return member;
}

std::vector<uint8_t> SizedGzipMember(std::span<const uint8_t> unit, uint64_t count, size_t size, int level) {
    const size_t bare = GzipMember(unit, count, 1, level).size();
    if (bare > size) throw std::invalid_argument("the member does not fit the size");
    // The name is stored uncompressed, so each further letter adds one byte: a bare size of 300
    // and a target of 512 give 213 letters.
    std::vector<uint8_t> member = GzipMember(unit, count, 1 + size - bare, level);
    if (member.size() != size) throw std::logic_error("the name did not pad the member to its size");
    return member;
}

std::vector<uint8_t> HighRatioFlood(uint32_t bytesPerSector, uint64_t members, uint64_t& decodedEach) {
    const uint8_t zero[1] = {0};
    // At 512 bytes a sector this is 464 * 1000 = 464000.
    decodedEach = uint64_t(bytesPerSector - 48) * 1000;
    const std::vector<uint8_t> member = SizedGzipMember(zero, decodedEach, bytesPerSector);
    std::vector<uint8_t> flood;
    flood.reserve(member.size() * members);
    for (uint64_t i = 0; i < members; ++i)
        flood.insert(flood.end(), member.begin(), member.end());
    return flood;
}

uint64_t ZeroPairRule(const std::vector<uint8_t>& bytes, size_t from, int n, uint64_t addend, size_t cap) {
    int found = 0;
    // Stepping by one byte lets pairs overlap: in 01 00 00 00 the second pair starts at offset 2.
    for (size_t i = from; i + 1 < bytes.size() && i < cap; ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && ++found == n) return i + addend;
    return 0;
}

uint64_t GzipRowRule(const std::vector<uint8_t>& image, uint32_t bytesPerSector, uint64_t sector) {
    constexpr uint64_t kCap = 4000000; // counted from sector + 1, a sector at a time
    const uint64_t capSectors = (kCap + bytesPerSector - 1) / bytesPerSector;
    const size_t from = size_t(sector * bytesPerSector);
    std::vector<uint8_t> medium(image.begin() + std::ptrdiff_t(std::min(from, image.size())), image.end());
    // The two zero sectors stand for reads past the end, so a search from the second sector finds
    // a pair there at the latest, unless the cap comes first.
    medium.resize(medium.size() + 2 * bytesPerSector, 0);
    return ZeroPairRule(medium, bytesPerSector, 1, 4, size_t(bytesPerSector * (1 + capSectors)));
}

} // namespace carvingtest
