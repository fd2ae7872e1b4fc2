// CFAT12FileSystem: the entry points of the normal and the quick scan. The walks are the engine base's;
// FAT12 gives them its fixed root, its 12-bit FAT and its walk rules, and hands the quick results over as
// "Quick Fat12" with an array of found files, made as the normal scan's.
//
// The walk rules of FAT12 volumes: the first cluster is FstClusLO alone; no folder is passed over for its
// name ("Recycled") or its second character; records are made after any start, the mode untouched; the
// normal walk records entries marked deleted only (82 bytes excepted, as everywhere), a subfolder's marker
// ends with "0" for its own deletion only, each folder walk sends "SDT" without a path, and a scan that
// passed over an unreadable folder sector answers that read's own code; found files keep the attribute
// class as constructed.
#include "FAT12FileSystem.h"

#include "PluginMessages.h"

int CFAT12FileSystem::ScanDrive() {
    return RunNormalScan();
}

int CFAT12FileSystem::QuickScan(char* devicePath, QuickScanCallback callback) {
    return RunQuickScan(devicePath, callback, msg::kQuickFat12);
}

CFATFileSystem::WalkRules CFAT12FileSystem::GetWalkRules() const {
    WalkRules rules;
    rules.clusterHighWord = false;
    rules.passesOverRootRecycled = false;
    rules.passesOverOddSecondCharacter = false;
    rules.recordsAfterAnyStart = true;
    rules.recordsDeletedEntriesOnly = true;
    rules.markerOfOwnDeletionOnly = true;
    rules.folderPhaseWithoutPath = true;
    rules.answersFolderReadCode = true;
    rules.attributeClassFromEntry = false;
    return rules;
}

void CFAT12FileSystem::HandOverQuickResults(const char* resultName) {
    SendQuickScanArray(resultName, m_wBytesPerSector, uint32_t(m_ScanResults.size()), BuildFoundArray());
}

int CFAT12FileSystem::ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath,
                                          wchar_t* /*wideFolderPath: passed on, never read*/, CStringA marker,
                                          _ULARGE_INTEGER firstCluster) {
    return WalkLostFolder(firstSector, folderPath, marker, firstCluster);
}
