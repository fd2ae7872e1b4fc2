// PDF documents.
//
// Implementation notes:
// - The first end: for a linearized file ("/Linearized" in its first object) the "/L" length it declares,
//   when an "%%EOF" ends within the 1,024 bytes before it; otherwise the first "%%EOF" with the line end
//   behind it (CR, LF or CR LF). A linearized file's first "%%EOF" closes only its first-page section.
// - Incremental updates: while what follows the end (after a few blanks) begins another update section,
//   an object header "N G obj" or "xref", and a further "%%EOF" closes it, the end moves behind that one.
// - Everything stays within the 102,400 sectors after S; without any "%%EOF" the length is B x 102,401.
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace carving {

namespace {

constexpr uint64_t kSectorsAfter = 102400;
constexpr uint8_t kEof[] = {'%', '%', 'E', 'O', 'F'};
constexpr uint64_t kFirstObjectSpan = 1024; // the linearization dictionary lies in the first 1,024 bytes
constexpr uint64_t kEofBeforeLength = 1024; // an "%%EOF" ends this close before the declared length
constexpr int kMaxBlanks = 32;              // blanks tolerated between an end and the next update
constexpr int kMaxDigits = 10;

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool PdfHeader(const std::vector<uint8_t>& s) {
    return BytesAt(s, 0, "%PDF");
}

// The offset behind the "%%EOF" at `at` and its line end.
uint64_t PastEndOfLine(CandidateBytes& bytes, uint64_t at) {
    uint64_t p = at + sizeof kEof;
    if (bytes.Peek(p) == '\r') {
        ++p;
        if (bytes.Peek(p) == '\n') ++p;
    } else if (bytes.Peek(p) == '\n') {
        ++p;
    }
    return p;
}

// The "/L" value of a linearization dictionary in the first object, or nullopt.
std::optional<uint64_t> DeclaredLength(CandidateBytes& bytes, uint64_t end) {
    std::string head;
    for (uint64_t p = 0; p < std::min(kFirstObjectSpan, end); ++p)
        head.push_back(char(bytes.Peek(p)));
    size_t object = head.find("obj");
    if (object == std::string::npos) return std::nullopt;
    size_t objectEnd = std::min(head.find("endobj", object), head.size());
    std::string_view dict = std::string_view(head).substr(object, objectEnd - object);
    if (dict.find("/Linearized") == std::string_view::npos) return std::nullopt;
    for (size_t key = dict.find("/L"); key != std::string_view::npos; key = dict.find("/L", key + 2)) {
        size_t p = key + 2;
        while (p < dict.size() && IsBlank(uint8_t(dict[p])))
            ++p;
        if (p >= dict.size() || !IsDigit(uint8_t(dict[p]))) continue; // another key, such as /Linearized
        uint64_t value = 0;
        for (int digits = 0; p < dict.size() && IsDigit(uint8_t(dict[p])); ++p) {
            if (++digits > kMaxDigits) return std::nullopt;
            value = value * 10 + uint64_t(dict[p] - '0');
        }
        return value;
    }
    return std::nullopt;
}

// True when an update section begins at `p`: "xref", or an object header of two numbers and "obj".
bool BeginsUpdate(CandidateBytes& bytes, uint64_t p) {
    static constexpr uint8_t kXref[] = {'x', 'r', 'e', 'f'};
    static constexpr uint8_t kObj[] = {'o', 'b', 'j'};
    if (bytes.Equals(p, kXref)) return true;
    for (int number = 0; number < 2; ++number) {
        int digits = 0;
        while (digits <= kMaxDigits && IsDigit(bytes.Peek(p))) {
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > kMaxDigits) return false;
        int blanks = 0;
        while (blanks <= kMaxBlanks && IsBlank(bytes.Peek(p))) {
            ++p;
            ++blanks;
        }
        if (blanks == 0 || blanks > kMaxBlanks) return false;
    }
    return bytes.Equals(p, kObj);
}

// The first end: the declared length of a linearized file, else behind the first "%%EOF".
std::optional<uint64_t> FirstEnd(CandidateBytes& bytes, uint64_t end) {
    if (auto declared = DeclaredLength(bytes, end);
        declared && *declared >= sizeof kEof && *declared <= end) {
        uint64_t lastStart = *declared - sizeof kEof;
        uint64_t firstStart = lastStart > kEofBeforeLength ? lastStart - kEofBeforeLength : 0;
        if (bytes.Find(firstStart, lastStart + 1, kEof)) return *declared;
    }
    auto eof = bytes.Find(4, end, kEof);
    if (!eof) return std::nullopt;
    return PastEndOfLine(bytes, *eof);
}

} // namespace

uint32_t check_Pdfs(CarvingState& state, _ULARGE_INTEGER start) {
    SendCheckFile(state, 12);
    uint64_t bps = state.NmBytesPerSec;
    if (bps == 0) return 0;
    std::vector<uint8_t> first = SectorBuffer(state);
    ReadCandidateSector(state, start.QuadPart, first);
    if (!PdfHeader(first)) return 0;

    CandidateBytes bytes(state, start.QuadPart);
    uint64_t end = SearchEnd(state, start, kSectorsAfter);
    auto fileEnd = FirstEnd(bytes, end);
    uint64_t length = bps * (kSectorsAfter + 1);
    if (fileEnd) {
        length = *fileEnd;
        for (;;) { // each round moves the end forward, within `end`
            uint64_t p = length;
            for (int blanks = 0; blanks < kMaxBlanks && p < end && IsBlank(bytes.Peek(p)); ++blanks)
                ++p;
            if (p >= end || !BeginsUpdate(bytes, p)) break;
            auto eof = bytes.Find(p, end, kEof);
            if (!eof) break;
            length = PastEndOfLine(bytes, *eof);
        }
    }
    state.PresentSectorNo += std::min(bytes.FurthestSector(), kSectorsAfter);
    return AsLength(length);
}

} // namespace carving
