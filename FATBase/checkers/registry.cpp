// The checker table, one row per type text. A new type adds its checker to its family file, its
// declaration to Checkers.h and one row here.
#include "registry.h"

#include "Checkers.h"

namespace carving {

namespace {

using S = CheckerSetup;

// The type text is the lookup key and differs in every row; a second row with the same text would
// never be found, as FindChecker stops at the first match. The number is the code the checker
// reports, such as 80 for MP3, and need not be unique: XMP and HTML share 11. CRW uses 0 as a real
// code, so a checker without a message needs kNoMessage. GIF and OLE hold null in the first
// function slot and their checker in the second, so a caller must pick the slot by the setup
// value. MOV's last value equals kMovieLimit in Check_Mov; change both together.
const CheckerRow kRows[] = {
    // Called with the start sector alone.
    {"VSD", 146, S::kNone, Check_Vsd},
    {"VST", 147, S::kNone, Check_Vst},
    {"VSS", 145, S::kNone, Check_Vss},
    {"MBX", 144, S::kNone, Check_Mbx},
    {"MIDI", 143, S::kNone, Check_Midi},
    {"RM", 142, S::kNone, Check_Rm},
    {"GZIP", 141, S::kNone, Check_Gzip},
    {"URL", 140, S::kNone, Check_Url},
    {"GZ", 139, S::kNone, Check_Gz},
    {"JAR", 138, S::kNone, Check_Jar},
    {"BKF", 137, S::kNone, Check_Bkf},
    {"ASX", 136, S::kNone, Check_Asx},
    {"LSO", 135, S::kNone, Check_Lso},
    {"M4B", 134, S::kNone, Check_M4b},
    {"DVF", 133, S::kNone, Check_Dvf},
    {"AIFF", 132, S::kNone, Check_Aiff},
    {"AIF", 131, S::kNone, Check_Aif},
    {"WRI", 130, S::kNone, Check_Wri},
    {"RPT", 129, S::kNone, Check_Rpt},
    {"LWP", 128, S::kNone, Check_Lwp},
    {"HLP", 127, S::kNone, Check_Hlp},
    {"NSF", 126, S::kNone, Check_Nsf},
    {"EML", 125, S::kNone, Check_Eml},
    {"FBX", 124, S::kNone, Check_Fbx},
    {"MP1", 122, S::kNone, Check_Mp1},
    {"ARJ", 121, S::kNone, Check_Arj},
    {"MDX", 148, S::kNone, Check_Mdx},
    {"3GPP", 151, S::kNone, Check_3gpp},
    {"3GPP2", 152, S::kNone, Check_3gpp2},
    {"RA", 149, S::kNone, Check_Ra},
    {"AI", 150, S::kNone, Check_Ai},
    {"M1V", 123, S::kNone, Check_M1v},
    {"DWG", 163, S::kNone, Check_DWG},
    {"CDR", 166, S::kNone, Check_CDR},
    {"SWF", 165, S::kNone, Check_SWF},
    {"EMF", 155, S::kNone, Check_EMF},
    {"XAR", 162, S::kNone, Check_XAR},
    {"DXF", kNoMessage, S::kNone, Check_DXF},
    {"EPX", kNoMessage, S::kNone, Check_EPX},
    {"FH11", 156, S::kNone, Check_FH11},
    {"FH9", 158, S::kNone, Check_FH9},
    {"FH8", 159, S::kNone, Check_FH8},
    {"JP2", 157, S::kNone, Check_JP2},
    {"PRM", 153, S::kNone, Check_Prm},
    {"DBC", kNoMessage, S::kNone, Check_Dbc},

    // Called after ByteRead := B and PresentSectorNo := P.
    {"MP3", 80, S::kStreamFromStart, Check_MP3ID3},
    {"XMP", 11, S::kStreamFromStart, Check_Xmp},
    {"MOV", 21, S::kStreamFromStart, Check_Mov, nullptr, 0x40000000u},
    {"CRW", 0, S::kStreamFromStart, Check_crw},
    {"RAR", 6, S::kStreamFromStart, Check_Rar},
    {"DBX", kNoMessage, S::kStreamFromStart, Check_Dbx},
    {"CAB", kNoMessage, S::kStreamFromStart, Check_Cab},
    {"WMF", kNoMessage, S::kStreamFromStart, Check_Wmf},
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

// The span views the static table without copying it, so it stays valid after the call, and its
// order is the row order above.
std::span<const CheckerRow> CheckerTable() {
    // The length comes from the array type, so a new row is included without a count to update.
    return kRows;
}

// Compares whole texts, case included: "MID" passes over the "MIDI" row and finds Check_Mid's.
const CheckerRow* FindChecker(std::string_view typeText) {
    // The loop variable must stay a reference, since its address is returned; a copy would leave
    // the caller a dangling pointer.
    for (const CheckerRow& row : kRows)
        if (typeText == row.typeText) return &row;
    // Unknown text, such as "mp3" in lower case, ends here, so callers must test for null.
    return nullptr;
}

} // namespace carving
