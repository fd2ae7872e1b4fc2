// CFAT12FileSystem: the entry points of the normal and the quick scan. The walks are the engine base's;
// FAT12 gives them its fixed root, its 12-bit FAT and names the quick result "Quick Fat12".
#include "FAT12FileSystem.h"

#include "PluginMessages.h"

int CFAT12FileSystem::ScanDrive() {
    return RunNormalScan();
}

int CFAT12FileSystem::QuickScan(char* devicePath, QuickScanCallback callback) {
    return RunQuickScan(devicePath, callback, msg::kQuickFat12);
}

int CFAT12FileSystem::ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath,
                                          wchar_t* /*wideFolderPath: passed on, never read*/, CStringA marker,
                                          _ULARGE_INTEGER firstCluster) {
    return WalkLostFolder(firstSector, folderPath, marker, firstCluster);
}
