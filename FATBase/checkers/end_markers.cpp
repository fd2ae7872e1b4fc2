// The checkers that end a file at a fixed marker: one parameter row per type for the windowed search, and
// for gzip a decode of its members first, with the marker rule for what does not decode.
#include "Checkers.h"
#include "gzip_members.h"

#include "carving/CheckerFrame.h"
#include "carving/EndMarkerSearch.h"

#include <string_view>

namespace carving {

namespace {

using namespace std::string_view_literals;

// One file type's way to its length. A row that names no sizer keeps the null default and goes
// straight to the marker search; one that names a sizer uses its marker only when the sizer gives
// 0.
struct MarkerChecker {
    uint32_t checkFileCode;
    EndMarkerRow row;
    // Tried first when set: the length by the file's own structure, reading at most `limit` bytes from S;
    // 0 leaves the length to the marker search.
    uint32_t (*sizer)(CarvingState&, _ULARGE_INTEGER, uint64_t limit) = nullptr;
};

// clang-format off
constexpr MarkerChecker kArj   {121, Marker("\x60\xEA\x00\x00"sv, 4, 20480)};
constexpr MarkerChecker kMp1   {122, Marker("\x23\x0D\x0A\x1A"sv, 4, 20480)};
// The sv suffix keeps the literal's full length: read as a plain C string, a marker that begins
// with a zero byte would be empty.
constexpr MarkerChecker kM1v   {123, Marker("\x00\x00\x01\xB7"sv, 4, 2200000)};
constexpr MarkerChecker kFbx   {124, Marker("\xF8\x5A\x8C\x6A\xDE\xF5\xD9\x7E\xEC\xE9\x0C\xE3\x75\x8F\x29\x0B"sv, 16, 20971520).Nth(2)};
constexpr MarkerChecker kEml   {125, Marker("Issue"sv, 61, 40000).Nth(2)};
constexpr MarkerChecker kHlp   {127, Marker("\x10\x00"sv, 2, 20000)};
constexpr MarkerChecker kLwp   {128, Marker("CM\xA5Hdr"sv, 23, 8500000)};
constexpr MarkerChecker kM4b   {134, Marker("free\x00"sv, 7, 36000000).Nth(2)};
constexpr MarkerChecker kLso   {135, Marker("\x00\x1D\x00\x00\x1A"sv, 17, 150000)};
// Both spellings are six bytes long, so one addend serves either: 7 takes in the tag and one byte
// after it.
constexpr MarkerChecker kAsx   {136, Marker("</ASX>"sv, 7, 150000).Or("</asx>"sv)};
constexpr MarkerChecker kBkf   {137, Marker("SFMB"sv, 1024, 4000000).Nth(3)};
// 22 is the size of a ZIP end-of-central-directory record without a comment; the marker is its
// signature and two zero disk numbers.
constexpr MarkerChecker kJar   {138, Marker("\x50\x4B\x05\x06\x00\x00\x00\x00"sv, 22, 20971520)};
// Because pairs may overlap, a run of seven zero bytes holds six of them and is enough by itself
// for the sixth hit.
constexpr MarkerChecker kGz    {139, Marker("\x00\x00"sv, 0, 4000000).Nth(6), GzipMembersLength}; // overlapping pairs count
// Offsets count from S + 1; the addend, B + 4, is set per call.
constexpr MarkerChecker kGzip  {141, Marker("\x00\x00"sv, 0, 4000000).FromNextSector(), GzipMembersLength};
constexpr MarkerChecker kRm    {142, Marker("\x00\x00\x14\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00"sv, 15, 20971520)};
// Each MIDI track closes with this end-of-track event, so a hit with another track header right
// behind it is not the end of the file.
constexpr MarkerChecker kMidi  {143, Marker("\x00\xFF\x2F\x00"sv, 4, 2200000).NotFollowedBy("MTrk"sv)};
// The addend 11 is the whole marker: line break, tag, line break. A hit followed by From is passed
// over, since in a mailbox that begins the next message.
constexpr MarkerChecker kMbx   {144, Marker("\x0D\x0A</html>\x0D\x0A"sv, 11, 2200000).NotFollowedBy("From"sv)};
constexpr MarkerChecker kVsd   {146, Marker("\x60\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"sv, 0, 20971520).EndOfSector()};
constexpr MarkerChecker kRa    {149, Marker("ra4\x00\x00\x00\x08"sv, 15, 20971520)};
constexpr MarkerChecker kAi    {150, Marker("%%EOF\x0D"sv, 6, 20971520)};
constexpr MarkerChecker k3gpp  {151, Marker("END-VENDOR"sv, 16, 20971520)};
// Same marker as the row above, one byte longer: END-VENDOR is 10 bytes, so 17 takes in 7 more
// where 16 takes in 6.
constexpr MarkerChecker k3gpp2 {152, Marker("END-VENDOR"sv, 17, 20971520)};
// The marker is nine bytes but the addend is 8: the closing zero byte has to match, yet is not
// counted in the length.
constexpr MarkerChecker kPrm   {153, Marker("6i 6.5i\x0A\x00"sv, 8, 2200000)};
constexpr MarkerChecker kEmf   {155, Marker("\x10\x00\x00\x00\x14\x00\x00\x00"sv, 8, 220000)};
constexpr MarkerChecker kFh11  {156, Marker("FlateDecode"sv, 36, 220000)};
constexpr MarkerChecker kJp2   {157, Marker("\x80\xFF\xD9"sv, 3, 700000)};
constexpr MarkerChecker kFh9   {158, Marker("PRVWAGD2"sv, 12, 220000)};
constexpr MarkerChecker kFh8   {159, Marker("PRVWAGD2"sv, 12, 220000)};
// A bare row, not a MarkerChecker: it is searched after Run has sent the type's code, so the code
// is not sent twice.
constexpr EndMarkerRow  kFh8Second = Marker("\x41\x01\x1D\xFF\xFF\xFF\xFF"sv, 7, 220000); // when the first finds nothing
constexpr MarkerChecker kXar   {162, Marker("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00"sv, 18, 220000)};
// clang-format on

uint32_t Run(CarvingState& state, _ULARGE_INTEGER start, const MarkerChecker& checker) {
    SendCheckFile(state, checker.checkFileCode);
    if (checker.sizer) {
        // The sizer reads as far as the marker search would: its cap counts from its first sector.
        const uint64_t limit =
            uint64_t(checker.row.firstSectorOffset) * state.NmBytesPerSec + checker.row.cap;
        // With a first-sector offset of 1, 512-byte sectors and a cap of 4,000,000 the limit is
        // 4,000,512. A 0 here, as when the first gzip member does not decode whole, falls through
        // to the marker search from the same start.
        if (uint32_t length = checker.sizer(state, start, limit)) return length;
    }
    return SearchEndMarker(state, start, checker.row);
}

} // namespace

uint32_t Check_Arj(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kArj);
}
uint32_t Check_Mp1(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kMp1);
}
uint32_t Check_M1v(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kM1v);
}
uint32_t Check_Fbx(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kFbx);
}
uint32_t Check_Eml(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kEml);
}
uint32_t Check_Hlp(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kHlp);
}
uint32_t Check_Lwp(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kLwp);
}
uint32_t Check_M4b(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kM4b);
}
uint32_t Check_Lso(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kLso);
}
uint32_t Check_Asx(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kAsx);
}
uint32_t Check_Bkf(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kBkf);
}
uint32_t Check_Jar(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kJar);
}
uint32_t Check_Gz(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kGz);
}
uint32_t Check_Gzip(CarvingState& s, _ULARGE_INTEGER start) {
    // Offsets count from S + 1; the sector S itself and four bytes are added back, whatever B is.
    MarkerChecker checker = kGzip;
    // The sector size is known only at run time, so a copy of the constant row is changed. With
    // 512-byte sectors the addend is 516: a pair at offset 100, counted from S + 1, gives a length
    // of 616.
    checker.row.addend = uint32_t(s.NmBytesPerSec) + 4;
    return Run(s, start, checker);
}
uint32_t Check_Rm(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kRm);
}
uint32_t Check_Midi(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kMidi);
}
uint32_t Check_Mbx(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kMbx);
}
uint32_t Check_Vsd(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kVsd);
}
uint32_t Check_Ra(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kRa);
}
uint32_t Check_Ai(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kAi);
}
uint32_t Check_3gpp(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, k3gpp);
}
uint32_t Check_3gpp2(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, k3gpp2);
}
uint32_t Check_Prm(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kPrm);
}
uint32_t Check_EMF(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kEmf);
}
uint32_t Check_FH11(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kFh11);
}
uint32_t Check_JP2(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kJp2);
}
uint32_t Check_FH9(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kFh9);
}
// Both searches begin at the same start, and a hit of the first marker wins even if the second
// marker lies earlier.
uint32_t Check_FH8(CarvingState& s, _ULARGE_INTEGER start) {
    if (uint32_t length = Run(s, start, kFh8)) return length;
    return SearchEndMarker(s, start, kFh8Second);
}
uint32_t Check_XAR(CarvingState& s, _ULARGE_INTEGER start) {
    return Run(s, start, kXar);
}

} // namespace carving
