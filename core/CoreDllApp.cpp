// CCoreDllApp: construction, the object's own requests and the boot-sector state.
#include "CoreDllApp.h"

// Every member starts from its initialiser: the filter settings with their defaults, no settings records,
// an empty working text, 200 empty partition entries, and no bundle, slot, boot copy or BPB copy.
CCoreDllApp::CCoreDllApp() = default;

// Members go in reverse order: the partition entries from the last to the first, then the working text,
// the settings records and the filter settings. A plug-in still loaded stays loaded.
CCoreDllApp::~CCoreDllApp() = default;

int CCoreDllApp::Initialise(int mode, CStringA text) {
    m_nMode = mode;
    m_strWorkingText = text;
    return 0;
}

void CCoreDllApp::KeepBootSector(const BootSectorInfo& info) {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    m_BootSector = info;
    m_dwScanRange.store(info.rootEntries);
}

std::optional<BootSectorInfo> CCoreDllApp::LastBootSector() const {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    return m_BootSector;
}

void CCoreDllApp::SetWipeBootCopy(const std::optional<std::array<uint8_t, 90>>& copy) {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    m_WipeBootCopy = copy;
}

std::optional<std::array<uint8_t, 90>> CCoreDllApp::WipeBootCopy() const {
    std::lock_guard<std::mutex> hold(m_SlotLock);
    return m_WipeBootCopy;
}
