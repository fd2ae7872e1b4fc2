// Release of result records: the two release exports' members and FreeRecoverObjects.
#include "CoreGlobals.h"

int CCoreDllApp::FreeMemory() {
    if (!m_pFileDetails) return 0;
    delete[] m_pFileDetails;
    m_pFileDetails = nullptr;
    return 1;
}

int CCoreDllApp::FreeQuickMemory() {
    g_Results.FreeQuickBatch();
    return 0;
}

void CCoreDllApp::FreeRecoverObjects(_DataRecoverd** records, int kind, int count) {
    if (!records) return;
    for (int i = 0; i < count; ++i) {
        switch (kind) {
        case 1:
            delete reinterpret_cast<CStringA*>(records[i]);
            break;
        case 2:
            delete reinterpret_cast<_FindFileStructsQuick*>(records[i]);
            break;
        case 3:
            delete reinterpret_cast<_FindFileStructs*>(records[i]);
            break;
        default:
            return;
        }
        records[i] = nullptr;
    }
}
