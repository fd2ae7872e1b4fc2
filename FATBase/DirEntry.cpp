// Directory entries as bytes: parse, long-name units, display names.
#include "DirEntry.h"

#include "LittleEndian.h"

#include <cstring>

namespace fat {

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
    for (size_t off = 14; off < 26; off += 2)
        units[n++] = Le16(slot + off);
    for (size_t off = 28; off < 32; off += 2)
        units[n++] = Le16(slot + off);
    return units;
}

char NarrowUnit(uint16_t unit) {
    const auto low = static_cast<uint8_t>(unit & 0xFF);
    if (unit != 0 && (low == 0x00 || low == '/')) return '_';
    return static_cast<char>(low);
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

CStringA ShortDisplayName(const DirEntry& entry) {
    const std::string raw = RawShortName(entry);
    std::string name;
    if (entry.IsFolder()) {
        name = TrimRightBlanks(raw);
    } else {
        name = TrimRightBlanks(raw.substr(0, 8)) + ".";
        if (raw.size() > 8) name += raw.substr(8, 3);
        name = TrimRightBlanks(name);
    }
    for (char& c : name)
        if (c == '/') c = '_';
    return CStringA(name.c_str());
}

CStringA LongNameText(const CStringA& gathered) {
    const char* text = gathered.GetString();
    if (std::strcmp(text, ".") == 0) return CStringA("_");
    if (std::strcmp(text, "..") == 0) return CStringA("__");
    return CStringA(text);
}

CStringA TrimBlanks(const CStringA& text) {
    return CStringA(TrimRightBlanks(text.GetString()).c_str());
}

std::wstring Widen(const char* text) {
    std::wstring wide;
    for (const char* p = text; *p; ++p)
        wide.push_back(wchar_t(static_cast<unsigned char>(*p)));
    return wide;
}

} // namespace fat
