// Directory entries as bytes: parse, long-name units and their UTF-8 form, display names.
#include "DirEntry.h"

#include "LittleEndian.h"

#include <cstring>

namespace fat {

// Decodes 32-byte directory records and turns their name bytes into text fit for display or for a
// path. For long names, LongNameUnits collects a slot's units, SlotNameUnits cuts them at the
// name's end, and NarrowLongName encodes what the caller has gathered from several slots. For
// short names, ParseDirEntry fills a DirEntry, and ShortDisplayName builds on LowerCaseAppliedName
// to name it. The functions share no state. Both byte parsers read at fixed offsets up to byte 31
// without a length check, so the caller must supply 32 readable bytes.
DirEntry ParseDirEntry(const uint8_t* b) {
    DirEntry e;
    std::memcpy(e.name, b, 11);
    e.name[11] = '\0';
    e.attribute = b[11];
    e.ntByte = b[12];
    e.createTenths = b[13];
    e.createTime = Le16(b + 14);
    e.createDate = Le16(b + 16);
    e.accessDate = Le16(b + 18);
    e.clusterHigh = Le16(b + 20);
    e.writeTime = Le16(b + 22);
    e.writeDate = Le16(b + 24);
    e.clusterLow = Le16(b + 26);
    e.size = Le32(b + 28);
    return e;
}

std::array<uint16_t, kUnitsPerSlot> LongNameUnits(const uint8_t* slot) {
    std::array<uint16_t, kUnitsPerSlot> units{};
    size_t n = 0;
    for (size_t off = 1; off < 11; off += 2)
        units[n++] = Le16(slot + off);
    // The three runs give 5 + 6 + 2 = 13 units and fill the array exactly. ParseLongFileEntry cuts
    // padding at the same group ends (5, 11, 13), so order and run lengths must stay in step with
    // it.
    for (size_t off = 14; off < 26; off += 2)
        units[n++] = Le16(slot + off);
    for (size_t off = 28; off < 32; off += 2)
        units[n++] = Le16(slot + off);
    return units;
}

std::u16string SlotNameUnits(const std::array<uint16_t, kUnitsPerSlot>& units, bool& ended) {
    ended = false;
    std::u16string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint16_t u = units[i];
        if (u != 0) {
            out.push_back(char16_t(u));
            continue;
        }
        bool moreName = false;
        // Looks ahead to tell an end from a stray zero: 'A', 0, 'B', 0, 0xFFFF... gives "A_B", as
        // the first zero has 'B' after it and the second has only padding. A slot without any zero
        // leaves `ended` false.
        for (size_t j = i + 1; j < units.size() && !moreName; ++j)
            moreName = units[j] != 0x0000 && units[j] != 0xFFFF;
        if (!moreName) {
            ended = true;
            break;
        }
        out.push_back(u'_');
    }
    return out;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Appends the UTF-8 of `code` when it fits within `limit` bytes; false when it does not.
bool AppendUtf8(std::string& out, char32_t code, size_t limit) {
    // Four bytes suffice: the largest code a surrogate pair can give is 0x10FFFF.
    char bytes[4];
    size_t n;
    if (code < 0x80) {
        bytes[0] = char(code);
        n = 1;
    } else if (code < 0x800) {
        bytes[0] = char(0xC0 | (code >> 6));
        bytes[1] = char(0x80 | (code & 0x3F));
        n = 2;
    } else if (code < 0x10000) {
        bytes[0] = char(0xE0 | (code >> 12));
        bytes[1] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = char(0x80 | (code & 0x3F));
        n = 3;
    } else {
        bytes[0] = char(0xF0 | (code >> 18));
        bytes[1] = char(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = char(0x80 | (code & 0x3F));
        n = 4;
    }
    // Tested before appending, so a sequence goes in whole or not at all: with 1022 bytes held and
    // a limit of 1024, a 3-byte character is refused.
    if (out.size() + n > limit) return false;
    out.append(bytes, n);
    return true;
}

} // namespace

std::string NarrowLongName(std::u16string_view units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        char32_t code = u;
        if (u == 0 || u == u'/') {
            code = U'_'; // a zero unit here is not the end (SlotNameUnits keeps those out)
        } else if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            // Each half carries 10 bits: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of `i` keeps the low half from being read again as a lone
            // surrogate.
            code = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            code = kReplacement;
        }
        // Stops at the first character that does not fit; going on could add a shorter later one
        // and leave a gap in the name.
        if (!AppendUtf8(out, code, kMaxNarrowLongName)) break;
    }
    return out;
}

std::string RawShortName(const DirEntry& entry) {
    return std::string(entry.name, strnlen(entry.name, 11));
}

namespace {

std::string TrimRightBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

CStringA RecordShortName(const char (&shortName)[12], uint8_t attribute) {
    DirEntry entry;
    std::memcpy(entry.name, shortName, 11);
    entry.attribute = attribute;
    std::string name = ShortDisplayName(entry).GetString();
    // The cast matters where char is signed: there the byte 0xE5 would compare as -27 and never
    // match.
    if (!name.empty() && static_cast<uint8_t>(name[0]) == kDeletedEntry) name[0] = '~';
    return CStringA(name.c_str());
}

std::string PathComponent(std::string_view name, bool shortName) {
    std::string component = TrimRightBlanks(std::string(name));
    // Tested after trimming, so ". " is caught too, and component[0] below always exists.
    if (component.empty() || component == ".") return "_";
    if (component == "..") return "__";
    if (shortName && static_cast<uint8_t>(component[0]) == kDeletedEntry) component[0] = '~';
    for (char& c : component)
        if (c == '/' || c == '\0') c = '_';
    return component;
}

std::array<char, 11> LowerCaseAppliedName(const DirEntry& entry) {
    std::array<char, 11> name;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = entry.name[i];
        // With ntByte 0x08, "README  TXT" becomes "readme  TXT"; with both bits set, "readme
        // txt".
        const uint8_t bit = i < 8 ? kNtLowerCaseBase : kNtLowerCaseExtension;
        name[i] = (entry.ntByte & bit) != 0 && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return name;
}

CStringA ShortDisplayName(const DirEntry& entry) {
    const std::array<char, 11> lowered = LowerCaseAppliedName(entry);
    // The array has no terminating zero, so its size must bound the search.
    const std::string raw(lowered.data(), strnlen(lowered.data(), lowered.size()));
    std::string name;
    if (entry.IsFolder()) {
        // A folder's "." and ".." stay as they are here; PathComponent is what replaces them.
        name = TrimRightBlanks(raw);
    } else {
        // "README  TXT" becomes "README." and then "README.TXT". The size check below keeps
        // substr(8, 3) from throwing on a name that a zero byte cut short.
        name = TrimRightBlanks(raw.substr(0, 8)) + ".";
        if (raw.size() > 8) name += raw.substr(8, 3);
        name = TrimRightBlanks(name);
        // A blank or "." base without extension would name the folder itself or its parent (as long names).
        if (name == ".") name = "_";
        if (name == "..") name = "__";
    }
    for (char& c : name)
        if (c == '/') c = '_';
    return CStringA(name.c_str());
}

CStringA LongNameText(const CStringA& gathered) {
    const char* text = gathered.GetString();
    // Nothing is trimmed first, so only the exact texts "." and ".." are replaced.
    if (std::strcmp(text, ".") == 0) return CStringA("_");
    if (std::strcmp(text, "..") == 0) return CStringA("__");
    return CStringA(text);
}

CStringA TrimBlanks(const CStringA& text) {
    return CStringA(TrimRightBlanks(text.GetString()).c_str());
}

std::wstring Widen(const char* text) {
    std::wstring wide;
    // Going through unsigned char prevents sign extension of bytes from 0x80 up. UTF-8 is not
    // decoded: the bytes C3 A9 become two wide characters.
    for (const char* p = text; *p; ++p)
        wide.push_back(wchar_t(static_cast<unsigned char>(*p)));
    return wide;
}

} // namespace fat
