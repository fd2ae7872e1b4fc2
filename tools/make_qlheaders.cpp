// Writes the known-header data file QLHeaders.dat: the magic, the version digits and nine records in the
// loader's fixed layout. The reserved fields hold the record number and the three lengths, for readers of
// the file; the loader skips them.
//
// Usage: quenlo_make_qlheaders <output path>
#include "carving/KnownHeaders.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Record {
    std::string_view extension;
    std::string_view description;
    std::string_view header;
};

using namespace std::string_view_literals;

// Positions 6 and 7 give both TIFF byte orders; record 9 is loaded but never compared by the scan.
constexpr Record kRecords[carving::kKnownHeaderCount] = {
    {"BMP", "Windows bitmap file", "BM"},
    {"JPEG", "JPEG file", "\xFF\xD8\xFF"sv},
    {"GIF", "GIF image", "GIF"},
    {"AVI", "RIFF AVI", "RIFF"},
    {"EXE", "DOS program", "MZ"},
    {"TIFF", "TIFF (II)", "\x49\x49\x2A\x00"sv},
    {"TIFF", "TIFF (MM)", "\x4D\x4D\x00\x2A"sv},
    {"OLE", "OLE2 compound", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv},
    {"PSD", "PSD file", "8BPS"},
};

void Put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

bool Build(std::vector<uint8_t>& out) {
    PutText(out, std::string_view(carving::kKnownHeadersMagic, sizeof carving::kKnownHeadersMagic));
    PutText(out, "0001");
    for (int i = 0; i < carving::kKnownHeaderCount; ++i) {
        const Record& r = kRecords[i];
        const carving::KnownHeaderLengths& l = carving::kKnownHeaderLayout[i];
        if (r.extension.size() != size_t(l.extension) || r.description.size() != size_t(l.description) ||
            r.header.size() != size_t(l.header)) {
            std::fprintf(stderr, "record %d does not fit its fixed lengths\n", i + 1);
            return false;
        }
        Put16(out, unsigned(i + 1));
        Put16(out, 0);
        Put16(out, unsigned(l.extension));
        PutText(out, r.extension);
        Put16(out, unsigned(l.description));
        PutText(out, r.description);
        Put16(out, 0); // header offset
        Put16(out, unsigned(l.header));
        PutText(out, r.header);
        out.push_back(0); // flag
    }
    return out.size() == carving::KnownHeadersFileSize();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output path>\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!Build(bytes)) return 1;
    std::string tmp = std::string(argv[1]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
