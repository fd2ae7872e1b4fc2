// CFat32App: the Fat32 plug-in object. Its one global instance `theApp` is built when the bundle is loaded
// and destroyed when it is unloaded; every export reaches the engine through it. The methods declared here
// are pass-throughs that copy their CStringA arguments once more into the engine call; every other export
// reaches the engine operation theApp has.
#pragma once

#include "FAT32FileSystem.h"

class CFat32App : public CFAT32FileSystem {
public:
    CFat32App();
    ~CFat32App() override;

    using CFATFileSystem::Initialize;
    int Initialize(CStringA imagePath, FileFoundCallback callback);

    int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster, uint32_t unused1,
                    short unused2, CStringA unused3, CStringA unused4, _ULARGE_INTEGER entrySector,
                    uint32_t entryOffset, uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                    const char* wideLongName);
    int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector,
                        uint32_t& entryOffset, CStringA& chain);
    int CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA unused, uint32_t size, short flag,
                        short& status, CStringA& chain, uint32_t& count);
};

extern CFat32App theApp;
