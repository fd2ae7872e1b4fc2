// CFAT32FileSystem: the normal scan's entry point. The walk is the engine base's; FAT32 gives it the root
// cluster chain and the 28-bit FAT.
#include "FAT32FileSystem.h"

int CFAT32FileSystem::ScanDrive() {
    return RunNormalScan();
}
