// Recognition of one sector in both orders: a crafted sector per built-in row, the pairs whose order or one
// byte decides the type, the record rules (JPEG E-check, BMP header size, EXE), the ninth record, and the
// Visio test with its reads of S+2 and S+3.
#include "carving/Recognition.h"
#include "CarvingFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using carving::Recogniser;
using carving::RecognitionOrder;
using carvingtest::CarvingImage;

// A header list built in memory, released like the loader's.
class HeaderList {
public:
    // An extension or header longer than 32767 bytes would not fit the int16_t length fields, so
    // records stay short.
    HeaderList(std::initializer_list<std::pair<std::string, std::string>> records) {
        for (const auto& [ext, header] : records) {
            _DatRecord r;
            r.nExtLength = int16_t(ext.size());
            // The extra element and the () zero the array, so the extension ends in a NUL although
            // memcpy copies just the characters.
            r.szExtension = new char[ext.size() + 1]();
            std::memcpy(r.szExtension, ext.data(), ext.size());
            r.szDescription = new char[1]();
            // Headers may contain NUL bytes, so their length is stored explicitly: "MM\0*"s gives
            // 4.
            r.nHeaderLength = int16_t(header.size());
            // The spare byte keeps the pointer valid even for an empty header, for which the array
            // has one element instead of none.
            r.pHeader = new uint8_t[header.size() + 1]();
            std::memcpy(r.pHeader, header.data(), header.size());
            list.push_back(r);
        }
    }
    // The list owns three arrays per record and frees them here. The class has the default copy,
    // which would share the pointers and free them twice, so a HeaderList is not to be copied;
    // Shipped() and WithoutRiff() return a temporary that is built directly in the caller's
    // variable.
    ~HeaderList() {
        for (_DatRecord& r : list) {
            delete[] r.szExtension;
            delete[] r.szDescription;
            delete[] r.pHeader;
        }
    }
    std::list<_DatRecord> list;
};

// The records of the shipped data file.
HeaderList Shipped() {
    // The order matters as much as the bytes, since recognition treats records by position. The s
    // suffix keeps embedded NULs: without it "MM\0*" would shrink to "MM" and match far more
    // sectors. The ninth record, PSD, is there to show that it yields no hit.
    return HeaderList{{"BMP", "BM"},      {"JPEG", "\xFF\xD8\xFF"},
                      {"GIF", "GIF"},     {"AVI", "RIFF"},
                      {"EXE", "MZ"},      {"TIFF", "II*\0"s},
                      {"TIFF", "MM\0*"s}, {"OLE", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"},
                      {"PSD", "8BPS"}};
}

// The same without the RIFF record, which would claim every RIFF sector before the built-in rows.
HeaderList WithoutRiff() {
    // WPD takes the fourth place that RIFF has in Shipped(), so there are still nine records and
    // the later ones keep their positions.
    return HeaderList{{"BMP", "BM"},      {"JPEG", "\xFF\xD8\xFF"},
                      {"GIF", "GIF"},     {"WPD", "\xFFWPC"},
                      {"EXE", "MZ"},      {"TIFF", "II*\0"s},
                      {"TIFF", "MM\0*"s}, {"OLE", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"},
                      {"PSD", "8BPS"}};
}

// A run of bytes at an offset within its own sector. Bytes holding a NUL need the s suffix, or the
// run ends at the first NUL. The offset plus the length must stay within 512, as Run copies
// without a check.
struct Piece {
    uint32_t offset;
    std::string bytes;
};

constexpr uint32_t kB = 512;
constexpr uint64_t kS = 10; // the examined sector

// Recognises `sector` placed at sector kS of a fresh image (with `after` at kS+1, kS+2, ...).
class Recognise {
public:
    // Only a reference to the list is kept, so the HeaderList must outlive this object. The image
    // is created once and reused by each Run, which is cheaper than an image per case but makes
    // the clearing in Run necessary.
    explicit Recognise(const std::list<_DatRecord>& headers) : headers_(headers), image_(kB, 64) {}

    // Builds the sector twice, in memory for the recogniser and in the image for code that reads
    // by sector number, then recognises it with a new Recogniser. The sectors in `after` exist in
    // the image alone, so a test that needs them has to read them.
    carving::Recognition Run(const std::vector<Piece>& pieces, RecognitionOrder order,
                             const std::vector<std::vector<Piece>>& after = {}) {
        std::vector<uint8_t> bytes(kB, 0);
        for (const Piece& p : pieces)
            std::memcpy(bytes.data() + p.offset, p.bytes.data(), p.bytes.size());
        // Wipes sectors 10 to 15, since an earlier case may have left data there: a Visio text
        // remaining in S+3 would turn the next plain compound file into a drawing. This covers up
        // to five entries in `after`.
        for (uint64_t s = kS; s < kS + 6; ++s)
            image_.FillSector(s, 0);
        image_.Place(kS, 0, std::span<const uint8_t>(bytes));
        for (size_t i = 0; i < after.size(); ++i)
            for (const Piece& p : after[i])
                image_.Place(kS + 1 + i, p.offset, p.bytes);
        // The constructor takes a non-const char*, hence the cast. The handle is opened after the
        // image has been filled.
        CSector visio(const_cast<char*>(image_.Path().c_str()));
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_EQ(0, visio.m_Dio.Open());
        // That is 4096 bytes, which lets a test tell an untouched buffer from one shrunk to a
        // single sector of 512.
        visio.UpdateBufferSize(kB * 8); // chunk-sized, as during a scan
        Recogniser recogniser(headers_, order);
        carving::Recognition r = recogniser.Recognise({bytes.data(), kB, kS}, image_.State(), visio);
        // Saved before the local handle goes away, so that a test can look at the size after Run.
        visioBufferSize = visio.m_dwBufferSize;
        visio.m_Dio.Close();
        return r;
    }

    // Turns a null type text, meaning no hit, into "". Returning std::string also makes EXPECT_EQ
    // against a const char* compare characters and not addresses.
    std::string Text(const std::vector<Piece>& pieces, RecognitionOrder order,
                     const std::vector<std::vector<Piece>>& after = {}) {
        carving::Recognition r = Run(pieces, order, after);
        return r.typeText ? r.typeText : "";
    }

    // Holds the value of the latest Run and is overwritten by the next.
    uint32_t visioBufferSize = 0;

private:
    const std::list<_DatRecord>& headers_;
    CarvingImage image_;
};

// Both orders have their own expected text because they can disagree: the two NSF forms each hit
// in one order and give "" in the other.
struct Row {
    const char* name;
    std::vector<Piece> pieces;
    const char* volume; // "" no hit
    const char* disk;
};

const std::string kOle = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// One crafted sector per built-in row (and the record types the rows leave to the records).
const std::vector<Row>& Rows() {
    // Built on the first call, when kOle is already initialised. Bytes not named in a row are
    // zero, and some rows depend on that. The JP2 literal is split before "ftypjp2 " because a hex
    // escape takes in following hex digits: "\x14f" would be read as one character. The suffix on
    // the first part applies to the joined literal.
    static const std::vector<Row> rows = {
        {"AI", {{0, "%PDF-1.4"}, {35, "Catalog"}}, "AI", "AI"},
        {"MIDI", {{0, "MThd"}, {26, "Creator:"}}, "MIDI", "MIDI"},
        {"JAR", {{0, "PK\x03\x04\x14"}, {30, "META-INF/"}}, "JAR", "JAR"},
        {"X3F", {{0, "FOVb"}}, "X3F", "X3F"},
        {"PNG", {{0, "\x89PNG\r\n\x1A\n"}}, "PNG", "PNG"},
        {"XLS (compound, not Visio)", {{0, kOle}}, "XLS", "XLS"},
        {"ZIP 0x14", {{0, "PK\x03\x04\x14"}}, "ZIP", "ZIP"},
        {"ZIP 0x0A", {{0, "PK\x03\x04\x0A"}}, "ZIP", "ZIP"},
        {"ZIP other version", {{0, "PK\x03\x04\x2D"}}, "", ""},
        {"MRW", {{0, "\0MRM"s}}, "MRW", "MRW"},
        {"RAF", {{0, "FUJIFILMCCD-RAW"}}, "RAF", "RAF"},
        {"HTML doctype", {{0, "<!DOCTYPE html>"}}, "HTML", "HTML"},
        {"HTML lower", {{0, "<html>"}}, "HTML", "HTML"},
        {"HTML upper", {{0, "<HTML>"}}, "HTML", "HTML"},
        {"WMF placeable-less", {{0, "\x01\x00\x09\x00"s}}, "WMF", "WMF"},
        {"WMF placeable", {{0, "\xD7\xCD\xC6\x9A\x00\x00"s}}, "WMF", "WMF"},
        {"CAB", {{0, "MSCF"}}, "CAB", "CAB"},
        {"DBX", {{0, "\xCF\xAD\x12\xFE"}}, "DBX", "DBX"},
        {"RAR", {{0, "Rar!\x1A\x07"}}, "RAR", "RAR"},
        {"TIFF IIRO", {{0, "IIRO"}}, "TIFF", "TIFF"},
        {"TIFF MMOR", {{0, "MMOR"}}, "TIFF", "TIFF"},
        {"CRW", {{0, "II\x1A\0\0\0"s}, {6, "HEAPCCDR"}}, "CRW", "CRW"},
        {"PDF", {{0, "%PDF-1.4"}}, "PDF", "PDF"},
        {"MID", {{0, "MThd\0\0\0\x06"s}}, "MID", "MID"},
        {"TIFF IIRS", {{0, "IIRS"}}, "TIFF", "TIFF"},
        {"MOV moov", {{4, "moov"}}, "MOV", "MOV"},
        {"MOV mdat", {{4, "mdat"}}, "MOV", "MOV"},
        {"MOV free", {{4, "free"}}, "MOV", "MOV"},
        {"MOV pnot", {{4, "pnot"}}, "MOV", "MOV"},
        {"MOV skip", {{4, "skip"}}, "MOV", "MOV"},
        {"MOV Pkip", {{4, "Pkip"}}, "MOV", "MOV"},
        {"MOV ftyp", {{4, "ftyp"}}, "MOV", "MOV"},
        {"XMP", {{0, "<x:xmpmeta"}}, "XMP", "XMP"},
        {"J6I", {{0, "\x80>DSCIM"}}, "J6I", "J6I"},
        {"MP3 ID3", {{0, "ID3\x03"}}, "MP3", "MP3"},
        {"MP3 frame 90 40", {{0, "\xFF\xFB\x90\x40\x00"s}}, "MP3", "MP3"},
        {"MP3 frame 90 54", {{0, "\xFF\xFB\x90\x54\x00"s}}, "MP3", "MP3"},
        {"MP3 frame 90 40 then 01", {{0, "\xFF\xFB\x90\x40\x01"}}, "", ""},
        {"MP3 frame A0", {{0, "\xFF\xFB\xA0\x64\x00"s}}, "MP3", "MP3"},
        {"M1V", {{0, "\0\0\x01\xB3"s}}, "M1V", "M1V"},
        {"DWG R14", {{0, "AC1014"}}, "DWG", "DWG"},
        {"DWG unknown version", {{0, "AC1018"}}, "", ""},
        {"MDX", {{0, "\x02"}, {20, "\x02\x00\x00\x04\x01\x30\x20\x00"s}}, "MDX", "MDX"},
        {"RA", {{0, "\x2E\x72\x61\xFD\x00\x04\x00\x00\x2E\x72\x61\x34"s}}, "RA", "RA"},
        {"3GPP", {{0, "#\n#\t3GPP "}}, "3GPP", "3GPP"},
        {"3GPP2", {{0, "#\n#\t3GPP2 "}}, "3GPP2", "3GPP2"},
        {"DXF", {{0, "  0\r\nSECTION\r\n  2\r\nHEADER\r\n"}}, "DXF", "DXF"},
        {"EMF", {{0, "\x01\x00\x00\x00"s}, {41, "EMF"}}, "EMF", "EMF"},
        {"XAR", {{0, "XARA\xA3\xA3\r\n"}}, "XAR", "XAR"},
        {"SWF", {{0, "FWS\x06"}}, "SWF", "SWF"},
        {"EPX", {{0, "<?xml version"}}, "EPX", "EPX"},
        {"FH8", {{0, "AGD3"}}, "FH8", "FH8"},
        {"FH9", {{0, "AGD4"}}, "FH9", "FH9"},
        {"FH11", {{0, "\x1C\x01\x00\x00\x02\x00\x04\x1C"s}}, "FH11", "FH11"},
        {"JP2",
         {{0, "\0\0\0\x0CjP  \r\n\x87\n\0\0\0\x14"s
              "ftypjp2 "}},
         "JP2",
         "JP2"},
        {"DBC", {{0, "0"}}, "DBC", "DBC"},
        {"PRM", {{0, ".\\\""}}, "PRM", "PRM"},
        {"RM", {{0, ".RMF"}}, "RM", "RM"},
        {"MBX", {{0, "From ???@???"}}, "MBX", "MBX"},
        {"URL", {{0, "[InternetShortcut]\r\n"}}, "URL", "URL"},
        {"GZ", {{0, "\x1F\x8B\x08\x00"s}}, "GZ", "GZ"},
        {"GZIP", {{0, "\x1F\x8B\x08\x08"}}, "GZIP", "GZIP"},
        {"BKF", {{0, "TAPE"}}, "BKF", "BKF"},
        {"ARJ", {{0, "\x60\xEA\x27\x00"s}}, "ARJ", "ARJ"},
        {"FBX", {{0, "Kaydara FBX Binary  "}}, "FBX", "FBX"},
        {"MP1", {{0, "####"}, {81, "proc"}}, "MP1", "MP1"},
        {"ASX upper", {{0, "<ASX version"}}, "ASX", "ASX"},
        {"ASX lower", {{0, "<asx version"}}, "ASX", "ASX"},
        {"M4B", {{3, " "}, {8, "M4B "}}, "M4B", "M4B"},
        {"AIF", {{0, "FORM"}, {26, "\x00\x08"s}}, "AIF", "AIF"},
        {"DVF", {{0, "MS_VOICE"}}, "DVF", "DVF"},
        {"LSO", {{0, "\x01\x00,\x01LSOB"s}}, "LSO", "LSO"},
        {"AIFF", {{0, "FORM"}, {26, "\x00\x10"s}}, "AIFF", "AIFF"},
        {"WRI", {{0, "\x31\xBE\x00\x00"s}}, "WRI", "WRI"},
        {"EML", {{0, "Received: from"}}, "EML", "EML"},
        {"NSF volume form", {{0, "\x1A\x00\x00\x00"s}, {16, "\x25"}, {43, "\xFF"}}, "NSF", ""},
        {"NSF whole-disk form", {{0, "\x1A\x00\x00\x03"s}}, "", "NSF"},
        {"HLP", {{0, "\x04\x12main"}}, "HLP", "HLP"},
        {"LWP", {{16, "LWP7"}}, "LWP", "LWP"},
        {"RPT", {{0, "TZIP"}}, "RPT", "RPT"},
        // The records.
        {"BMP record", {{0, "BM"}, {14, "\x28"}}, "BMP", "BMP"},
        {"JPEG record", {{0, "\xFF\xD8\xFF\xE1"}}, "JPEG", "JPEG"},
        {"GIF record", {{0, "GIF89a"}}, "GIF", "GIF"},
        {"RIFF record", {{0, "RIFF\0\0\0\0AVI "s}}, "AVI", "AVI"},
        {"RIFF CorelDRAW goes to the RIFF record first", {{0, "RIFF\0\0\0\0CDR9vrsn"s}}, "AVI", "AVI"},
        {"TIFF II record", {{0, "II*\0"s}}, "TIFF", "TIFF"},
        {"TIFF MM record", {{0, "MM\0*"s}}, "TIFF", "TIFF"},
        {"ninth record only", {{0, "8BPS"}}, "", ""},
        {"zero sector", {}, "", ""},
    };
    return rows;
}

// One Recognise serves the whole table, so this also shows that no row leaks into the next. The
// rows named for records pass through the header list, and changing Shipped() can change their
// results, as with the CorelDRAW sector that the RIFF record turns into AVI.
TEST(Recognition, EveryRowGivesItsTypeTextInBothOrders) {
    HeaderList headers = Shipped();
    Recognise rec(headers.list);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.volume, rec.Text(row.pieces, RecognitionOrder::kVolume));
        EXPECT_EQ(row.disk, rec.Text(row.pieces, RecognitionOrder::kWholeDisk));
    }
}

// Uses WithoutRiff() because the RIFF record of Shipped() would answer AVI before the CorelDRAW
// row is reached. The last check changes byte 12 from v to x, and that alone loses the hit.
TEST(Recognition, CorelDrawIsAWholeDiskRowBehindTheRecords) {
    HeaderList headers = WithoutRiff();
    Recognise rec(headers.list);
    const std::vector<Piece> cdr = {{0, "RIFF\x10\0\0\0CDR9vrsn"s}};
    EXPECT_EQ("CDR", rec.Text(cdr, RecognitionOrder::kWholeDisk));
    EXPECT_EQ("", rec.Text(cdr, RecognitionOrder::kVolume)) << "the volume scan has no CorelDRAW row";
    EXPECT_EQ("", rec.Text({{0, "RIFF\x10\0\0\0CDR9xrsn"s}}, RecognitionOrder::kWholeDisk));
}

// In a pair the two sectors differ in one deciding byte. Where the specific sector also satisfies
// the plain row, the specific row has to be tried first: an AI sector starts with %PDF too, so
// with PDF ahead of it AI could not be reported.
TEST(Recognition, OrderAndSingleBytesDecideThePairs) {
    HeaderList headers = Shipped();
    Recognise rec(headers.list);
    struct Pair {
        std::vector<Piece> specific, plain;
        const char *specificText, *plainText;
    };
    // For example, the first pair differs at byte 41 (35 + 6), g against f, and the third at byte
    // 33 (30 + 3), A against b. The AIFF pair differs at byte 27, 0x10 against 0x08.
    const Pair pairs[] = {
        {{{0, "%PDF-1.4"}, {35, "Catalog"}}, {{0, "%PDF-1.4"}, {35, "Catalof"}}, "AI", "PDF"},
        {{{0, "MThd"}, {26, "Creator:"}}, {{0, "MThd"}, {26, "Creator;"}}, "MIDI", "MID"},
        {{{0, "PK\x03\x04\x14"}, {30, "META"}}, {{0, "PK\x03\x04\x14"}, {30, "METb"}}, "JAR", "ZIP"},
        {{{0, "\x1F\x8B\x08\x08"}}, {{0, "\x1F\x8B\x08\x00"s}}, "GZIP", "GZ"},
        {{{0, "FORM"}, {26, "\x00\x10"s}}, {{0, "FORM"}, {26, "\x00\x08"s}}, "AIFF", "AIF"},
        {{{0, "#\n#\t3GPP2 "}}, {{0, "#\n#\t3GPP "}}, "3GPP2", "3GPP"},
        {{{0, "AGD4"}}, {{0, "AGD3"}}, "FH9", "FH8"},
    };
    for (RecognitionOrder order : {RecognitionOrder::kVolume, RecognitionOrder::kWholeDisk}) {
        for (const Pair& p : pairs) {
            SCOPED_TRACE(p.specificText);
            EXPECT_EQ(p.specificText, rec.Text(p.specific, order));
            EXPECT_EQ(p.plainText, rec.Text(p.plain, order));
        }
    }
}

// The version is the number formed by the last two digits of the header, so AC1009 gives 9 and
// AC1015 gives 15. A header outside this list, such as AC1018 in Rows(), is no hit.
TEST(Recognition, DwgHitCarriesTheVersionItsHeaderDeclares) {
    HeaderList headers = Shipped();
    Recognise rec(headers.list);
    const std::pair<const char*, uint32_t> versions[] = {
        {"AC1009", 9}, {"AC1012", 12}, {"AC1014", 14}, {"AC1015", 15}};
    for (const auto& [header, version] : versions) {
        carving::Recognition r = rec.Run({{0, header}}, RecognitionOrder::kVolume);
        // Fatal, so a miss stops here instead of also reporting a wrong type text and version.
        ASSERT_TRUE(r.Hit()) << header;
        EXPECT_STREQ("DWG", r.typeText);
        EXPECT_EQ(version, r.dwgVersion) << header;
    }
}

TEST(Recognition, JpegRecordNeedsAnApplicationMarkerAfterItsHeader) {
    HeaderList headers = Shipped();
    Recognise rec(headers.list);
    // Runs through 48 values of byte 3, the one just after the record's three header bytes. The 16
    // from E0 to EF must hit; the neighbours DF and F0 must not.
    for (int marker = 0xD0; marker <= 0xFF; ++marker) {
        const std::string bytes = "\xFF\xD8\xFF"s + char(marker);
        const bool application = (marker & 0xF0) == 0xE0;
        EXPECT_EQ(application ? "JPEG" : "", rec.Text({{0, bytes}}, RecognitionOrder::kVolume)) << marker;
    }
}

// The two lists differ in where the JPEG record stands. The sector %PDF-1.4 matches its header
// %PD, but byte 3 is F (0x46), whose high half is 4 and not E, so the record fails. The DOC record
// is eighth in both lists and matches the same sector, which is how the results reveal whether the
// built-in rows were asked before it.
TEST(Recognition, FailedJpegRecordSkipsTheBuiltInsOnlyAtPositionSeven) {
    // A JPEG record whose header also starts PDF sectors: failing the E-check at position 2, the built-in
    // PDF row still decides; at position 7, record 8 is compared next and the built-ins are skipped.
    HeaderList early{{"BMP", "BM"},      {"JPEG", "%PD"},     {"GIF", "GIF"},
                     {"AVI", "RIFF"},    {"EXE", "MZ"},       {"TIFF", "II*\0"s},
                     {"TIFF", "MM\0*"s}, {"DOC", "%PDF-1.4"}, {"PSD", "8BPS"}};
    HeaderList seventh{{"BMP", "BM"},   {"GIF", "GIF"},      {"AVI", "RIFF"},
                       {"EXE", "MZ"},   {"TIFF", "II*\0"s},  {"TIFF", "MM\0*"s},
                       {"JPEG", "%PD"}, {"DOC", "%PDF-1.4"}, {"PSD", "8BPS"}};
    const std::vector<Piece> pdf = {{0, "%PDF-1.4"}};
    Recognise fromEarly(early.list), fromSeventh(seventh.list);
    // DOC would match as well, so PDF here means that the built-in rows come before record 8.
    EXPECT_EQ("PDF", fromEarly.Text(pdf, RecognitionOrder::kVolume));
    EXPECT_EQ("DOC", fromSeventh.Text(pdf, RecognitionOrder::kVolume));
    // Byte 7 is 3 and not 4, so DOC fails too, and the built-in PDF row that would accept these
    // bytes has been passed over.
    EXPECT_EQ("", fromSeventh.Text({{0, "%PDF-1.3"}}, RecognitionOrder::kVolume))
        << "neither record 8 nor a skipped built-in row";
    // With E0 at byte 3 the seventh record passes its check and answers itself.
    EXPECT_EQ("JPEG", fromSeventh.Text({{0, "%PD\xE0"}}, RecognitionOrder::kVolume));
}

// Records 3 and 8 also have the header BM, so they would give DOC or OLE if a rejected bitmap
// merely moved on to the next record. An empty result therefore shows that recognition stopped at
// the first record.
TEST(Recognition, BmpRecordNeedsAStandardInfoHeaderSizeElseEndsRecognition) {
    HeaderList headers{{"BMP", "BM"},  {"JPEG", "\xFF\xD8\xFF"}, {"DOC", "BM"},      {"AVI", "RIFF"},
                       {"EXE", "MZ"},  {"TIFF", "II*\0"s},       {"TIFF", "MM\0*"s}, {"OLE", "BM"},
                       {"PSD", "8BPS"}};
    Recognise rec(headers.list);
    struct Case {
        const char* name;
        std::string sizeField; // bytes 14 to 17
        const char* want;      // "": no hit at all, though the later "BM" records would match
    };
    // The field is a little-endian 32-bit number compared in full. 28 00 00 00 is 40 and passes,
    // while 28 01 00 00 is 296 and fails although its first byte is the same.
    const Case cases[] = {
        {"classic 40", "\x28\0\0\0"s, "BMP"},
        {"version 4, 108", "\x6C\0\0\0"s, "BMP"},
        {"version 5, 124", "\x7C\0\0\0"s, "BMP"},
        {"0x28 at 14 with a non-zero byte 15", "\x28\x01\0\0"s, ""},
        {"0x28 at 14 with a non-zero byte 17", "\x28\0\0\x01"s, ""},
        {"the core header, 12", "\x0C\0\0\0"s, ""},
        {"version 2, 52", "\x34\0\0\0"s, ""},
        {"no size", "\0\0\0\0"s, ""},
    };
    for (const Case& c : cases) {
        for (RecognitionOrder order : {RecognitionOrder::kVolume, RecognitionOrder::kWholeDisk})
            EXPECT_EQ(c.want, rec.Text({{0, "BM"}, {14, c.sizeField}}, order)) << c.name;
    }
}

// One sector holding a PE file whose single section ends at byte 3072.
std::vector<Piece> PeSector() {
    // Starts as a full sector of zeros, so fields not set below read as 0. Multi-byte fields are
    // little-endian, and setting the low byte is enough for small values.
    std::string header(kB, '\0');
    header[0] = 'M', header[1] = 'Z';
    // Offset of the PE signature. The file header follows at 68, which puts the section count at
    // 70 and the optional header size at 84.
    header[60] = 64;
    // Four bytes replace four, so the string keeps its 512 bytes; the s suffix is what brings in
    // the two NULs.
    header.replace(64, 4, "PE\0\0"s);
    header[70] = 1;                                       // one section
    // With a size of 0 the section table starts right at 88, where the file header ends. A larger
    // value would move the table and the two offsets below with it.
    header[84] = 0;                                       // no optional header
    // 0x07D1 is 2001, stored low byte first. In a section entry the raw size is at offset 16 and
    // the raw pointer at 20.
    header[88 + 16] = char(0xD1), header[88 + 17] = 0x07; // raw size 2001: the end lies inside a sector
    header[88 + 20] = 0x00, header[88 + 21] = 0x04;       // raw pointer 1024
    return {{0, header}};
}

TEST(Recognition, ExeRecordNeedsAWalkableProgram) {
    HeaderList headers = Shipped();
    Recognise rec(headers.list);
    carving::Recognition program = rec.Run(PeSector(), RecognitionOrder::kVolume);
    ASSERT_TRUE(program.Hit());
    EXPECT_STREQ("EXE", program.typeText);
    // 1024 + 2001 = 3025. Rounding up to whole sectors would give 3072, so the odd raw size is
    // what makes the two results distinguishable.
    EXPECT_EQ(3025u, program.exeSize) << "pointer + raw size, not padded to the sector";
    // Byte 60 is zero in this sector, so the signature offset leads back to the MZ at the start
    // and not to a PE header.
    EXPECT_EQ("", rec.Text({{0, "MZ\x90"}}, RecognitionOrder::kVolume)) << "no PE header: no hit at all";
    EXPECT_EQ("", rec.Text({{0, "MZ\x90"}}, RecognitionOrder::kWholeDisk));
}

// The Visio test: S+2 (and S+3) decide between the stencil, template, drawing and the plain compound file.
TEST(Recognition, VisioTestReadsTheSectorsAfterTheHeader) {
    HeaderList headers = Shipped();
    // Twelve characters in two-byte form, 24 bytes. The recogniser compares the even positions, so
    // the second string, with X at the odd ones, must give the same answer.
    const std::string visio = "V\0i\0s\0i\0o\0D\0o\0c\0u\0m\0e\0n\0"s;
    const std::string visioOddBytesDiffer = "VXiXsXiXoXDXoXcXuXmXeXnX";
    struct Case {
        const char* name;
        std::vector<std::vector<Piece>> after; // S+1, S+2, S+3
        const char* text;
    };
    // Bytes 114 and 115 of S+2 choose the path. BF 01 with the text at 128 is a stencil, and BE,
    // BC or BB with 01 a template. With 00 00 the text is looked for in S+3, where it means a
    // drawing. With 00 01 even a text in both sectors gives XLS; that piece needs its s suffix, or
    // it would be empty and leave 00 00 in place.
    const Case cases[] = {
        {"stencil", {{}, {{114, "\xBF\x01"}, {128, visio}}}, "VSS"},
        {"stencil, odd bytes not compared", {{}, {{114, "\xBF\x01"}, {128, visioOddBytesDiffer}}}, "VSS"},
        {"template BE", {{}, {{114, "\xBE\x01"}, {128, visio}}}, "VST"},
        {"template BC", {{}, {{114, "\xBC\x01"}, {128, visio}}}, "VST"},
        {"template BB", {{}, {{114, "\xBB\x01"}, {128, visio}}}, "VST"},
        {"drawing", {{}, {}, {{128, visio}}}, "VSD"},
        {"drawing needs the text in S+3", {{}, {{128, visio}}, {}}, "XLS"},
        {"00 01 is no Visio", {{}, {{114, "\x00\x01"s}, {128, visio}}, {{128, visio}}}, "XLS"},
        {"stencil without the text", {{}, {{114, "\xBF\x01"}}}, "XLS"},
        {"stencil with 02", {{}, {{114, "\xBF\x02"}, {128, visio}}}, "XLS"},
    };
    for (RecognitionOrder order : {RecognitionOrder::kVolume, RecognitionOrder::kWholeDisk}) {
        Recognise rec(headers.list);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.text, rec.Text({{0, kOle}}, order, c.after));
        }
    }
}

// A sector whose follow-up read fails is not reported as a plain compound file, since the deciding
// bytes are unknown. The error goes to the caller in visioError, and shrinkChunk stays false
// because it belongs to answer 23.
TEST(Recognition, VisioReadErrorGivesNoHitAndIsKept) {
    HeaderList headers = Shipped();
    Recognise rec(headers.list);
    // Set before Run, which opens the handle and does the read. Nothing between here and unsetenv
    // may leave the test early, or the fault would stay active for later tests in the process.
    setenv("QUENLO_FAULT_READ", "5@1", 1); // the read of S+2
    carving::Recognition r = rec.Run({{0, kOle}}, RecognitionOrder::kVolume);
    unsetenv("QUENLO_FAULT_READ");
    EXPECT_FALSE(r.Hit()) << "not even XLS";
    EXPECT_EQ(5, r.visioError);
    EXPECT_FALSE(r.shrinkChunk);
}

// Unlike error 5, answer 23 is retried. The buffer goes from 4096 bytes to one sector, the second
// read succeeds and the stencil is found. visioError stays 0 because the retry worked, and
// shrinkChunk tells the caller that the smaller size was needed.
TEST(Recognition, VisioReadAnswering23ShrinksTheBufferAndReadsAgain) {
    HeaderList headers = Shipped();
    Recognise rec(headers.list);
    const std::string visio = "V\0i\0s\0i\0o\0D\0o\0c\0u\0m\0e\0n\0"s;
    setenv("QUENLO_FAULT_READ", "23@1", 1);
    carving::Recognition r =
        rec.Run({{0, kOle}}, RecognitionOrder::kVolume, {{}, {{114, "\xBF\x01"}, {128, visio}}});
    unsetenv("QUENLO_FAULT_READ");
    ASSERT_TRUE(r.Hit());
    EXPECT_STREQ("VSS", r.typeText);
    EXPECT_TRUE(r.shrinkChunk);
    EXPECT_EQ(0, r.visioError);
    EXPECT_EQ(kB, rec.visioBufferSize);
}

// Calls the recogniser directly, because Recognise passes a sector of 512 bytes and the length is
// what varies here.
TEST(Recognition, ShortSectorsNeverMatchBytesPastTheirEnd) {
    HeaderList headers = Shipped();
    Recogniser recogniser(headers.list, RecognitionOrder::kVolume);
    CarvingImage image(kB, 8);
    CSector visio(const_cast<char*>(image.Path().c_str()));
    ASSERT_EQ(0, visio.m_Dio.Open());
    // "%PDF" with "Catalog" beyond a 32-byte sector: PDF, not AI; "####" without room for "proc": nothing.
    std::vector<uint8_t> bytes(64, 0);
    // The whole text is in memory in both calls and just the stated length changes. "Catalog"
    // takes bytes 35 to 41, inside 64 but outside 32, so a comparison that ignored the length
    // would answer AI twice.
    std::memcpy(bytes.data(), "%PDF", 4);
    std::memcpy(bytes.data() + 35, "Catalog", 7);
    EXPECT_STREQ("AI", recogniser.Recognise({bytes.data(), 64, 1}, image.State(), visio).typeText);
    EXPECT_STREQ("PDF", recogniser.Recognise({bytes.data(), 32, 1}, image.State(), visio).typeText);
    // The MP1 row wants "proc" at 81 to 84, beyond the 64 bytes of this buffer, so it must fail
    // without reading there.
    std::memcpy(bytes.data(), "####", 4);
    EXPECT_FALSE(recogniser.Recognise({bytes.data(), 64, 1}, image.State(), visio).Hit());
    visio.m_Dio.Close();
}

// Pins the number of rows and a few positions per order. Adding, removing or moving a built-in row
// can break these values, and they have to be updated along with Rows().
TEST(Recognition, OrdersListTheirRowsInTheirOwnSequence) {
    HeaderList headers = Shipped();
    const std::vector<const char*> volume =
        Recogniser(headers.list, RecognitionOrder::kVolume).BuiltInTypeTexts();
    const std::vector<const char*> disk =
        Recogniser(headers.list, RecognitionOrder::kWholeDisk).BuiltInTypeTexts();
    // Fatal, because the checks below take the first and last elements and index 32, which a
    // shorter list might not have.
    ASSERT_EQ(62u, volume.size());
    ASSERT_EQ(63u, disk.size());
    EXPECT_STREQ("AI", volume.front());
    EXPECT_STREQ("RPT", volume.back());
    EXPECT_STREQ("AIFF", disk.back());
    EXPECT_STREQ("CDR", disk[32]);
}

} // namespace
