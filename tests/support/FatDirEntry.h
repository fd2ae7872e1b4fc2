// FAT directory entries as values: the 32-byte short (8.3) entry, long-name slots made from a long name,
// the short-name checksum that ties them together, and FAT date and time words.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolumeLabel = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrLongName = 0x0F;
inline constexpr uint8_t kDeletedMarker = 0xE5;

using ShortNameBytes = std::array<uint8_t, 11>;
using EntryBytes = std::array<uint8_t, 32>;

// Date word: bits 0-4 day, 5-8 month, 9-15 years since 1980. Time word: bits 0-4 seconds / 2, 5-10
// minutes, 11-15 hours. Out-of-range fields are masked, not checked, so hostile words can be made.
uint16_t FatDate(int year, int month, int day);
uint16_t FatTime(int hours, int minutes, int seconds);

// "README.TXT" -> "README  TXT"; "DOCS" -> "DOCS       "; "." and ".." as themselves. Bytes are copied
// as given (no case folding); throws std::invalid_argument when the base exceeds 8 bytes or the extension 3.
ShortNameBytes ShortName(std::string_view name);

// The checksum stored in each long-name slot of a short entry.
uint8_t ShortNameChecksum(const ShortNameBytes& name);

struct DirEntry {
    ShortNameBytes name{};     // 0
    uint8_t attributes = 0;    // 11
    uint8_t ntByte = 0;        // 12
    uint8_t createTenths = 0;  // 13
    uint16_t createTime = 0;   // 14
    uint16_t createDate = 0;   // 16
    uint16_t accessDate = 0;   // 18
    uint32_t firstCluster = 0; // high word at 20, low word at 26
    uint16_t writeTime = 0;    // 22
    uint16_t writeDate = 0;    // 24
    uint32_t size = 0;         // 28

    // An entry stamped with the fixtures' usual time (2021-03-04 05:06:08).
    static DirEntry Make(std::string_view shortName, uint8_t attributes, uint32_t firstCluster,
                         uint32_t size);

    EntryBytes Encode() const;
    static DirEntry Decode(std::span<const uint8_t> bytes); // needs 32 bytes
};

// UTF-8 to UTF-16 (surrogate pairs above U+FFFF); throws std::invalid_argument on malformed input.
std::u16string Utf8ToUtf16(std::string_view text);

// The long-name slots of `name` in on-disk order: the last part first, its order byte carrying 0x40.
// Units after the name: one 0x0000, then 0xFFFF padding; a name of a multiple of 13 units has neither.
// Up to 63 slots (819 units), more than a valid name, so over-long names can be made too.
std::vector<EntryBytes> LongNameSlots(std::u16string_view name, const ShortNameBytes& shortName);
std::vector<EntryBytes> LongNameSlots(std::string_view utf8Name, const ShortNameBytes& shortName);

} // namespace testsupport
