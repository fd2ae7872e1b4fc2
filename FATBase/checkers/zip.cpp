// ZIP archives: the file ends with the end-of-central-directory record, 22 bytes plus its comment.
#include "Checkers.h"
#include "lookahead.h"

#include "carving/CheckerFrame.h"

namespace carving {

namespace {

// "PK" 05 06 and the low byte of the disk number, 0 in every archive that is not split.
constexpr uint8_t kEndRecord[] = {0x50, 0x4B, 0x05, 0x06, 0x00};

// "PK" 03 04 with the version needed to extract 2.0 (0x14) or 1.0 (0x0A).
bool ZipHeader(const std::vector<uint8_t>& s) {
    return s.size() >= 5 && s[0] == 0x50 && s[1] == 0x4B && s[2] == 0x03 && s[3] == 0x04 &&
           (s[4] == 0x14 || s[4] == 0x0A);
}

// End record: +20 LE16 comment length, the comment follows the 22 fixed bytes.
uint64_t CommentLength(CandidateBytes& bytes, uint64_t record) {
    return uint64_t(bytes.Peek(record + 20)) | uint64_t(bytes.Peek(record + 21)) << 8;
}

} // namespace

uint32_t Check_Zip(CarvingState& state, _ULARGE_INTEGER start) {
    static const EndSearch kSearch{7, ZipHeader, 5, kEndRecord, {}, 20480, 22, CommentLength};
    return RunEndSearch(state, start, kSearch);
}

} // namespace carving
