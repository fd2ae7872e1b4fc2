// The DWG end finder: a drawing ends with a sentinel that depends on its version. Version 14 has two
// stages: the first sentinel gives a provisional length, a second one (followed by four zero bytes) the
// final one; the next drawing's "AC1014" header, or the cap, settles the provisional length.
#include "Checkers.h"

#include "carving/CheckerFrame.h"
#include "carving/WindowWalk.h"

#include <cstring>
#include <string_view>

namespace carving {

namespace {

using namespace std::string_view_literals;

constexpr uint64_t kCap = 2200000;
constexpr uint32_t kCheckFileCode = 163;

constexpr std::string_view kV9 = "\x72\x2E\xB6\x56\x8C\xE0\x15\x66\x21\xCD\x06\xB2\xF5\x1F\xE6"sv;
constexpr std::string_view kV12 = "\x2B\xC9\xD7\xD7\x62\xA8\x35\xC0\x62\xBB\xEF\xD4"sv;
constexpr std::string_view kV14Stage1 = "\xE0\xDA\x92\xF8\x2B\xC9\xD7\xD7\x62\xA8\x35\xC0\x62\xBB\xEF\xD4"sv;
constexpr std::string_view kV14Stage2 =
    "\x2B\x84\xDE\x31\xD7\x6C\x60\x40\xAC\xDB\xBF\xF6\xED\xC3\x55\xFE\x00\x00\x00\x00"sv;
constexpr std::string_view kV15 = "\x2B\x84\xDE\x31\xD7\x6C\x60\x40\xAC\xDB\xBF\xF6\xED\xC3\x55\xFE"sv;

struct DwgHooks {
    uint32_t version;
    std::string_view sentinel;
    uint32_t addend;
    bool stageTwo = false;
    uint64_t remembered = 0; // version 14: the length the first sentinel gave
    uint64_t length = 0;

    uint32_t Window() const { return uint32_t(sentinel.size()); }

    Visit Test(const uint8_t* w, uint64_t p) {
        if (w[0] != uint8_t(sentinel[0]) || std::memcmp(w, sentinel.data(), sentinel.size()) != 0)
            return Visit::kGoOn;
        if (version == 14 && !stageTwo) {
            remembered = p + 16;
            stageTwo = true;
            sentinel = kV14Stage2;
            return Visit::kGoOn;
        }
        length = p + addend;
        return Visit::kStop;
    }

    Visit NextSector(const uint8_t* sector) {
        if (version == 14 && std::memcmp(sector, "AC1014", 6) == 0) {
            length = remembered; // the next drawing begins here
            return Visit::kStop;
        }
        return Visit::kGoOn;
    }
};

} // namespace

uint32_t DwgVersionOf(const uint8_t* sector, uint32_t size) {
    if (!sector || size < 6 || std::memcmp(sector, "AC10", 4) != 0) return 0;
    std::string_view v(reinterpret_cast<const char*>(sector) + 4, 2);
    return v == "09" ? 9 : v == "12" ? 12 : v == "14" ? 14 : v == "15" ? 15 : 0;
}

uint32_t Check_DWG(CarvingState& state, _ULARGE_INTEGER start) {
    DwgHooks hooks{state.g_uiDWGVer, {}, 0};
    switch (state.g_uiDWGVer) {
    case 9:
        hooks.sentinel = kV9, hooks.addend = 15;
        break;
    case 12:
        hooks.sentinel = kV12, hooks.addend = 12;
        break;
    case 14:
        hooks.sentinel = kV14Stage1, hooks.addend = 20;
        break;
    case 15:
        hooks.sentinel = kV15, hooks.addend = 20; // the sentinel and the four bytes after it
        break;
    default:
        return 0; // no window for an unknown version: reject without searching
    }
    SendCheckFile(state, kCheckFileCode);
    if (WalkWindows(state, start.QuadPart, kCap, uint32_t(kV14Stage2.size()), hooks))
        return hooks.length > UINT32_MAX ? 0 : uint32_t(hooks.length);
    return hooks.version == 14 ? uint32_t(hooks.remembered) : 0;
}

} // namespace carving
