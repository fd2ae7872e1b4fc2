// Short entries, long-name slots and FAT date/time words.
#include "FatDirEntry.h"

#include "LittleEndian.h"

#include <algorithm>
#include <stdexcept>

namespace testsupport {
namespace {

// Byte offsets of the 13 UTF-16 units in a long-name slot.
constexpr std::array<size_t, 13> kSlotUnitOffsets = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// The 13 offsets leave out bytes 0, 11 to 13, 26 and 27 of a slot. Those hold the order byte, the
// attribute, the checksum, or zero.
constexpr size_t kUnitsPerSlot = 13;
// A slot's part number has to fit in the low six bits of its order byte (at most 0x3F), because
// 0x40 marks the last part. 63 slots hold 63 * 13 = 819 units.
constexpr size_t kMaxSlots = 63;

} // namespace

// FatDate(2021, 3, 4) packs 41 << 9 | 3 << 5 | 4 = 0x5264. The year wraps at seven bits, so 2108
// gives the same word as 1980.
uint16_t FatDate(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

// Seconds are stored halved, so odd values round down: FatTime(5, 6, 8) and FatTime(5, 6, 9) both
// give 5 << 11 | 6 << 5 | 4 = 0x28C4.
uint16_t FatTime(int hours, int minutes, int seconds) {
    return static_cast<uint16_t>((hours & 0x1F) << 11 | (minutes & 0x3F) << 5 | ((seconds / 2) & 0x1F));
}

ShortNameBytes ShortName(std::string_view name) {
    ShortNameBytes bytes;
    bytes.fill(' ');
    // Handled before the split at the last dot, which would leave "." with an empty base and make
    // it throw.
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), bytes.begin());
        return bytes;
    }
    // Only the last dot separates the extension, so "A.B.C" becomes base "A.B" and extension "C".
    // Without a dot, substr(0, npos) takes the whole name as the base.
    size_t dot = name.rfind('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // An empty base is refused as well, so ".TXT" throws.
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        throw std::invalid_argument("ShortName: not an 8.3 name: " + std::string(name));
    std::copy(base.begin(), base.end(), bytes.begin());
    std::copy(ext.begin(), ext.end(), bytes.begin() + 8);
    return bytes;
}

// Rotates the running sum right by one bit, then adds the next byte modulo 256; a sum of 0x01
// turns into 0x80 before the addition. All 11 bytes count, padding spaces included, so the name
// must be passed in its padded form.
uint8_t ShortNameChecksum(const ShortNameBytes& name) {
    uint8_t sum = 0;
    for (uint8_t byte : name)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + byte);
    return sum;
}

DirEntry DirEntry::Make(std::string_view shortName, uint8_t attributes, uint32_t firstCluster,
                        uint32_t size) {
    DirEntry entry;
    entry.name = ShortName(shortName);
    entry.attributes = attributes;
    entry.firstCluster = firstCluster;
    entry.size = size;
    entry.createTime = entry.writeTime = FatTime(5, 6, 8);
    entry.createDate = entry.writeDate = entry.accessDate = FatDate(2021, 3, 4);
    return entry;
}

EntryBytes DirEntry::Encode() const {
    EntryBytes bytes{};
    std::span<uint8_t> out(bytes);
    std::copy(name.begin(), name.end(), bytes.begin());
    Store8(out, 11, attributes);
    Store8(out, 12, ntByte);
    Store8(out, 13, createTenths);
    Store16(out, 14, createTime);
    Store16(out, 16, createDate);
    Store16(out, 18, accessDate);
    // The cluster number is split around the write time and date: 0x00012345 stores 0x0001 at 20
    // and 0x2345 at 26. Decode joins the halves again.
    Store16(out, 20, static_cast<uint16_t>(firstCluster >> 16));
    Store16(out, 22, writeTime);
    Store16(out, 24, writeDate);
    Store16(out, 26, static_cast<uint16_t>(firstCluster));
    Store32(out, 28, size);
    return bytes;
}

// Mirrors Encode field by field. Together the fields cover all 32 bytes, so an entry can be read,
// changed and written back without losing anything.
DirEntry DirEntry::Decode(std::span<const uint8_t> bytes) {
    // Must come first: the copy and the plain indexing below do no bounds checks of their own.
    CheckRange(bytes.size(), 0, 32);
    DirEntry entry;
    std::copy(bytes.begin(), bytes.begin() + 11, entry.name.begin());
    entry.attributes = bytes[11];
    entry.ntByte = bytes[12];
    entry.createTenths = bytes[13];
    entry.createTime = Load16(bytes, 14);
    entry.createDate = Load16(bytes, 16);
    entry.accessDate = Load16(bytes, 18);
    entry.firstCluster = uint32_t(Load16(bytes, 20)) << 16 | Load16(bytes, 26);
    entry.writeTime = Load16(bytes, 22);
    entry.writeDate = Load16(bytes, 24);
    entry.size = Load32(bytes, 28);
    return entry;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    size_t i = 0;
    // Captures i by reference, so the message names the lead byte of the bad sequence, even when a
    // later byte of it is at fault.
    auto fail = [&] {
        throw std::invalid_argument("Utf8ToUtf16: malformed UTF-8 at byte " + std::to_string(i));
    };
    while (i < text.size()) {
        uint8_t lead = static_cast<uint8_t>(text[i]);
        // The lead byte's high bits give the sequence length. A stray continuation byte (0x80 to
        // 0xBF) or a lead of 0xF8 and above gets 0 and is rejected.
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0 || i + length > text.size()) fail();
        // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) fail();
            code = code << 6 | (next & 0x3F);
        }
        // Smallest code point allowed for each length, indexed by length. It rejects overlong
        // forms: C0 80 decodes to 0, below the 0x80 that two bytes require.
        static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) fail();
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper ten bits give 0xD83D and its lower ten 0xDE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

// For a 14-unit name this returns two slots: first order 0x42 with unit 13, the 0x0000 terminator
// and eleven 0xFFFF, then order 0x01 with units 0 to 12. The caller has to place the short entry
// right after them, and shortName must be that entry's name, since each slot carries its checksum.
std::vector<EntryBytes> LongNameSlots(std::u16string_view name, const ShortNameBytes& shortName) {
    if (name.empty()) throw std::invalid_argument("LongNameSlots: empty name");
    size_t slots = (name.size() + kUnitsPerSlot - 1) / kUnitsPerSlot;
    if (slots > kMaxSlots) throw std::invalid_argument("LongNameSlots: name longer than 63 slots");
    uint8_t checksum = ShortNameChecksum(shortName);
    std::vector<EntryBytes> result;
    for (size_t s = slots; s-- > 0;) { // the last part of the name comes first on disk
        EntryBytes slot{};
        std::span<uint8_t> out(slot);
        uint8_t order = static_cast<uint8_t>(s + 1);
        if (s + 1 == slots) order |= 0x40;
        Store8(out, 0, order);
        Store8(out, 11, kAttrLongName);
        Store8(out, 13, checksum);
        for (size_t u = 0; u < kUnitsPerSlot; ++u) {
            size_t index = s * kUnitsPerSlot + u;
            // With exactly 13 units the index never reaches name.size(), so neither terminator nor
            // padding is written.
            uint16_t unit = index < name.size() ? name[index] : index == name.size() ? 0x0000 : 0xFFFF;
            Store16(out, kSlotUnitOffsets[u], unit);
        }
        result.push_back(slot);
    }
    return result;
}

std::vector<EntryBytes> LongNameSlots(std::string_view utf8Name, const ShortNameBytes& shortName) {
    // The temporary UTF-16 string lives until the end of this full expression, so the view stays
    // valid throughout the inner call.
    return LongNameSlots(std::u16string_view(Utf8ToUtf16(utf8Name)), shortName);
}

} // namespace testsupport
