// The request entry points of the threads that nothing starts: each fills a request record with its
// arguments and lets it go again. No thread is started, nothing is kept, the answer is 0.
#include "CoreDllApp.h"

#include "ThreadData.h"

#include <cstdio>
#include <memory>

// The record belongs to this call alone: the unique_ptr destroys it on return, and the callback is
// stored in it but never invoked.
int CCoreDllApp::CallSectorScan(char* volumePath, UserInterfaceCallback callback) {
    const auto record = std::make_unique<_ThreadData>();
    record->m_pszVolumePath = volumePath;
    record->m_pCallback = callback;
    return 0;
}

// Takes the same path as a sector scan, so its answer is that call's 0.
int CCoreDllApp::CallQuickScan(char* volumePath, UserInterfaceCallback callback) {
    return CallSectorScan(volumePath, callback);
}

int CCoreDllApp::CallPhysicalDriveRecovery(int first, int second, uint32_t firstWord, int third,
                                           const char* text, uint32_t lastWord) {
    const auto record = std::make_unique<_ThreadData>();
    record->m_nDrive = first;
    record->m_nPartition = second;
    record->m_dwThirdWord = firstWord;
    // The cast keeps the bit pattern, so a negative argument wraps: -1 is stored as 4294967295.
    record->m_dwFourthWord = uint32_t(third);
    record->m_strFirstText = text;
    record->m_dwLastWord = lastWord;
    return 0;
}

int CCoreDllApp::CallScanDisk(int drive, int partition, _ULARGE_INTEGER startSector,
                              _ULARGE_INTEGER endSector) {
    const auto record = std::make_unique<_ThreadData>();
    record->m_nDrive = drive;
    record->m_nPartition = partition;
    // QuadPart carries the whole 64-bit sector number, so a start or end beyond 4294967295 is not
    // cut to its low half.
    record->m_ullStartSector = startSector.QuadPart;
    record->m_ullEndSector = endSector.QuadPart;
    return 0;
}

int CCoreDllApp::CallScanDiskForPartitions(int drive, int partition, char* text) {
    const auto record = std::make_unique<_ThreadData>();
    record->m_nDrive = drive;
    record->m_nPartition = partition;
    record->m_strFirstText = text;
    return 0;
}

int CCoreDllApp::CallScanDrive(int number, char* firstText, char* volumePath, char* lastText) {
    // The one change to this object that outlasts the call; everything put into the record below
    // is gone on return.
    m_byEventFlag.store(0);
    const auto record = std::make_unique<_ThreadData>();
    record->m_nDrive = number;
    record->m_strFirstText = firstText;
    record->m_pszVolumePath = volumePath;
    record->m_strSecondText = lastText;
    // m_dwEvent only decides whether this line is printed; its value stays as it was.
    if (m_dwEvent != 0) std::puts("CCoreDllApp::CallScanDrive, Clear event");
    std::puts("Before start Thread");
    std::puts("Behind start Thread");
    // Without the flush, a redirected stdout could hold these lines back in its buffer after the
    // call has returned.
    std::fflush(stdout);
    return 0;
}
