// The thread entries. Nothing starts them; each takes its record over.
#include "ThreadData.h"

#include "CoreGlobals.h"

#include <cstdio>

namespace threadentry {

namespace {

// Every entry but ThreadProcScanDrive deletes its record, which must therefore come from new and
// not be used by the starter afterwards. The volume path inside is not freed with it. The
// sector-scan and wipe entries call theApp on their own thread; the others make no request.
int Release(void* record) {
    delete static_cast<_ThreadData*>(record);
    return 0;
}

} // namespace

int ThreadProcQuickScan(void* record) {
    return Release(record);
}

int ThreadProcScanDrive(void*) {
    return 0;
}

int ThreadProcSectorScan(void* record) {
    std::printf("\n+++++++ThreadProcSectorScan++++++++");
    auto* data = static_cast<_ThreadData*>(record);
    // A nonzero event word skips only the scan; the record is still deleted below.
    if (data && theApp.EventWord() == 0) {
        // Passing a null pointer to %s is undefined, hence the substitute text.
        const char* volume = data->m_pszVolumePath;
        std::printf("\n%s :: %p\n", volume ? volume : "(null)", reinterpret_cast<void*>(data->m_pCallback));
        std::fflush(stdout);
        theApp.SectorScan(data->m_pszVolumePath, data->m_pCallback, nullptr);
    }
    std::fflush(stdout);
    delete data;
    return 0;
}

int ThreadProcWipe(void* record) {
    auto* data = static_cast<_ThreadData*>(record);
    if (data) {
        const char* volume = data->m_pszVolumePath;
        std::printf("\n%s :: %p\n", volume ? volume : "(null)", reinterpret_cast<void*>(data->m_pCallback));
        std::fflush(stdout);
        theApp.SectorScan(data->m_pszVolumePath, data->m_pCallback, nullptr);
        // The scan's answer is not looked at, so this call follows a failed scan too.
        theApp.CallWipe(data->m_pCallback, data->m_pszVolumePath, nullptr);
    }
    delete data;
    return 0;
}

int ThreadProc(void* record) {
    // Release's 0 is dropped in favour of 102.
    Release(record);
    return 102;
}

int ThreadProcCreateImage(void* record) {
    return Release(record);
}

int ThreadProcPhysicalSectorScan(void* record) {
    return Release(record);
}

int ThreadProcScanDisk(void* record) {
    return Release(record);
}

int ThreadProcScanDiskForPartitions(void* record) {
    return Release(record);
}

} // namespace threadentry
