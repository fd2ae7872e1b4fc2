// CFAT12FileSystem::RawFilePreview: the shared raw-photo preview with FAT12's rules: the start is always a
// volume's (no physical-drive form), the temporary copy stays for its caller, and once the copy is made the
// result is 0 whatever Pictrel or LibRaw answered (ThumbInfo carries their answer).
#include "FAT12FileSystem.h"

int CFAT12FileSystem::RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t /*unused1*/,
                                     unsigned short clusterFlag, char* devicePath, const char* /*unused2*/,
                                     uint32_t length, int drive, ThumbCallback callback) {
    RawPreviewRules rules;
    rules.driveMode = false;
    rules.keepCopy = true;
    rules.answerAfterCopy = false;
    return RunRawPreview(start, tempPath, clusterFlag, devicePath, length, drive, callback, rules);
}
