// FAT directory entries: the 32-byte short (8.3) entry as the engine keeps it, the long-name slot units,
// the display-name rules and the classification of an entry. Pure functions over bytes, shared by every
// directory walk (normal and quick scan, undelete, chain lookups) of every FAT type.
#pragma once

#include "CString.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fat {

inline constexpr size_t kDirEntrySize = 32;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrLongName = 0x0F; // exactly this value marks a long-name slot
inline constexpr uint8_t kEndOfDirectory = 0x00;
inline constexpr uint8_t kDeletedEntry = 0xE5;
// NT byte (offset 12) of a short entry: the 8.3 name is stored in upper case, and these bits say which
// part its writer had in lower case.
inline constexpr uint8_t kNtLowerCaseBase = 0x08;
inline constexpr uint8_t kNtLowerCaseExtension = 0x10;

// Units of one long-name slot.
inline constexpr size_t kUnitsPerSlot = 13;
// The gathered long name is bounded: narrow bytes (the newest slots, at the front, are kept; only whole
// UTF-8 sequences) and wide characters (255 and a terminator, again keeping the front). The units behind
// the narrow form are kept up to kMaxGatheredUnits: each unit gives at least one narrow byte, so units
// past that could never reach the narrow form.
inline constexpr size_t kMaxNarrowLongName = 1024;
inline constexpr size_t kMaxGatheredUnits = kMaxNarrowLongName;
inline constexpr size_t kMaxWideLongName = 255;

// The current entry: 11 name bytes and a terminating zero, then the fields in on-disk order.
struct DirEntry {
    char name[12] = {};       // 0-10, and a NUL
    uint8_t attribute = 0;    // 11
    uint8_t ntByte = 0;       // 12
    uint8_t createTenths = 0; // 13
    uint16_t createTime = 0;  // 14
    uint16_t createDate = 0;  // 16
    uint16_t accessDate = 0;  // 18
    uint16_t clusterHigh = 0; // 20
    uint16_t writeTime = 0;   // 22
    uint16_t writeDate = 0;   // 24
    uint16_t clusterLow = 0;  // 26
    uint32_t size = 0;        // 28

    uint32_t FirstCluster() const { return uint32_t(clusterHigh) << 16 | clusterLow; }
    uint8_t FirstByte() const { return static_cast<uint8_t>(name[0]); }
    bool IsEnd() const { return FirstByte() == kEndOfDirectory; }
    bool IsDeleted() const { return FirstByte() == kDeletedEntry; }
    bool IsFolder() const { return (attribute & kAttrDirectory) != 0; }
    bool IsLongNameSlot() const { return attribute == kAttrLongName; }
};

// Any 32 bytes, slots included.
DirEntry ParseDirEntry(const uint8_t* bytes);

// The 13 UTF-16 units of a slot in on-disk order: five at 1, six at 14, two at 28.
std::array<uint16_t, kUnitsPerSlot> LongNameUnits(const uint8_t* slot);

// The units one slot adds in front of the gathered name. A 0x0000 unit followed in its slot only by
// 0x0000 or 0xFFFF units is the name's end: the units before it are returned and `ended` is set, so
// nothing gathered behind it belongs to the name. A 0x0000 unit with more of the name after it in the
// slot becomes '_'.
std::u16string SlotNameUnits(const std::array<uint16_t, kUnitsPerSlot>& units, bool& ended);

// The narrow form of a long name: its units (reading order, no end unit) as UTF-8. Surrogate pairs are
// joined, a lone surrogate becomes U+FFFD, and '/' becomes '_' (a name never adds a path level). At most
// kMaxNarrowLongName bytes, the front kept, never half a sequence. Never holds a zero byte.
std::string NarrowLongName(std::u16string_view units);

// Raw text of the 11 name bytes, up to the first zero byte.
std::string RawShortName(const DirEntry& entry);

// The entry's 11 name bytes with the NT byte's lower-case bits applied: the letters A-Z of the base
// (bytes 0-7) or the extension (8-10) as a-z, as the writer had them; every other byte, a deleted entry's
// 0xE5 too, stays.
std::array<char, 11> LowerCaseAppliedName(const DirEntry& entry);

// Display name of a short entry: a folder's 11 bytes trimmed; a file's 8 trimmed, ".", extension, the
// whole trimmed (so "NOEXT." keeps its full stop), with the lower-case bits applied
// (LowerCaseAppliedName). A '/' byte becomes '_': a name is never a path.
CStringA ShortDisplayName(const DirEntry& entry);

// The name a scan record without a long name shows: ShortDisplayName of its 11 name bytes (their case
// already applied, so no NT byte) under its attribute, a deletion mark's 0xE5 shown as '~'.
CStringA RecordShortName(const char (&shortName)[12], uint8_t attribute);

// A folder name as one component of a path: trailing blanks cut, then an empty name as "_", "." and ".."
// as "_" and "__", every '/' and NUL as '_'. A short name's leading 0xE5 (its deletion mark) becomes '~';
// a long name keeps that byte, which there leads a UTF-8 sequence.
std::string PathComponent(std::string_view name, bool shortName);

// A long name taken as text: the bytes up to the first zero byte; "." and ".." become "_" and "__".
CStringA LongNameText(const CStringA& gathered);

// Trailing blanks removed.
CStringA TrimBlanks(const CStringA& text);

// Each byte as one wide character (byte values 0x80-0xFF as U+0080-U+00FF; no locale involved).
std::wstring Widen(const char* text);

} // namespace fat
