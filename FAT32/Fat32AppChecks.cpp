// CFat32App pass-throughs of the undelete and chain-check exports: each copies its string arguments once
// more into the engine call, as every CStringA-taking export of the plug-in does.
#include "Fat32App.h"

int CFat32App::RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster,
                           uint32_t unused1, short unused2, CStringA unused3, CStringA unused4,
                           _ULARGE_INTEGER entrySector, uint32_t entryOffset, uint32_t sectorCount,
                           _ULARGE_INTEGER firstCluster, const char* wideLongName) {
    return CFAT32FileSystem::RecoverFile(shortName, longName, singleCluster, unused1, unused2, unused3,
                                         unused4, entrySector, entryOffset, sectorCount, firstCluster,
                                         wideLongName);
}

int CFat32App::GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector,
                               uint32_t& entryOffset, CStringA& chain) {
    return CFATFileSystem::GetClusterChain(devicePath, filePath, entrySector, entryOffset, chain);
}

int CFat32App::CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA unused, uint32_t size, short flag,
                               short& status, CStringA& chain, uint32_t& count) {
    return CFATFileSystem::CheckCrossLinks(firstCluster, unused, size, flag, status, chain, count);
}
