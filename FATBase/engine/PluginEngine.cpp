// CPluginEngine: construction, the sector source, the pause word and the quick-scan pause byte, and the
// device probe.
//
// Implementation notes:
// - The probe opens "<path>/text.txt" read-only and creates nothing: below a device node or an image file
//   it never opens, so 1006, 2 and 6 keep meaning that the device went away.
// - While the quick-scan pause byte is 1 the scan sleeps 500 ms between looks instead of spinning; a stop
//   in the pause word ends that wait too.
#include "PluginEngine.h"

#include "SaveRun.h"

#include <chrono>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>

CPluginEngine::CPluginEngine() = default;
CPluginEngine::~CPluginEngine() = default;

int CPluginEngine::AdoptSource(CSector& fresh) {
    int rc = fresh.m_Dio.Open();
    m_Sector.Retarget(fresh);
    return rc;
}

int CPluginEngine::DeInitialize() {
    return m_Sector.m_Dio.Close();
}

uint64_t CPluginEngine::SourceBytes() const {
    const int fd = m_Sector.m_Dio.m_hDevice;
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return uint64_t(st.st_size);
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
    }
    return 0;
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
