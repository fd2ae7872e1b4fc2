// XMP packets and HTML pages: text files that end at their closing tag.
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

namespace carving {

namespace {

constexpr uint8_t kXmpEnd[] = {'<', '/', 'x', ':', 'x', 'm', 'p'};
constexpr uint8_t kHtmlLower[] = {'<', '/', 'h', 't', 'm', 'l', '>'};
constexpr uint8_t kHtmlUpper[] = {'<', '/', 'H', 'T', 'M', 'L', '>'};

bool XmpHeader(const std::vector<uint8_t>& s) {
    return BytesAt(s, 0, "<x:xmpmeta");
}

bool HtmlHeader(const std::vector<uint8_t>& s) {
    return BytesAt(s, 0, "<!DOCTYPE ") || BytesAt(s, 0, "<html>") || BytesAt(s, 0, "<HTML>");
}

} // namespace

// "</x:xmp" + 13 covers "</x:xmpmeta>" and the line end after it, wherever the tag lies.
uint32_t Check_Xmp(CarvingState& state, _ULARGE_INTEGER start) {
    static const EndSearch kSearch{11, XmpHeader, 5, kXmpEnd, {}, 1000, 13};
    return RunEndSearch(state, start, kSearch);
}

// The closing tag in either letter case ends the page, in the start sector as after it.
uint32_t Check_Html(CarvingState& state, _ULARGE_INTEGER start) {
    static const EndSearch kSearch{11, HtmlHeader, 5, kHtmlLower, kHtmlUpper, 20480, 7};
    return RunEndSearch(state, start, kSearch);
}

} // namespace carving
