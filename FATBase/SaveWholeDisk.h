// The second half of RecoverFilePhysical, on an engine already started: it copies a carved file's sectors
// one at a time. Kept apart so that it can run on any started source; on this platform the physical-drive
// start of RecoverFilePhysical itself never opens.
#pragma once

#include "FATFileSystem.h"

namespace fat {

// Copies the record's sectors from the first sector of its first cluster, one sector at a time for its
// sector count, cut to its size, into `outputPath`; waits 10 seconds (the sleep hook) and closes the
// output and the engine's source. 0; 3 a first cluster outside the volume (no file created), or a record
// that runs past the data area or the source (what they hold is written, no wait); 101 the output cannot
// be opened; 7 a write failed; any other code of a failed read, unchanged.
int CopyRecordSectors(CFATFileSystem& engine, const CStringA& outputPath,
                      const _tagFindAdvScanFileStruct& record);

} // namespace fat
