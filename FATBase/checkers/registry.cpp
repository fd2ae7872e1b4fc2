// The checker table, one row per type text. A new type adds its checker to its family file, its
// declaration to Checkers.h and one row here.
#include "registry.h"

#include "Checkers.h"

namespace carving {

namespace {

using S = CheckerSetup;

const CheckerRow kRows[] = {
    // Called with the start sector alone.
    {"VSD", 146, S::kNone, nullptr},
    {"VST", 147, S::kNone, nullptr},
    {"VSS", 145, S::kNone, nullptr},
    {"MBX", 144, S::kNone, nullptr},
    {"MIDI", 143, S::kNone, nullptr},
    {"RM", 142, S::kNone, nullptr},
    {"GZIP", 141, S::kNone, nullptr},
    {"URL", 140, S::kNone, nullptr},
    {"GZ", 139, S::kNone, nullptr},
    {"JAR", 138, S::kNone, nullptr},
    {"BKF", 137, S::kNone, nullptr},
    {"ASX", 136, S::kNone, nullptr},
    {"LSO", 135, S::kNone, nullptr},
    {"M4B", 134, S::kNone, nullptr},
    {"DVF", 133, S::kNone, nullptr},
    {"AIFF", 132, S::kNone, nullptr},
    {"AIF", 131, S::kNone, nullptr},
    {"WRI", 130, S::kNone, nullptr},
    {"RPT", 129, S::kNone, nullptr},
    {"LWP", 128, S::kNone, nullptr},
    {"HLP", 127, S::kNone, nullptr},
    {"NSF", 126, S::kNone, nullptr},
    {"EML", 125, S::kNone, nullptr},
    {"FBX", 124, S::kNone, nullptr},
    {"MP1", 122, S::kNone, nullptr},
    {"ARJ", 121, S::kNone, nullptr},
    {"MDX", 148, S::kNone, nullptr},
    {"3GPP", 151, S::kNone, nullptr},
    {"3GPP2", 152, S::kNone, nullptr},
    {"RA", 149, S::kNone, nullptr},
    {"AI", 150, S::kNone, nullptr},
    {"M1V", 123, S::kNone, nullptr},
    {"DWG", 163, S::kNone, nullptr},
    {"CDR", 166, S::kNone, nullptr},
    {"SWF", 165, S::kNone, nullptr},
    {"EMF", 155, S::kNone, nullptr},
    {"XAR", 162, S::kNone, nullptr},
    {"DXF", kNoMessage, S::kNone, Check_DXF},
    {"EPX", kNoMessage, S::kNone, Check_EPX},
    {"FH11", 156, S::kNone, nullptr},
    {"FH9", 158, S::kNone, nullptr},
    {"FH8", 159, S::kNone, nullptr},
    {"JP2", 157, S::kNone, nullptr},
    {"PRM", 153, S::kNone, nullptr},
    {"DBC", kNoMessage, S::kNone, Check_Dbc},

    // Called after ByteRead := B and PresentSectorNo := P.
    {"MP3", 80, S::kStreamFromStart, Check_MP3ID3},
    {"XMP", 11, S::kStreamFromStart, Check_Xmp},
    {"MOV", 21, S::kStreamFromStart, Check_Mov, nullptr, 0x40000000u},
    {"CRW", 0, S::kStreamFromStart, Check_crw},
    {"RAR", 6, S::kStreamFromStart, Check_Rar},
    {"DBX", kNoMessage, S::kStreamFromStart, nullptr},
    {"CAB", kNoMessage, S::kStreamFromStart, nullptr},
    {"WMF", kNoMessage, S::kStreamFromStart, nullptr},
    {"TIFF", kOwnCodes, S::kStreamFromStart, Check_NefE5700}, // Check_NefE5700: 20, 3, 30 or none
    {"HTML", 11, S::kStreamFromStart, Check_Html},
    {"RAF", kNoMessage, S::kStreamFromStart, Check_raf},
    {"MRW", kNoMessage, S::kStreamFromStart, Check_mrw},
    {"ZIP", 7, S::kStreamFromStart, Check_Zip},
    {"XLS", kNoMessage, S::kStreamFromStart, Check_Xls},
    {"PNG", 8, S::kStreamFromStart, Check_Png},
    {"X3F", 5, S::kStreamFromStart, Check_Raw},
    {"JPEG", 9, S::kStreamFromStart, Check_Jpg},

    // Called after PresentSectorNo := S, the next header's sector.
    {"MID", 13, S::kNextHeader, Check_Mid},
    {"PDF", 12, S::kNextHeader, check_Pdfs},

    // Called with the distance to the next header as byte limit.
    {"GIF", kNoMessage, S::kByteLimit, nullptr, check_GIF},
    {"OLE", kNoMessage, S::kByteLimit, nullptr, check_OFFICE},
};

} // namespace

std::span<const CheckerRow> CheckerTable() {
    return kRows;
}

const CheckerRow* FindChecker(std::string_view typeText) {
    for (const CheckerRow& row : kRows)
        if (typeText == row.typeText) return &row;
    return nullptr;
}

} // namespace carving
