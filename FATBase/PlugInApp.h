// CFatPlugInApp<Engine>: what every FAT plug-in object adds to its engine: the pass-throughs of the
// exports that take strings, each copying its CStringA arguments once more into the engine call. A bundle's
// plug-in object derives from it, and its one global instance `theApp` is built when the bundle is loaded
// and destroyed when it is unloaded; every export reaches the engine through it.
#pragma once

#include "FATFileSystem.h"

template <class Engine> class CFatPlugInApp : public Engine {
public:
    using CFATFileSystem::Initialize;
    int Initialize(CStringA imagePath, FileFoundCallback callback) {
        return CFATFileSystem::Initialize(imagePath, callback);
    }

    int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster, uint32_t unused1,
                    short unused2, CStringA unused3, CStringA unused4, _ULARGE_INTEGER entrySector,
                    uint32_t entryOffset, uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                    const char* wideLongName) {
        return Engine::RecoverFile(shortName, longName, singleCluster, unused1, unused2, unused3, unused4,
                                   entrySector, entryOffset, sectorCount, firstCluster, wideLongName);
    }
    int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector,
                        uint32_t& entryOffset, CStringA& chain) {
        return CFATFileSystem::GetClusterChain(devicePath, filePath, entrySector, entryOffset, chain);
    }
    int CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA unused, uint32_t size, short flag,
                        short& status, CStringA& chain, uint32_t& count) {
        return CFATFileSystem::CheckCrossLinks(firstCluster, unused, size, flag, status, chain, count);
    }
};
