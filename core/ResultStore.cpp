// The kept batches and the adoption of a plug-in's records.
//
// Implementation notes:
// - A string block with a negative count is some module's empty block: the plug-in's goes with the plug-in,
//   so CStringA::Release moves the string onto the core's own. Heap blocks are the process's and stay.
// - The device path of a plug-in's record points into the plug-in's interned set, which dies with the
//   plug-in; the core's own interned copy lives as long as the core.
#include "ResultStore.h"

#include "CoreGlobals.h"
#include "Dio.h"

namespace {

void AdoptString(CStringA& text) {
    if (text.GetData()->nRefs < 0) text.Release();
}

void AdoptFoundFile(_FindFileStructs& record, const char*& previousSource, char*& previousInterned) {
    for (CStringA* text :
         {&record.m_strName, &record.m_strDeletionMarker, &record.m_strFolderPath, &record.m_strLongName,
          &record.m_strFirstText, &record.m_strSecondText, &record.m_strSourceName})
        AdoptString(*text);
    if (!record.m_pszDevicePath) return;
    if (record.m_pszDevicePath != previousSource) {
        previousSource = record.m_pszDevicePath;
        previousInterned = InternDevicePath(record.m_pszDevicePath);
    }
    record.m_pszDevicePath = previousInterned;
}

} // namespace

ResultStore::~ResultStore() {
    g_pFileStruct = nullptr;
    gFilesRecoverd = nullptr;
}

void ResultStore::AdoptFound(_FindFileStructs* array, uint32_t count) {
    if (!array) return;
    const char* previousSource = nullptr;
    char* previousInterned = nullptr;
    for (uint32_t i = 0; i < count; ++i)
        AdoptFoundFile(array[i], previousSource, previousInterned);
    std::unique_ptr<_FindFileStructs[]> kept(array);
    std::lock_guard<std::mutex> hold(lock_);
    found_.push_back(std::move(kept));
}

void ResultStore::ReleaseFound(_FindFileStructs* array) {
    delete[] array;
}

_FindFileStructsQuick* ResultStore::NewQuickBatch(uint32_t count) {
    auto records = std::make_unique<_FindFileStructsQuick[]>(count);
    std::lock_guard<std::mutex> hold(lock_);
    quick_.push_back(std::move(records));
    g_pFileStruct = quick_.back().get();
    return g_pFileStruct;
}

void ResultStore::FreeQuickBatch() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!g_pFileStruct) return;
    for (auto it = quick_.begin(); it != quick_.end(); ++it) {
        if (it->get() != g_pFileStruct) continue;
        quick_.erase(it);
        break;
    }
    g_pFileStruct = nullptr;
}

_FindScannedFileStruct** ResultStore::NewScannedBatch(uint32_t count) {
    ScannedBatch batch{std::make_unique<_FindScannedFileStruct[]>(count),
                       std::make_unique<_FindScannedFileStruct*[]>(count)};
    for (uint32_t i = 0; i < count; ++i)
        batch.pointers[i] = &batch.records[i];
    std::lock_guard<std::mutex> hold(lock_);
    scanned_.push_back(std::move(batch));
    gFilesRecoverd = scanned_.back().pointers.get();
    return gFilesRecoverd;
}
