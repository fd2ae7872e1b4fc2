// CFAT12FileSystem: the entry points of the normal and the quick scan. The walks are the engine base's;
// FAT12 gives them its fixed root, its 12-bit FAT, and hands the quick results over as "Quick Fat12" with
// an array of found files, made as the normal scan's.
#include "FAT12FileSystem.h"

#include "PluginMessages.h"

int CFAT12FileSystem::ScanDrive() {
    return RunNormalScan();
}

int CFAT12FileSystem::QuickScan(char* devicePath, QuickScanCallback callback) {
    return RunQuickScan(devicePath, callback, msg::kQuickFat12);
}

void CFAT12FileSystem::HandOverQuickResults(const char* resultName) {
    SendQuickScanArray(resultName, m_wBytesPerSector, uint32_t(m_ScanResults.size()), BuildFoundArray());
}

int CFAT12FileSystem::ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath,
                                          wchar_t* /*wideFolderPath: passed on, never read*/, CStringA marker,
                                          _ULARGE_INTEGER firstCluster) {
    return WalkLostFolder(firstSector, folderPath, marker, firstCluster);
}
