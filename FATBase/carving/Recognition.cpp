// The built-in signature rows, their two orders and the per-offset dispatch index, and the record rules.
//
// Implementation notes:
// - Each row names the anchor bytes (offset, value) any matching sector must carry; the index ORs one
//   64-bit mask per anchor offset, so a sector tests only rows whose anchor it holds, in order. Every
//   test still checks all of its own bytes, bounded by the sector size, so a short sector never matches a
//   row whose bytes lie past its end.
// - The Visio test is the one row that reads: sectors S+2 and S+3 through the given sector buffer.
#include "Recognition.h"

#include "ByteLoad.h"
#include "CheckerFrame.h"
#include "checkers/Checkers.h"

#include <array>
#include <cstring>
#include <string_view>

namespace carving {

namespace {

using namespace std::string_view_literals;

// The one read code that VisioRead answers with a retry; any other non-zero code goes straight
// back to VisioTest, which records it as visioError.
constexpr int kReadTooLarge = 23;

// The offset is compared first so that the subtraction cannot wrap. With size 512 and offset 510,
// two bytes are left, so a four-byte pattern fails before memcmp reads anything. A pattern holding
// a zero byte needs the sv suffix: a plain literal converts through its length up to the first
// NUL, so "\x00MRM" would become empty and match at once.
bool At(const uint8_t* s, uint32_t size, uint32_t offset, std::string_view bytes) {
    return offset <= size && size - offset >= bytes.size() &&
           std::memcmp(s + offset, bytes.data(), bytes.size()) == 0;
}

using Test = bool (*)(const uint8_t* s, uint32_t size);

// The information header's size, the 32-bit field at 14, is one a bitmap writes: 40 (the classic header),
// 108 (version 4) or 124 (version 5).
bool HasBmpInfoHeader(const uint8_t* s, uint32_t size) {
    // The field takes bytes 14 to 17, so 18 is the smallest size at which the load stays inside
    // the sector.
    if (size < 18) return false;
    const uint32_t header = LE32(s + 14);
    return header == 40 || header == 108 || header == 124;
}

// A row's anchors are alternatives: one matching byte is enough to make the row a candidate. A
// test that accepts several beginnings therefore needs an anchor for each of them, as WMF has 0x01
// and 0xD7. A beginning without an anchor would never reach its test.
struct Anchor {
    uint8_t offset;
    uint8_t value;
};

// The anchor offsets the index keeps one table for.
constexpr std::array<uint8_t, 5> kAnchorOffsets = {0, 4, 6, 8, 16};

// The anchors array has a fixed length of five, which MOV fills completely. Shorter lists leave
// zeroed entries behind, and anchorCount keeps these out of the index, where they would otherwise
// file the row under value 0 at offset 0.
struct RowDef {
    const char* typeText;
    Test test;
    std::array<Anchor, 5> anchors;
    uint8_t anchorCount;
};

// Row identities; the two orders below list them.
// clang-format off
enum Row : uint8_t {
    // The values are subscripts into kRows, so the enumerators and the table's initialisers must
    // stay in the same sequence. Priority does not come from here but from the two order arrays.
    // kRowCount must stay last because it sizes the table.
    kAI, kMIDI, kVisio, kJAR, kX3F, kPNG, kXLS, kZIP, kMRW, kRAF, kHTML, kWMF, kCAB, kDBX, kRAR, kTIFF_RO,
    kCRW, kPDF, kMID, kTIFF_RS, kMOV, kXMP, kJ6I, kMP3, kM1V, kDWG, kMDX, kRA, k3GPP, k3GPP2, kDXF, kEMF,
    kXAR, kSWF, kEPX, kFH8, kFH9, kFH11, kJP2, kDBC, kPRM, kRM, kMBX, kURL, kGZ, kGZIP, kBKF, kARJ, kFBX,
    kMP1, kASX, kM4B, kAIF, kDVF, kLSO, kAIFF, kWRI, kEML, kNSF, kHLP, kLWP, kRPT, kCDR, kNSFDisk, kRowCount
};
// clang-format on

constexpr std::string_view kCompoundDocument = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv;

// The lambda captures nothing, so it converts to the plain function pointer Test, and a row's body
// can use just s and n. The anchor list is expanded twice, once to fill the array and once to
// count it. A comma in the body must sit inside parentheses, or the preprocessor would take what
// follows as an anchor.
#define ROW(text, body, ...)                                                                                 \
    RowDef {                                                                                                 \
        text, [](const uint8_t* s, uint32_t n) -> bool { return body; }, {{__VA_ARGS__}},                    \
            uint8_t(std::initializer_list<Anchor>{__VA_ARGS__}.size())                                       \
    }

// clang-format off
const RowDef kRows[kRowCount] = {
    /* kAI      */ ROW("AI", At(s, n, 0, "%PDF") && At(s, n, 35, "Catalog"), {0, '%'}),
    /* kMIDI    */ ROW("MIDI", At(s, n, 0, "MThd") && At(s, n, 26, "Creator:"), {0, 'M'}),
    /* kVisio   */ ROW("VSD", At(s, n, 0, kCompoundDocument), {0, 0xD0}),
    /* kJAR     */ ROW("JAR", At(s, n, 0, "PK\x03\x04"sv) && At(s, n, 30, "META"), {0, 'P'}),
    /* kX3F     */ ROW("X3F", At(s, n, 0, "FOVb"), {0, 'F'}),
    /* kPNG     */ ROW("PNG", At(s, n, 0, "\x89PNG\r\n\x1A\n"sv), {0, 0x89}),
    /* kXLS     */ ROW("XLS", At(s, n, 0, kCompoundDocument), {0, 0xD0}),
    /* kZIP     */ ROW("ZIP", At(s, n, 0, "PK\x03\x04"sv) && n > 4 && (s[4] == 0x14 || s[4] == 0x0A), {0, 'P'}),
    /* kMRW     */ ROW("MRW", At(s, n, 0, "\x00MRM"sv), {0, 0x00}),
    /* kRAF     */ ROW("RAF", At(s, n, 0, "FUJIFILM"), {0, 'F'}),
    /* kHTML    */ ROW("HTML", At(s, n, 0, "<") && (At(s, n, 1, "!DOCTYPE ") || At(s, n, 1, "html>") ||
                                                    At(s, n, 1, "HTML>")), {0, '<'}),
    /* kWMF     */ ROW("WMF", At(s, n, 0, "\x01\x00\x09\x00"sv) || At(s, n, 0, "\xD7\xCD\xC6\x9A\x00\x00"sv),
                       {0, 0x01}, {0, 0xD7}),
    /* kCAB     */ ROW("CAB", At(s, n, 0, "MSCF"), {0, 'M'}),
    /* kDBX     */ ROW("DBX", At(s, n, 0, "\xCF\xAD\x12\xFE"sv), {0, 0xCF}),
    /* kRAR     */ ROW("RAR", At(s, n, 0, "Rar!\x1A"sv), {0, 'R'}),
    /* kTIFF_RO */ ROW("TIFF", At(s, n, 0, "IIRO") || At(s, n, 0, "MMOR"), {0, 'I'}, {0, 'M'}),
    /* kCRW     */ ROW("CRW", At(s, n, 6, "HEAPCCDR"), {6, 'H'}),
    /* kPDF     */ ROW("PDF", At(s, n, 0, "%PDF"), {0, '%'}),
    /* kMID     */ ROW("MID", At(s, n, 0, "MThd"), {0, 'M'}),
    /* kTIFF_RS */ ROW("TIFF", At(s, n, 0, "IIRS"), {0, 'I'}),
    /* kMOV     */ ROW("MOV", At(s, n, 4, "moov") || At(s, n, 4, "mdat") || At(s, n, 4, "free") ||
                              At(s, n, 4, "pnot") || At(s, n, 4, "skip") || At(s, n, 4, "Pkip") ||
                              At(s, n, 4, "ftyp"),
                       {4, 'm'}, {4, 'f'}, {4, 'p'}, {4, 's'}, {4, 'P'}),
    /* kXMP     */ ROW("XMP", At(s, n, 0, "<x:xmpmeta"), {0, '<'}),
    /* kJ6I     */ ROW("J6I", At(s, n, 0, "\x80>DSCIM"sv), {0, 0x80}),
    /* kMP3     */ ROW("MP3", At(s, n, 0, "ID3") ||
                              (At(s, n, 0, "\xFF\xFB\x90"sv) && n > 4 &&
                               (s[3] == 0x40 || s[3] == 0x6C || s[3] == 0x74 || s[3] == 0x4C || s[3] == 0x54) &&
                               s[4] == 0x00) ||
                              At(s, n, 0, "\xFF\xFB\xA0\x64\x00"sv),
                       {0, 'I'}, {0, 0xFF}),
    /* kM1V     */ ROW("M1V", At(s, n, 0, "\x00\x00\x01\xB3"sv), {0, 0x00}),
    /* kDWG     */ ROW("DWG", DwgVersionOf(s, n) != 0, {0, 'A'}),
    /* kMDX     */ ROW("MDX", At(s, n, 0, "\x02"sv) && At(s, n, 20, "\x02\x00\x00\x04\x01\x30\x20\x00"sv), {0, 0x02}),
    /* kRA      */ ROW("RA", At(s, n, 0, "\x2E\x72\x61\xFD\x00\x04\x00\x00\x2E\x72\x61\x34"sv), {0, '.'}),
    /* k3GPP    */ ROW("3GPP", At(s, n, 0, "#\n#\t3GPP "), {0, '#'}),
    /* k3GPP2   */ ROW("3GPP2", At(s, n, 0, "#\n#\t3GPP2 "), {0, '#'}),
    /* kDXF     */ ROW("DXF", At(s, n, 0, "  0\r\nSECTION\r\n  2\r\nHEADER"), {0, ' '}),
    /* kEMF     */ ROW("EMF", At(s, n, 0, "\x01\x00\x00\x00"sv) && At(s, n, 41, "EMF"), {0, 0x01}),
    /* kXAR     */ ROW("XAR", At(s, n, 0, "XARA\xA3\xA3\r"sv), {0, 'X'}),
    /* kSWF     */ ROW("SWF", At(s, n, 0, "FWS"), {0, 'F'}),
    /* kEPX     */ ROW("EPX", At(s, n, 0, "<?xml "), {0, '<'}),
    /* kFH8     */ ROW("FH8", At(s, n, 0, "AGD3"), {0, 'A'}),
    /* kFH9     */ ROW("FH9", At(s, n, 0, "AGD4"), {0, 'A'}),
    /* kFH11    */ ROW("FH11", At(s, n, 0, "\x1C\x01\x00\x00\x02\x00\x04\x1C"sv), {0, 0x1C}),
    /* kJP2     */ ROW("JP2", At(s, n, 0, "\x00\x00\x00\x0CjP  \r\n\x87\n\x00\x00\x00\x14" "ftypjp2"sv),
                       {0, 0x00}),
    /* kDBC     */ ROW("DBC", At(s, n, 0, "0") && At(s, n, 12, "\x00\x00\x00\x00"sv), {0, '0'}),
    /* kPRM     */ ROW("PRM", At(s, n, 0, ".\\\""), {0, '.'}),
    /* kRM      */ ROW("RM", At(s, n, 0, ".RMF"), {0, '.'}),
    /* kMBX     */ ROW("MBX", At(s, n, 0, "From ???@???"), {0, 'F'}),
    /* kURL     */ ROW("URL", At(s, n, 0, "[InternetShortcut]"), {0, '['}),
    /* kGZ      */ ROW("GZ", At(s, n, 0, "\x1F\x8B\x08\x00"sv), {0, 0x1F}),
    /* kGZIP    */ ROW("GZIP", At(s, n, 0, "\x1F\x8B\x08\x08"sv), {0, 0x1F}),
    /* kBKF     */ ROW("BKF", At(s, n, 0, "TAPE"), {0, 'T'}),
    /* kARJ     */ ROW("ARJ", At(s, n, 0, "\x60\xEA\x27\x00"sv), {0, 0x60}),
    /* kFBX     */ ROW("FBX", At(s, n, 0, "Kaydara FBX Binary"), {0, 'K'}),
    /* kMP1     */ ROW("MP1", At(s, n, 0, "####") && At(s, n, 81, "proc"), {0, '#'}),
    /* kASX     */ ROW("ASX", At(s, n, 0, "<ASX") || At(s, n, 0, "<asx"), {0, '<'}),
    /* kM4B     */ ROW("M4B", At(s, n, 3, " ") && At(s, n, 8, "M4B"), {8, 'M'}),
    /* kAIF     */ ROW("AIF", At(s, n, 0, "FORM") && At(s, n, 26, "\x00\x08"sv), {0, 'F'}),
    /* kDVF     */ ROW("DVF", At(s, n, 0, "MS_VOICE"), {0, 'M'}),
    /* kLSO     */ ROW("LSO", At(s, n, 0, "\x01\x00,\x01LSOB"sv), {0, 0x01}),
    /* kAIFF    */ ROW("AIFF", At(s, n, 0, "FORM") && At(s, n, 26, "\x00\x10"sv), {0, 'F'}),
    /* kWRI     */ ROW("WRI", At(s, n, 0, "\x31\xBE\x00\x00"sv), {0, 0x31}),
    /* kEML     */ ROW("EML", At(s, n, 0, "Received"), {0, 'R'}),
    /* kNSF     */ ROW("NSF", At(s, n, 0, "\x1A\x00\x00"sv) && At(s, n, 16, "\x25"sv) && At(s, n, 43, "\xFF"sv),
                       {0, 0x1A}),
    /* kHLP     */ ROW("HLP", At(s, n, 0, "\x04\x12main"sv), {0, 0x04}),
    /* kLWP     */ ROW("LWP", At(s, n, 16, "LWP7"), {16, 'L'}),
    /* kRPT     */ ROW("RPT", At(s, n, 0, "TZIP"), {0, 'T'}),
    /* kCDR     */ ROW("CDR", At(s, n, 0, "RIFF") && At(s, n, 8, "CDR") && At(s, n, 12, "vrsn"), {0, 'R'}),
    /* kNSFDisk */ ROW("NSF", At(s, n, 0, "\x1A\x00\x00\x03"sv), {0, 0x1A}),
};
// clang-format on
#undef ROW

// clang-format off
constexpr Row kVolumeOrder[] = {
    kAI, kMIDI, kVisio, kJAR, kX3F, kPNG, kXLS, kZIP, kMRW, kRAF, kHTML, kWMF, kCAB, kDBX, kRAR, kTIFF_RO,
    kCRW, kPDF, kMID, kTIFF_RS, kMOV, kXMP, kJ6I, kMP3, kM1V, kDWG, kMDX, kRA, k3GPP, k3GPP2, kDXF, kEMF, kXAR,
    kSWF, kEPX, kFH8, kFH9, kFH11, kJP2, kDBC, kPRM, kRM, kMBX, kURL, kGZ, kGZIP, kBKF, kARJ, kFBX, kMP1, kASX,
    kM4B, kAIF, kDVF, kLSO, kAIFF, kWRI, kEML, kNSF, kHLP, kLWP, kRPT,
};
// Position is priority, so a narrow row must stand before a wider one with the same beginning: kAI
// before kPDF, kJAR before kZIP, kMIDI before kMID and kVisio before kXLS. Swapped, the narrow row
// could never win. This list has kNSFDisk in place of kNSF and adds kCDR, which makes 63 rows
// against 62.
constexpr Row kWholeDiskOrder[] = {
    kAI, kVisio, kJAR, kX3F, kPNG, kXLS, kZIP, kMRW, kRAF, kHTML, kWMF, kCAB, kDBX, kRAR, kTIFF_RO, kCRW,
    kMIDI, kMID, kMOV, kTIFF_RS, kXMP, kPDF, kMP3, kJ6I, kM1V, kDWG, kMDX, kRA, k3GPP, k3GPP2, kDXF, kEMF, kCDR,
    kSWF, kXAR, kEPX, kFH11, kFH9, kFH8, kJP2, kPRM, kDBC, kMBX, kRM, kURL, kGZ, kGZIP, kBKF, kASX, kM4B, kWRI,
    kARJ, kFBX, kLSO, kMP1, kEML, kNSFDisk, kHLP, kLWP, kRPT, kAIF, kDVF, kAIFF,
};
// clang-format on
static_assert(std::size(kVolumeOrder) == 62 && std::size(kWholeDiskOrder) == 63);

// For one order: per anchor offset and byte value, the rows (by position in the order) anchored there.
struct DispatchIndex {
    // Turns a bit position back into a row. It points at the array given to the constructor, which
    // must outlive the index; both order arrays have static storage.
    const Row* order;
    size_t size;
    // The bits stand for positions in the order, not for Row values, so the same row can have
    // different bits in the two indexes. For '%' at offset 0 the volume index holds bits 0 (kAI)
    // and 17 (kPDF), while the whole-disk index holds bits 0 and 21.
    uint64_t masks[kAnchorOffsets.size()][256] = {};

    template <size_t N> explicit DispatchIndex(const Row (&rows)[N]) : order(rows), size(N) {
        static_assert(N <= 64, "one mask bit per row");
        for (size_t position = 0; position < N; ++position) {
            const RowDef& def = kRows[rows[position]];
            for (uint8_t a = 0; a < def.anchorCount; ++a) {
                size_t slot = 0;
                // Finds the table for the anchor's offset; offset 8, for example, gives slot 3.
                // The search has no end test, so a new row may only use offsets listed in
                // kAnchorOffsets, and a new offset has to be added there first.
                while (kAnchorOffsets[slot] != def.anchors[a].offset)
                    ++slot;
                // The one is widened to 64 bits before the shift because positions run up to 62,
                // beyond what a shift of an int can hold.
                masks[slot][def.anchors[a].value] |= uint64_t(1) << position;
            }
        }
    }

    // The union over the slots keeps the priority order, since a row has the same bit in each
    // table. Offsets past the end are skipped: a sector of 5 bytes is looked up at offsets 0 and 4
    // alone. A set bit is just a hint, and the row's own test still has to confirm it.
    uint64_t Candidates(const uint8_t* s, uint32_t size) const {
        uint64_t mask = 0;
        for (size_t slot = 0; slot < kAnchorOffsets.size(); ++slot)
            if (kAnchorOffsets[slot] < size) mask |= masks[slot][s[kAnchorOffsets[slot]]];
        return mask;
    }
};

// Both indexes are built on the first call and then live until the program ends, so the returned
// reference stays valid. The language makes this initialisation happen once even with several
// threads. Any order other than kVolume gets the whole-disk index.
const DispatchIndex& IndexFor(RecognitionOrder order) {
    static const DispatchIndex volume(kVolumeOrder);
    static const DispatchIndex disk(kWholeDiskOrder);
    return order == RecognitionOrder::kVolume ? volume : disk;
}

// "VisioDocumen" in UTF-16LE from byte 128: only the even bytes are compared.
bool VisioText(const std::vector<uint8_t>& s) {
    static constexpr char kText[] = "VisioDocumen";
    // sizeof counts the closing NUL, so 12 letters remain and the sector must hold 128 + 2 x 12 =
    // 152 bytes. The odd bytes in between are ignored, whatever their value.
    if (s.size() < 128 + 2 * (sizeof kText - 1)) return false;
    for (size_t i = 0; i + 1 < sizeof kText; ++i)
        if (s[128 + 2 * i] != uint8_t(kText[i])) return false;
    return true;
}

// Reads `sector` through the Visio test's source; a 23 shrinks the source to one sector and reads again.
int VisioRead(CSector& source, uint64_t sector, std::vector<uint8_t>& out, Recognition& result) {
    // The read length is the size of the caller's vector, which VisioTest sets to one sector.
    int rc = ReadSectorInto(source, sector, out.data(), uint32_t(out.size()));
    if (rc == kReadTooLarge) {
        // This resizes the buffer the scan loop itself reads its chunks through, so the change
        // outlasts this test. shrinkChunk reports it to the loop, which then stops walking its
        // current chunk and plans single sectors. The retry happens once; a second 23 is returned
        // like any other error.
        source.UpdateBufferSize(uint32_t(out.size()));
        result.shrinkChunk = true;
        rc = ReadSectorInto(source, sector, out.data(), uint32_t(out.size()));
    }
    return rc;
}

// A failed read is kept apart from a plain mismatch because TryBuiltIns ends the sector on the
// former but goes on to later rows, such as kXLS, after the latter.
enum class VisioOutcome { kHit, kNotVisio, kReadError };

// The row's own test has only seen the compound document signature, which kXLS shares. Bytes 114
// and 115 of sector S+2 then choose the type and also where the Visio text is looked for: in S+2
// itself for "VSS" and "VST", in S+3 for "VSD".
VisioOutcome VisioTest(const SectorView& sector, CSector& source, Recognition& result) {
    std::vector<uint8_t> probe(sector.size, 0);
    int rc = VisioRead(source, sector.number + 2, probe, result);
    if (rc != 0) {
        result.visioError = rc;
        return VisioOutcome::kReadError;
    }
    // Byte 115 is the highest one read below, so at least 116 bytes are needed.
    if (probe.size() < 116) return VisioOutcome::kNotVisio;
    const uint8_t b = probe[114], c = probe[115];
    const char* text = nullptr;
    if (b == 0xBF) {
        if (c == 0x01 && VisioText(probe)) text = "VSS";
    } else if (b == 0xBE || b == 0xBC || b == 0xBB) {
        if (c == 0x01 && VisioText(probe)) text = "VST";
    } else if (b == 0x00 && c == 0x00) {
        // The second read overwrites the probe, so the VisioText call after it looks at S+3 and no
        // longer at S+2. With bytes 00 00 this is the one branch that costs a second read.
        rc = VisioRead(source, sector.number + 3, probe, result);
        if (rc != 0) {
            result.visioError = rc;
            return VisioOutcome::kReadError;
        }
        if (VisioText(probe)) text = "VSD";
    }
    // Covers an unlisted byte pair as well as a listed pair without the text. The sector then
    // stays open for the later rows, and kXLS accepts the same signature.
    if (!text) return VisioOutcome::kNotVisio;
    result.typeText = text;
    return VisioOutcome::kHit;
}

} // namespace

// With five headers, four are kept and builtInsAfter_ is 3, so the sequence is three records, the
// built-in rows, then the fourth record. With two headers the built-in rows come before the single
// kept record. With one or none, no record is kept and the built-in rows run alone; the conditions
// also stop the unsigned subtraction from wrapping.
Recogniser::Recogniser(const std::list<_DatRecord>& headers, RecognitionOrder order) : order_(order) {
    const size_t n = headers.size();
    size_t compared = n >= 1 ? n - 1 : 0; // the last record is loaded but never compared
    builtInsAfter_ = n >= 2 ? n - 2 : 0;
    auto it = headers.begin();
    for (size_t i = 0; i < compared; ++i, ++it) {
        const _DatRecord& r = *it;
        Record rec{};
        rec.typeText = r.szExtension;
        rec.header = r.pHeader;
        // Negative offsets and lengths become 0 before the conversion, which would otherwise turn
        // them into huge unsigned values. A length of 0 means that TryRecord compares no header
        // bytes.
        rec.offset = r.nOffset > 0 ? uint32_t(r.nOffset) : 0;
        rec.length = r.nHeaderLength > 0 ? uint32_t(r.nHeaderLength) : 0;
        rec.rule = Record::Rule::kPlain;
        // A string_view must not be built from a null pointer. The special rules need an exact,
        // case-sensitive text; anything else stays a plain record.
        if (rec.typeText) {
            std::string_view text(rec.typeText);
            if (text == "JPEG") rec.rule = Record::Rule::kJpeg;
            if (text == "BMP") rec.rule = Record::Rule::kBmp;
            if (text == "EXE") rec.rule = Record::Rule::kExe;
        }
        // Records without a text are stored too, although TryRecord turns them down, because
        // builtInsAfter_ counts list positions and would be off if any were dropped.
        records_.push_back(rec);
    }
}

// The texts come in priority order and can repeat: "TIFF" appears twice, since two rows share it.
// The pointers refer to string literals, so they need no freeing.
std::vector<const char*> Recogniser::BuiltInTypeTexts() const {
    const DispatchIndex& index = IndexFor(order_);
    std::vector<const char*> texts;
    for (size_t i = 0; i < index.size; ++i)
        texts.push_back(kRows[index.order[i]].typeText);
    return texts;
}

// kNoMatch lets the search go on, while kNoHitAtAll ends it for this sector without a type.
// kJpegFailed also goes on, but is reported separately because Recognise may have to leave out the
// built-in rows after it.
Recogniser::RecordOutcome Recogniser::TryRecord(const Record& record, const SectorView& sector,
                                                CarvingState& state, Recognition& out) const {
    if (!record.typeText || (record.length && !record.header)) return RecordOutcome::kNoMatch;
    const uint32_t size = sector.size;
    // Once this holds, offset plus length is at most the sector size, so neither the comparison
    // below nor the sum in the JPEG rule can run over.
    if (record.offset > size || size - record.offset < record.length) return RecordOutcome::kNoMatch;
    if (record.length && std::memcmp(sector.bytes + record.offset, record.header, record.length) != 0)
        return RecordOutcome::kNoMatch;
    switch (record.rule) {
    case Record::Rule::kJpeg: {
        const uint32_t next = record.offset + record.length;
        // The byte right after the header must exist and have high nibble E. For a three-byte
        // header at offset 0 that is byte 3: 0xE1 passes, 0xDB gives 0xD0 and fails.
        if (next >= size || (sector.bytes[next] & 0xF0) != 0xE0) return RecordOutcome::kJpegFailed;
        break;
    }
    case Record::Rule::kBmp:
        // The field is read at byte 14 of the sector, whatever the record's own offset is.
        if (!HasBmpInfoHeader(sector.bytes, size)) return RecordOutcome::kNoHitAtAll;
        break;
    case Record::Rule::kExe: {
        // check_EXE receives nothing but the state, so the size and sector number have to be
        // stored there before the call.
        state.ByteRead = size;
        state.PresentSectorNo = sector.number;
        const uint32_t length = check_EXE(state);
        if (length == 0) return RecordOutcome::kNoHitAtAll;
        out.exeSize = length;
        break;
    }
    case Record::Rule::kPlain:
        break;
    }
    out.typeText = record.typeText;
    return RecordOutcome::kHit;
}

// True when recognition of this sector is over (a hit, or a Visio read error that ends it without one).
bool Recogniser::TryBuiltIns(const SectorView& sector, CSector& visioSource, Recognition& out) const {
    const DispatchIndex& index = IndexFor(order_);
    uint64_t mask = index.Candidates(sector.bytes, sector.size);
    // __builtin_ctzll is undefined for zero, which the loop condition rules out. The lowest bit is
    // the row of highest priority, and it is cleared before the test so that each continue moves
    // on. For a volume sector starting with "%PDF", position 0 (kAI) is tried first; without
    // "Catalog" at byte 35 the loop reaches position 17 (kPDF).
    while (mask) {
        const int position = __builtin_ctzll(mask);
        mask &= mask - 1;
        const Row row = index.order[position];
        const RowDef& def = kRows[row];
        if (!def.test(sector.bytes, sector.size)) continue;
        if (row == kVisio) {
            switch (VisioTest(sector, visioSource, out)) {
            case VisioOutcome::kHit:
                return true;
            case VisioOutcome::kReadError:
                // Returning true with a null text stops the search without a hit, and visioError
                // in the same result carries the code to the scan.
                out.typeText = nullptr;
                return true;
            case VisioOutcome::kNotVisio:
                // Inside this switch, continue applies to the while loop, so the next candidate
                // row is tried.
                continue;
            }
        }
        // The row's test only answers yes or no, so the version is worked out again here to be
        // stored.
        if (row == kDWG) out.dwgVersion = DwgVersionOf(sector.bytes, sector.size);
        out.typeText = def.typeText;
        return true;
    }
    return false;
}

// One result object passes through all the steps, so a shrinkChunk set by a Visio test that found
// nothing still reaches the caller, whether a later row or record hits or none does.
Recognition Recogniser::Recognise(const SectorView& sector, CarvingState& state, CSector& visioSource) const {
    Recognition out;
    if (!sector.bytes || sector.size == 0) return out;
    bool skipBuiltIns = false;
    // The bound is inclusive so that the built-in rows get their turn even when no records are
    // kept: both values are then 0, and the rows run before the break.
    for (size_t i = 0; i <= records_.size(); ++i) {
        if (i == builtInsAfter_ && !skipBuiltIns && TryBuiltIns(sector, visioSource, out)) return out;
        if (i == records_.size()) break;
        switch (TryRecord(records_[i], sector, state, out)) {
        case RecordOutcome::kHit:
        case RecordOutcome::kNoHitAtAll:
            return out;
        case RecordOutcome::kJpegFailed:
            // A failed JPEG record matters here only if it is the last one before the built-in
            // rows. With five headers that is i = 2; a failure at i = 0 or 1 leaves them in play.
            if (i + 1 == builtInsAfter_) skipBuiltIns = true;
            break;
        case RecordOutcome::kNoMatch:
            break;
        }
    }
    return out;
}

} // namespace carving
