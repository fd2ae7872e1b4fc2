// CFATFileSystem::SideVolume: a volume of its own for an operation that may run while a scan of the engine
// runs: a found file saved or previewed, a path looked up. It is an engine of the plug-in's FAT type with
// its own read-only source, its boot sector parsed and accepted as the starts accept it (the FAT type, the
// usable cluster count), its own one-sector cache, directory entry and long name, and a sector size of its
// own (the bundle's g_wBytesPerSector stays that of the engine's volume). The FAT readers, the directory
// cursor and the savers of that engine read this volume; nothing of the plug-in's engine is read or
// written through it, not even for a moment. Its source is closed when it goes, exceptions included.
#pragma once

#include "FATFileSystem.h"

#include <memory>

class CFATFileSystem::SideVolume {
public:
    explicit SideVolume(const CFATFileSystem& engine);
    ~SideVolume();
    SideVolume(const SideVolume&) = delete;
    SideVolume& operator=(const SideVolume&) = delete;

    // The device start on `devicePath` without a callback, and so without a message: 0, the open's code,
    // 3 (the boot sector cannot be read) or 4 (not a volume of this FAT type).
    int Start(char* devicePath);
    // A physical drive by number from `startSector`, at 512-byte sectors and without a boot sector: the
    // open's code.
    int StartDrive(int drive, _ULARGE_INTEGER startSector);

    CFATFileSystem& Engine() { return *engine_; }

private:
    std::unique_ptr<CFATFileSystem> engine_;
};
