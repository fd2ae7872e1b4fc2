// CFat32App: the Fat32 plug-in object. Its one global instance `theApp` is built when the bundle is loaded
// and destroyed when it is unloaded; every export works on it. The methods are the pass-throughs of the
// exports that take a CStringA.
#pragma once

#include "FAT32FileSystem.h"

class CFat32App : public CFAT32FileSystem {
public:
    CFat32App();
    ~CFat32App() override;

    using CFATFileSystem::Initialize;
    int Initialize(CStringA imagePath, FileFoundCallback callback);

    // Pass-throughs of the later export families.
    int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount, CStringA label,
                           uint32_t startSector, AdvScanCallback callback);
    int RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t unused1,
                          char* devicePath, CStringA unused2, uint32_t size);
    int RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER unused1, uint32_t unused2,
                                _ULARGE_INTEGER startSector, uint32_t unused3, uint32_t size);
    int RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct* record);
    int PhysicalDriveRecover(char* devicePath, int flag, int drive, int bytesPerSector, CStringA outputPath,
                             _ULARGE_INTEGER byteOffset, uint32_t unused1, _ULARGE_INTEGER baseSector,
                             uint32_t unused2, uint32_t size);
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
