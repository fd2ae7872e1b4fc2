// PNG images: the file ends with the IEND chunk, whose type and check value are fixed bytes.
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

namespace carving {

namespace {

constexpr uint8_t kSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kIend[] = {0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}; // "IEND" and its CRC

bool PngHeader(const std::vector<uint8_t>& s) {
    return BytesAt(s, 0, std::string_view(reinterpret_cast<const char*>(kSignature), sizeof kSignature));
}

} // namespace

uint32_t Check_Png(CarvingState& state, _ULARGE_INTEGER start) {
    static const EndSearch kSearch{8, PngHeader, 7, kIend, {}, 20480, 8};
    return RunEndSearch(state, start, kSearch);
}

} // namespace carving
