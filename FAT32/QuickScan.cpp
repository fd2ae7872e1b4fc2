// CFAT32FileSystem: the quick scan's entry points. The batch walk and the lost-folder walk are the engine
// base's; FAT32 gives them its geometry and 28-bit FAT and names the result "Quick Fat32".
#include "FAT32FileSystem.h"

#include "PluginMessages.h"

int CFAT32FileSystem::QuickScan(char* devicePath, QuickScanCallback callback) {
    return RunQuickScan(devicePath, callback, msg::kQuickFat32);
}

int CFAT32FileSystem::ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath,
                                          wchar_t* /*wideFolderPath: passed on, never read*/, CStringA marker,
                                          _ULARGE_INTEGER firstCluster) {
    return WalkLostFolder(firstSector, folderPath, marker, firstCluster);
}
