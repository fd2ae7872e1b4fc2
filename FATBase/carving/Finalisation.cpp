// Candidate finalisation: the dispatch on the type text, the rules of the rows without a checker of their
// own ("J6I", "BMP" / "AVI" / "EXE", record texts no row names) and the recording of an accepted file.
//
// Implementation notes:
// - The distance D is 64-bit and clamped to 32 bits; match sizes are unsigned 64-bit, so a size field of
//   2^31 or more is neither negative nor wrapped.
// - A RIFF "RMI" / "WAVE" candidate keeps its declared size without the distance test, but is rejected
//   when that size does not fit 32 bits or runs past the end of the scanned medium.
// - A re-read that fails other than by a gone device makes the sector count as not RIFF.
// - A declared size of 0 is rejected like a checker's 0.
#include "Finalisation.h"

#include "ByteLoad.h"
#include "CheckerFrame.h"
#include "PluginMessages.h"
#include "checkers/Checkers.h"
#include "checkers/registry.h"

#include <cstdio>
#include <string_view>

namespace carving {

namespace {

constexpr uint32_t kJ6ISize = 196608;

// An extension text as it may appear in a carved file's name: letters and digits only.
std::string SafeNameText(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 16)) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        out += safe ? c : '_';
    }
    return out;
}

void Accept(FinalisationContext& context, const Candidate& candidate, uint32_t size,
            std::string_view nameText) {
    CarvingState& state = context.state;
    ++state.ulFileCount;
    char name[64];
    std::snprintf(name, sizeof name, "%u.%s", state.ulFileCount, SafeNameText(nameText).c_str());
    _AdvanvedScan record;
    record.m_strName = name;
    record.m_StartSector = MakeULarge(candidate.start);
    record.m_dwSize = size;
    context.results.push_back(record);
    if (context.callback)
        context.callback(CStringA(msg::kNoOfFiles), MakeULarge(0), state.ulFileCount, MakeULarge(0), 0, 0,
                         nullptr);
}

// "BMP", "AVI", "EXE": the first sector decides between the RIFF rules and the distance test.
int FinaliseDeclaredSize(FinalisationContext& context, const Candidate& candidate, uint32_t distance) {
    CarvingState& state = context.state;
    std::vector<uint8_t> first(state.NmBytesPerSec, 0);
    const int rc =
        ReadSectorInto(context.rereadSource, candidate.start, first.data(), uint32_t(first.size()));
    if (rc::IsDeviceGone(rc)) return rc;
    const bool riff = rc == 0 && BytesAt(first, 0, "RIFF");
    const uint64_t size = candidate.matchSize;
    if (riff && BytesAt(first, 8, "CDR") && BytesAt(first, 12, "vrsn")) {
        if (Check_CDR(state, MakeULarge(candidate.start)) != 0 && size != 0 && size <= UINT32_MAX)
            Accept(context, candidate, uint32_t(size), "CDR");
        return 0;
    }
    const bool rmi = riff && BytesAt(first, 8, "RMI");
    const bool wave = riff && BytesAt(first, 8, "WAVE");
    if (rmi || wave) {
        if (size != 0 && size <= UINT32_MAX && FitsMedium(state, MakeULarge(candidate.start), size))
            Accept(context, candidate, uint32_t(size), rmi ? "RMI" : "WAV");
        return 0;
    }
    if (size != 0 && size <= distance) Accept(context, candidate, uint32_t(size), candidate.typeText);
    return 0;
}

int FinaliseWithChecker(FinalisationContext& context, const Candidate& candidate, const CheckerRow& row,
                        uint64_t end, uint32_t distance) {
    CarvingState& state = context.state;
    const _ULARGE_INTEGER start = MakeULarge(candidate.start);
    if (candidate.typeText == "DWG") state.g_uiDWGVer = candidate.dwgVersion;
    uint32_t length = 0;
    switch (row.setup) {
    case CheckerSetup::kNone:
        break;
    case CheckerSetup::kStreamFromStart:
    case CheckerSetup::kByteLimit:
        state.ByteRead = state.NmBytesPerSec;
        state.PresentSectorNo = candidate.start;
        break;
    case CheckerSetup::kNextHeader:
        state.PresentSectorNo = end;
        break;
    }
    if (row.setup == CheckerSetup::kByteLimit) {
        if (row.byLimit) length = row.byLimit(state, distance);
        if (length != 0 && candidate.typeText == "GIF") length = state.ALLFileSize;
        state.buf.clear();
        state.buf.shrink_to_fit();
    } else if (row.bySector) {
        length = row.bySector(state, start);
    }
    if (length == 0 || length > row.maxAccepted) return 0;

    std::string nameText = candidate.typeText;
    if (candidate.typeText == "TIFF") {
        nameText = RawSubtypeName(state.mRawSubType);
        if (state.mRawSubType == 7) state.k_isNormalTiff = 0;
        // No subtype: the raw sizer's family still names the file.
        if (nameText.empty()) nameText = state.sawDngTag ? "DNG" : candidate.typeText;
    }
    Accept(context, candidate, length, nameText);
    return 0;
}

} // namespace

const char* RawSubtypeName(uint32_t subtype) {
    switch (subtype) {
    case 1:
        return "NEF";
    case 2:
        return "SR2";
    case 3:
        return "PEF";
    case 4:
        return "CR2";
    case 5:
        return "ORF";
    case 6:
        return "KDC";
    case 7:
        return "TIFF";
    case 8:
        return "DCR";
    case 10:
        return "SRF";
    case 20:
        return "MOS";
    case 21:
        return "DNG";
    default:
        return "";
    }
}

uint32_t CandidateDistance(uint32_t bytesPerSector, uint64_t start, uint64_t end) {
    if (end <= start) return 0;
    const uint64_t sectors = end - start;
    if (bytesPerSector != 0 && sectors > UINT32_MAX / bytesPerSector) return UINT32_MAX;
    return uint32_t(sectors * bytesPerSector);
}

Candidate MakeCandidate(const Recognition& hit, const SectorView& sector) {
    Candidate c;
    c.pending = true;
    c.start = sector.number;
    c.typeText = hit.typeText ? hit.typeText : "";
    c.dwgVersion = hit.dwgVersion;
    if (c.typeText == "BMP" && sector.size >= 6) c.matchSize = LE32(sector.bytes + 2);
    if (c.typeText == "AVI" && sector.size >= 8) c.matchSize = uint64_t(LE32(sector.bytes + 4)) + 8;
    if (c.typeText == "EXE") c.matchSize = hit.exeSize;
    return c;
}

int FinaliseCandidate(FinalisationContext& context, const Candidate& candidate, uint64_t end) {
    CarvingState& state = context.state;
    state.FileOverLimit = 0;
    if (context.stopRequested && context.stopRequested()) return rc::kStopped;
    if (!candidate.pending) return 0;

    const uint32_t distance = CandidateDistance(state.NmBytesPerSec, candidate.start, end);
    const std::string& text = candidate.typeText;
    if (text == "J6I") {
        Accept(context, candidate, kJ6ISize, text);
        return 0;
    }
    if (text == "BMP" || text == "AVI" || text == "EXE")
        return FinaliseDeclaredSize(context, candidate, distance);
    if (const CheckerRow* row = FindChecker(text))
        return FinaliseWithChecker(context, candidate, *row, end, distance);
    if (distance != 0) Accept(context, candidate, distance, text);
    return 0;
}

} // namespace carving
