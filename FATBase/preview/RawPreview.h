// The steps of the raw-photo preview (the FAT plug-ins that preview share them): the temporary copy of a
// found file (opened without following links, filled in chunks of 2048 sectors) and the question to the
// optional picture library Pictrel, whose answer goes into the plug-in's ThumbInformation.
#pragma once

#include "ScanRecords.h"

#include <cstdint>

namespace rawpreview {

// Sectors read in one call while copying.
inline constexpr uint32_t kChunkSectors = 2048;

// Opens the temporary copy for writing: created (0600) when missing, emptied when present, never through
// a symbolic link. The descriptor, or -1.
int OpenTemporaryCopy(const char* path);

// Copies `length` bytes from consecutive sectors of `bytesPerSector` bytes, from `startSector` of the source
// open as `source` on, into `fd` with the savers' bounded copy (saving::CopyRun): chunks of 2048 sectors,
// the last piece cut so that exactly `length` bytes are written, or fewer where the medium ends. A read that
// answers 23 is tried once more; a read that fails otherwise contributes zeros. 0; 23 when a read answered
// 23 twice; 7 when the copy cannot be written.
int CopyToTemporary(int source, uint64_t startSector, uint32_t bytesPerSector, uint64_t length, int fd);

// Asks Pictrel, loaded only from the application's own plug-ins folder, about the file at `path`. Every
// non-zero code fills `info` (words, texts bounded by their fields, and the code as the result); 0 leaves
// it as it was. `function` receives the address of SampleFunction (null when there is none). Returns the
// code: 0 also when the library or its function is missing. The library is unloaded again, and `function`
// is null again when this returns: the address would point into unloaded code.
int AskPictrel(const char* path, ThumbInformation& info, void*& function);

} // namespace rawpreview
