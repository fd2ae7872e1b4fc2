// The one table of file-type checkers: for each type text of a carved candidate, the checker that sizes it,
// its "CHECK_FILE" type code and what the finalisation sets up before the call.
#pragma once

#include "carving/CarvingState.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace carving {

using SectorChecker = uint32_t (*)(CarvingState& state, _ULARGE_INTEGER start);
using LimitChecker = uint32_t (*)(CarvingState& state, uint32_t byteLimit);

// What the finalisation does before it calls a row's checker (P the candidate's start sector, S the sector
// of the header that ends it, D the distance in bytes).
enum class CheckerSetup : uint8_t {
    kNone,            // called with P alone
    kStreamFromStart, // ByteRead := B, PresentSectorNo := P, then called with P
    kNextHeader,      // PresentSectorNo := S, then called with P
    kByteLimit,       // ByteRead := B, PresentSectorNo := P, then byLimit called with D
};

inline constexpr int kNoMessage = -1; // the checker sends no "CHECK_FILE"
inline constexpr int kOwnCodes = -2;  // the checker chooses among several codes itself

struct CheckerRow {
    const char* typeText; // exact, case included
    int checkFileCode;    // the code the checker sends, kNoMessage or kOwnCodes
    CheckerSetup setup;
    SectorChecker bySector = nullptr; // null for kByteLimit rows and for checkers not built yet
    LimitChecker byLimit = nullptr;
    uint32_t maxAccepted = UINT32_MAX; // a larger result rejects the candidate
};

std::span<const CheckerRow> CheckerTable();

// The row for a type text, or null (the finalisation's own rules apply: "J6I", "BMP", "AVI", "EXE", and
// "any other type text").
const CheckerRow* FindChecker(std::string_view typeText);

} // namespace carving
