// Boot sector encoding, one little-endian store per field.
#include "FatBootSector.h"

#include "LittleEndian.h"

#include <algorithm>

namespace testsupport {

// Turns the plain field values of a boot sector into its 512 bytes, and works out from such bytes
// where the data area of an image starts. The array begins zeroed, so an offset that no store
// touches stays 0.
std::array<uint8_t, 512> BootSector::Encode() const {
    std::array<uint8_t, 512> s{};
    std::span<uint8_t> out(s);
    std::copy(jump.begin(), jump.end(), s.begin());
    std::copy(oemName.begin(), oemName.end(), s.begin() + 3);
    Store16(out, 11, bytesPerSector);
    Store8(out, 13, sectorsPerCluster);
    Store16(out, 14, reservedSectors);
    Store8(out, 16, fatCount);
    Store16(out, 17, rootEntries);
    Store16(out, 19, totalSectors16);
    Store8(out, 21, media);
    Store16(out, 22, sectorsPerFat16);
    Store16(out, 24, sectorsPerTrack);
    Store16(out, 26, heads);
    Store32(out, 28, hiddenSectors);
    Store32(out, 32, totalSectors32);

    // With the extension set, the record moves up by 28 bytes: the volume id lands at 67 instead
    // of 39.
    size_t ebr = 36;
    if (fat32Extension) {
        Store32(out, 36, sectorsPerFat32);
        Store16(out, 40, extendedFlags);
        Store16(out, 42, fsVersion);
        Store32(out, 44, rootCluster);
        Store16(out, 48, fsInfoSector);
        Store16(out, 50, backupBootSector);
        ebr = 64; // 52..63 reserved, zero
    }
    Store8(out, ebr + 0, driveNumber);
    Store8(out, ebr + 2, bootSignature);
    Store32(out, ebr + 3, volumeId);
    std::copy(volumeLabel.begin(), volumeLabel.end(), s.begin() + static_cast<std::ptrdiff_t>(ebr + 7));
    std::copy(fsTypeText.begin(), fsTypeText.end(), s.begin() + static_cast<std::ptrdiff_t>(ebr + 18));
    Store16(out, 510, signature);
    return s;
}

uint64_t FirstDataSectorOf(std::span<const uint8_t> image) {
    const uint64_t bps = Load16(image, 11), fatSize16 = Load16(image, 22);
    const uint64_t fatSize = fatSize16 != 0 ? fatSize16 : Load32(image, 36);
    // Rounds the root directory up to whole sectors: 224 entries of 32 bytes at 512 bytes per
    // sector give 14. A sector size of 0 yields 0 rather than a division by zero.
    const uint64_t rootSectors = bps ? (uint64_t(Load16(image, 17)) * 32 + bps - 1) / bps : 0;
    return Load16(image, 14) + uint64_t(image[16]) * fatSize + rootSectors;
}

} // namespace testsupport
