// The core's globals. All of them are defined in CoreGlobals.cpp, in the order they are built when the
// bundle is loaded (and destroyed, in reverse, when it is unloaded).
#pragma once

#include "CoreDllApp.h"
#include "CoreRecords.h"
#include "CoreTypes.h"
#include "ResultStore.h"
#include "ScanRecords.h"

#include <vector>

// The volume list and the disk list; the records are the core's.
extern std::vector<_driveInfo*> VectorDeviceList;
extern std::vector<PysicalDrive*> VectorPysicalDeviceList;
// Frees a volume record with its texts.
void FreeVolumeRecord(_driveInfo* record);
// The disk records a refresh replaced: kept, since callers may still hold them, until the core is unloaded.
extern std::vector<PysicalDrive*> g_KeptDiskRecords;
// Frees a disk record with its texts.
void FreeDiskRecord(PysicalDrive* record);
// Every batch's records, kept as long as the core (the two pointers below name the last ones).
extern ResultStore g_Results;
// The records of the last quick batch, and the pointer array of the last signature batch; null until one.
extern _FindFileStructsQuick* g_pFileStruct;
extern _FindScannedFileStruct** gFilesRecoverd;
// The text of the last "CHECK_FILE" message.
extern _CheckFileStructs m_ptCheckFile;
// The detail block QL_FreeMemory releases; nothing sets it.
extern _CheckFileStructs* m_pFileDetails;
// The result array of the NTFS scan; nothing sets it.
extern _FindFileStructs* g_ptNTFSNormal;

extern CCoreDllApp theApp;
