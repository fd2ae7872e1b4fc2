// Pause (1), continue (0) and stop (2) of a running scan, from the main thread while the scan runs on a
// worker: they reach the plug-in's pause word through its CallPauseScan (or the quick scan's pause byte
// through PauseQuickScan, in the unbound request).
//
// Implementation notes:
// - While a scan request runs, a pause loads nothing: before the scan has started its plug-in the flag is
//   kept for the start (ScanGuard.cpp), after it the scan's own plug-in is paused.
// - The slots are read and bound under the slot lock (PauseHeldPlugIn) and called after it is let go.
#include "CoreDllApp.h"

#include "PluginMessages.h"

#include "SleepHook.h"

#include <cstring>

namespace {

constexpr unsigned kQuickPauseWaitSeconds = 100;

} // namespace

int CCoreDllApp::CallPauseEvent(char* volumePath, int drive, _ULARGE_INTEGER startSector, int flag) {
    const RequestHold hold(*this);
    if (hold.ScanRunning() && !m_bScanStarted) {
        m_KeptPause = flag;
        return rc::kOk;
    }
    if (hold.ScanRunning() || HoldsPlugIn()) {
        PauseHeldPlugIn(false, flag);
        return rc::kOk;
    }
    int code = fscode::kNothing;
    // A single blank names a partition of a physical drive rather than a volume.
    if (volumePath && std::strcmp(volumePath, " ") == 0)
        GetFileSystem(drive, startSector, code);
    else
        code = GetFileSystem(volumePath, CStringA());
    SetFileSystemCode(code);
    if (const int bound = LoadPlugInLoadLibrary(code)) return bound;
    PauseHeldPlugIn(false, flag);
    return rc::kOk;
}

int CCoreDllApp::CallPausePhysicalEvent(int flag) {
    const RequestHold hold(*this);
    if (hold.ScanRunning() && !m_bScanStarted) {
        m_KeptPause = flag;
        return rc::kOk;
    }
    if (!hold.ScanRunning() && !HoldsPlugIn() && !HoldPlugInBundle(kWholeDiskBundle)) return rc::kOk;
    PauseHeldPlugIn(true, flag);
    return rc::kOk;
}

int CCoreDllApp::PauseQuickScan(char* volumePath, int flag) {
    const RequestHold hold(*this);
    if (hold.ScanRunning()) return rc::kOk;
    LoadSettingsFile();
    SetOPLastError(0);
    platform::SleepSeconds(kQuickPauseWaitSeconds);
    int code = GetFileSystem(volumePath, CStringA());
    SetFileSystemCode(code);
    if (code == fscode::kNothing) {
        platform::SleepSeconds(kDetectAgainSeconds);
        code = GetFileSystem(volumePath, CStringA());
        SetFileSystemCode(code);
    }
    if (code < fscode::kFat12 || code > fscode::kNtfs) return rc::kOk;
    if (LoadPlugInLoadForQuickScan(code) != rc::kOk) return rc::kOk;
    if (const PauseQuickScanFn pause = PlugInSlots().PauseQuickScan) pause(flag);
    return rc::kOk;
}
