// CFATFileSystem::WritableSource: the start's device or image opened once more, read-write, for the writes
// of one in-place change (the undelete, the FAT entry writer, the long-name writer). Every start opens its
// source read-only, so nothing else in the engine can write to the volume.
//
// While it is held, the engine's sector buffer reads and writes through the read-write descriptor (the
// same file, so what the buffer remembers stays true); when it goes, exceptions included, the buffer has
// its read-only descriptor back and the read-write one is closed.
#pragma once

#include "FATFileSystem.h"

class CFATFileSystem::WritableSource {
public:
    explicit WritableSource(CFATFileSystem& fs) : fs_(fs) {}
    ~WritableSource();
    WritableSource(const WritableSource&) = delete;
    WritableSource& operator=(const WritableSource&) = delete;

    // Reopens the path of the device or image start: 0, or 6 when that fails (a start without a path, a
    // volume the system has mounted, no right to write, the path naming another file now).
    int Open();

private:
    CFATFileSystem& fs_;
    int readOnly_ = -1;
    int writable_ = -1;
};
