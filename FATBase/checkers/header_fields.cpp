// The checkers that take a file's length from fields of its first sector.
//
// Implementation notes:
// - Every length is computed in 64 bits and compared with the type's cap afterwards, so a garbage field
//   cannot wrap into an accepted size.
// - Types without a cap of their own (CAB, DBX, CDR, SWF) reject a length that runs past the end of the
//   scanned medium instead of a fixed cap that would drop real files.
// - A field that would lie outside the sector (a sector shorter than the header) rejects the candidate.
#include "Checkers.h"

#include "carving/ByteLoad.h"
#include "carving/CheckerFrame.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace carving {

namespace {

constexpr int kNoCode = -1;

// The candidate's sector S + sectorOffset in a buffer of B bytes, after "CHECK_FILE" when there is a code.
std::vector<uint8_t> FirstSector(CarvingState& state, _ULARGE_INTEGER start, int code,
                                 uint64_t sectorOffset = 0) {
    if (code != kNoCode) SendCheckFile(state, uint32_t(code));
    std::vector<uint8_t> sector = SectorBuffer(state);
    if (!sector.empty()) ReadCandidateSector(state, start.QuadPart + sectorOffset, sector.data());
    return sector;
}

bool Has(const std::vector<uint8_t>& b, size_t offset, size_t width) {
    return offset <= b.size() && b.size() - offset >= width;
}

// The field, or nothing when it lies outside the sector.
struct Field {
    bool ok;
    uint64_t value;
};
Field LE32At(const std::vector<uint8_t>& b, size_t k) {
    return Has(b, k, 4) ? Field{true, LE32(&b[k])} : Field{false, 0};
}
Field BE32At(const std::vector<uint8_t>& b, size_t k) {
    return Has(b, k, 4) ? Field{true, BE32(&b[k])} : Field{false, 0};
}
Field LE24At(const std::vector<uint8_t>& b, size_t k) {
    return Has(b, k, 3) ? Field{true, LE24(&b[k])} : Field{false, 0};
}

uint32_t AtMost(uint64_t length, uint64_t cap) {
    return length <= cap ? uint32_t(length) : 0;
}

uint32_t InsideMedium(const CarvingState& state, _ULARGE_INTEGER start, uint64_t length) {
    return length <= UINT32_MAX && FitsMedium(state, start, length) ? uint32_t(length) : 0;
}

// AIF and AIFF: the FORM chunk's size + 8.
uint32_t SizeFormChunk(CarvingState& state, _ULARGE_INTEGER start, int code) {
    std::vector<uint8_t> b = FirstSector(state, start, code);
    Field v = BE32At(b, 4);
    return v.ok ? AtMost(v.value + 8, 8999999) : 0;
}

} // namespace

uint32_t Check_Wmf(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, kNoCode);
    uint64_t length;
    if (BytesAt(b, 0, std::string_view("\x01\x00\x09\x00", 4))) {
        Field v = LE32At(b, 6); // the file size in 16-bit words
        if (!v.ok) return 0;
        length = v.value * 2;
    } else if (BytesAt(b, 0, std::string_view("\xD7\xCD\xC6\x9A\x00\x00", 6))) {
        Field v = LE32At(b, 28); // placeable header: the words of the metafile behind its 22 bytes
        if (!v.ok) return 0;
        length = v.value * 2 + 22;
    } else {
        return 0;
    }
    state.Byteorder = 0x4949;
    return AtMost(length, 1048576);
}

uint32_t Check_Cab(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, kNoCode);
    if (!BytesAt(b, 0, "MSCF")) return 0;
    state.Byteorder = 0x4949;
    Field v = LE32At(b, 8); // cbCabinet
    return v.ok ? InsideMedium(state, start, v.value) : 0;
}

uint32_t Check_Dbx(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, kNoCode);
    if (!BytesAt(b, 0, "\xCF\xAD\x12\xFE")) return 0;
    state.Byteorder = 0x4949;
    Field v = LE32At(b, 124);
    return v.ok ? InsideMedium(state, start, v.value) : 0;
}

uint32_t Check_Mdx(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 148);
    Field v = LE32At(b, 32); // 512-byte blocks
    return v.ok ? AtMost(v.value * 512, 249999) : 0;
}

uint32_t Check_Vss(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 145, 1);
    Field v = LE32At(b, 4);
    return v.ok ? AtMost(v.value * 512 + 1024, 899999) : 0;
}

uint32_t Check_Vst(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 147, 1);
    static constexpr uint8_t kRun[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The run begins at an offset from 4 to B - 7; the four bytes before it count 512-byte blocks.
    for (size_t i = 4; i + 7 <= b.size(); ++i) {
        if (std::memcmp(&b[i], kRun, sizeof kRun) != 0) continue;
        return AtMost(uint64_t(LE32(&b[i - 4])) * 512 + 1024, 249999);
    }
    return 0;
}

uint32_t Check_Dvf(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 133);
    Field v = BE32At(b, 156);
    return v.ok ? AtMost(v.value + 1024, 8999999) : 0;
}

uint32_t Check_Aif(CarvingState& state, _ULARGE_INTEGER start) {
    return SizeFormChunk(state, start, 131);
}

uint32_t Check_Aiff(CarvingState& state, _ULARGE_INTEGER start) {
    return SizeFormChunk(state, start, 132);
}

uint32_t Check_Wri(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 130);
    Field v = BE32At(b, 94);
    return v.ok && v.value <= 179999 ? uint32_t(v.value / 2) : 0;
}

uint32_t Check_Rpt(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 129);
    Field v = LE32At(b, 8);
    return v.ok && v.value < 90000 ? uint32_t(v.value + 12) : 0;
}

uint32_t Check_Nsf(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 126);
    if (!Has(b, 87, 4)) return 0;
    Field v = b[90] == 0 ? LE24At(b, 87) : LE24At(b, 88);
    return AtMost(v.value, 4999999);
}

uint32_t Check_CDR(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 166);
    if (!BytesAt(b, 0, "RIF")) return 0;
    Field v = LE32At(b, 4); // the RIFF size, read directly (the same value as the hexadecimal text route)
    return v.ok ? InsideMedium(state, start, v.value + 8) : 0;
}

uint32_t Check_SWF(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 165);
    if (!BytesAt(b, 0, "FWS")) return 0;
    Field v = LE24At(b, 4); // bytes 4 to 6; byte 7 is not read
    return v.ok ? InsideMedium(state, start, v.value) : 0;
}

uint32_t Check_Url(CarvingState& state, _ULARGE_INTEGER start) {
    std::vector<uint8_t> b = FirstSector(state, start, 140);
    std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    size_t modified = text.find("Modified");
    if (modified != std::string_view::npos) return uint32_t(modified + 29);
    size_t first = text.find("\r\n");
    if (first == std::string_view::npos) return 0;
    size_t second = text.find("\r\n", first + 2);
    return second == std::string_view::npos ? 0 : uint32_t(second + 2);
}

int32_t HCharToI(char c, int32_t power) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char upper = (c >= 'a' && c <= 'f') ? char(c - 'a' + 'A') : c;
    const char* at = upper ? std::strchr(kDigits, upper) : nullptr;
    if (!at || power < 0) return -1;
    uint32_t value = uint32_t(at - kDigits);
    for (int32_t k = 0; k < power && value != 0; ++k)
        value <<= 4; // wraps like the 32-bit value it is; 16^8 and above are 0
    return int32_t(value);
}

int32_t HToI(const char* text) {
    if (!text) return 0;
    size_t length = std::strlen(text);
    uint32_t sum = 0;
    for (size_t k = 0; k < length; ++k) {
        int32_t digit = HCharToI(text[length - 1 - k], k > 8 ? 8 : int32_t(k));
        if (digit == -1) return -1;
        sum += uint32_t(digit);
    }
    return int32_t(sum);
}

} // namespace carving
