// _ThreadData: the record of a request entry point, handed to a thread entry as its one argument. Nothing
// in the system starts those threads; the entry points take the record over and delete it.
#pragma once

#include "CString.h"
#include "CoreTypes.h"

#include <cstdint>

struct _ThreadData {
    uint32_t m_dwFirstWord = 0;
    uint64_t m_ullStartSector = 0;
    uint64_t m_ullEndSector = 0;
    uint32_t m_dwSecondWord = 0;
    int m_nDrive = 0;
    int m_nPartition = 0;
    uint32_t m_dwThirdWord = 0;
    uint32_t m_dwFourthWord = 0;
    CStringA m_strFirstText;
    CStringA m_strSecondText;
    char* m_pszVolumePath = nullptr; // the caller's text
    uint32_t m_dwMoreWords[3] = {};
    CStringA m_strThirdText;
    uint32_t m_dwLastWord = 0;
    UserInterfaceCallback m_pCallback = nullptr;
};

// The thread entries behind the exports of the same names. Each returns 0 but ThreadProc, which returns 102.
namespace threadentry {

// Deletes the record.
int ThreadProcQuickScan(void* record);
// Does nothing.
int ThreadProcScanDrive(void* record);
// Unless the core's event word is set, runs the signature scan of the record's volume with its callback
// and a null context; deletes the record.
int ThreadProcSectorScan(void* record);
// Runs the signature scan of the record's volume and then its wipe, both with the record's callback and a
// null context; deletes the record.
int ThreadProcWipe(void* record);
// Delete the record: the partition, image and whole-disk requests they would serve start nothing.
int ThreadProc(void* record);
int ThreadProcCreateImage(void* record);
int ThreadProcPhysicalSectorScan(void* record);
int ThreadProcScanDisk(void* record);
int ThreadProcScanDiskForPartitions(void* record);

} // namespace threadentry
