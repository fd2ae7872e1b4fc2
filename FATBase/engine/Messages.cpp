// The senders of the plug-in's callback messages: one per callback type, so that the slots stay uniform.
// Slots a message does not name carry the empty string, 0 or null; the time slots carry no date.
#include "PluginEngine.h"

#include "PluginMessages.h"

void CPluginEngine::SendFileFoundMessage(const char* name, const char* phase, const char* folderPath,
                                         uint32_t value, _FindFileStructs* found) {
    if (!m_pFileFoundCallback) return;
    const CGoodTime none;
    m_pFileFoundCallback(CStringA(name), CStringA(phase), CStringA(folderPath), 0, 0, none, MakeULarge(0),
                         value, CStringA(), none, 0, nullptr, CStringA(), nullptr, nullptr, nullptr, found);
}

// The receiver takes a call for a step only when slots 2, 3, 9 and 13 also hold the name.
void CPluginEngine::SendStepUp(uint32_t step) {
    if (!m_pFileFoundCallback) return;
    const CGoodTime none;
    const CStringA name(msg::kStepUp);
    m_pFileFoundCallback(name, name, name, 0, 0, none, MakeULarge(0), step, name, none, 0, nullptr, name,
                         nullptr, nullptr, nullptr, nullptr);
}

void CPluginEngine::SendQuickScanMessage(const char* name, const char* phase, const char* folderPath,
                                         uint64_t slot4, uint32_t value, std::vector<_ScanResult>* results) {
    if (!m_pQuickScanCallback) return;
    const CGoodTime none;
    m_pQuickScanCallback(CStringA(name), CStringA(phase), CStringA(folderPath), slot4, 0, none, MakeULarge(0),
                         value, CStringA(), none, 0, nullptr, CStringA(), nullptr, nullptr, nullptr, results,
                         nullptr);
}

void CPluginEngine::SendQuickScanArray(const char* name, uint32_t bytesPerSector, uint32_t count,
                                       _FindFileStructs* found) {
    if (!m_pQuickScanCallback) {
        delete[] found; // nobody to hand it to
        return;
    }
    const CGoodTime none;
    m_pQuickScanCallback(CStringA(name), CStringA(), CStringA(), bytesPerSector, 0, none,
                         MakeULarge(bytesPerSector), count, CStringA(), none, 0, nullptr, CStringA(), nullptr,
                         nullptr, nullptr, nullptr, found);
}

void CPluginEngine::SendAdvScanMessage(const char* name, uint64_t first, uint32_t second, uint64_t third,
                                       uint32_t fourth, uint32_t fifth, std::vector<_AdvanvedScan>* carved) {
    if (!m_pAdvScanCallback) return;
    m_pAdvScanCallback(CStringA(name), MakeULarge(first), second, MakeULarge(third), fourth, fifth, carved);
}
