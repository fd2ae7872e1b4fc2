// Release of result records: the release exports' members and FreeRecoverObjects.
#include "CoreGlobals.h"

namespace {

// Destroys every element of an array made with new[], frees it and clears the pointer: 1, or 0 without one.
template <class Record> int ReleaseArray(Record*& array) {
    if (!array) return 0;
    delete[] array;
    array = nullptr;
    return 1;
}

} // namespace

int CCoreDllApp::FreeMemory() {
    return ReleaseArray(m_pFileDetails);
}

int CCoreDllApp::FreeNTFSMemory() {
    return ReleaseArray(g_ptNTFSNormal);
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
