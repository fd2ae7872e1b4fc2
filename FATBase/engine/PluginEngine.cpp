// CPluginEngine: construction, the sector source, the pause word and the quick-scan pause byte, and the
// device probe.
//
// Implementation notes:
// - The probe opens "<path>/text.txt" read-only and creates nothing: below a device node or an image file
//   it never opens, so 1006, 2 and 6 keep meaning that the device went away.
// - While the quick-scan pause byte is 1 the scan sleeps 500 ms between looks instead of spinning; a stop
//   in the pause word ends that wait too.
#include "PluginEngine.h"

#include "PluginMessages.h"
#include "SaveRun.h"

#include "DeviceSize.h"

#include <chrono>
#include <thread>

CPluginEngine::CPluginEngine() = default;
CPluginEngine::~CPluginEngine() = default;

int CPluginEngine::AdoptSource(CSector& fresh) {
    int rc = fresh.m_Dio.Open();
    m_Sector.Retarget(fresh);
    return rc;
}

int CPluginEngine::DeInitialize() {
    if (ScanRunning()) return rc::kCannotSave;
    return CloseSource();
}

int CPluginEngine::CloseSource() {
    return m_Sector.m_Dio.Close();
}

CPluginEngine::ScanTurn::ScanTurn(CPluginEngine& engine)
    : engine_(engine), held_(!engine.m_bScanRunning.exchange(true)) {}

CPluginEngine::ScanTurn::~ScanTurn() {
    if (!held_) return;
    engine_.SetPauseContinueStop(kRun);
    engine_.m_byQuickScanPause.store(kRun);
    engine_.m_bScanRunning.store(false);
}

uint64_t CPluginEngine::SourceBytes() const {
    return platform::DeviceBytes(m_Sector.m_Dio.m_hDevice);
}

bool CPluginEngine::DeviceStillThere() const {
    return saving::DevicePresent(m_pszDevicePath ? m_pszDevicePath : m_strSourceName.GetString(),
                                 "/text.txt");
}

int CPluginEngine::PauseContinueStop() {
    std::lock_guard<std::mutex> hold(m_PauseLock);
    return m_nPauseContinueStop;
}

void CPluginEngine::SetPauseContinueStop(int state) {
    std::lock_guard<std::mutex> hold(m_PauseLock);
    m_nPauseContinueStop = state;
}

bool CPluginEngine::WaitWhilePaused() {
    for (;;) {
        const int state = PauseContinueStop();
        if (state == kStop) return true;
        if (state != kPause) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

bool CPluginEngine::WaitWhileQuickScanPaused() {
    for (;;) {
        const uint8_t state = m_byQuickScanPause.load();
        if (state == kStop) return true;
        if (state != kPause) return false;
        if (PauseContinueStop() == kStop) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}
