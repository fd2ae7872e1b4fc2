// The run of a scan request and the requests that must not overlap it.
//
// Implementation notes:
// - A scan request marks itself running under m_RequestLock and lets go; every plug-in request outside a
//   scan holds that lock for its whole run, so a scan never starts while a save, preview or undelete is in
//   its plug-in, and such a request sees a running scan and answers without calling anything.
// - The lock is recursive: a receiver the plug-in calls may make a request of its own on the same thread.
// - A pause that arrives before the scan's plug-in is started is kept, the last one given, and handed to
//   the plug-in's CallPauseScan under the same lock right after the start, so no later pause can be
//   overtaken by it; a kept pause that no start took goes with the scan's end.
#include "CoreDllApp.h"

CCoreDllApp::ScanRun::ScanRun(CCoreDllApp& app) : app_(app) {
    std::lock_guard<std::recursive_mutex> hold(app_.m_RequestLock);
    ++app_.m_nScansRunning;
    app_.m_bScanStarted = false;
    app_.m_KeptPause.reset();
}

CCoreDllApp::ScanRun::~ScanRun() {
    std::lock_guard<std::recursive_mutex> hold(app_.m_RequestLock);
    --app_.m_nScansRunning;
    app_.m_bScanStarted = false;
    app_.m_KeptPause.reset();
}

void CCoreDllApp::ScanRun::Started(bool wholeDisk) {
    std::lock_guard<std::recursive_mutex> hold(app_.m_RequestLock);
    app_.m_bScanStarted = true;
    if (!app_.m_KeptPause) return;
    const int flag = *app_.m_KeptPause;
    app_.m_KeptPause.reset();
    app_.PauseHeldPlugIn(wholeDisk, flag);
}

CCoreDllApp::RequestHold::RequestHold(CCoreDllApp& app) : app_(app), hold_(app.m_RequestLock) {}

bool CCoreDllApp::RequestHold::ScanRunning() const {
    return app_.m_nScansRunning > 0;
}

void CCoreDllApp::PauseHeldPlugIn(bool wholeDisk, int flag) {
    CallPauseScanFn pause = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_SlotLock);
        if (!m_PlugInBundle) return;
        pause = reinterpret_cast<CallPauseScanFn>(
            platform::BundleFunction(m_PlugInBundle->handle, "CallPauseScan"));
        if (wholeDisk)
            m_pfnCallPauseScanPhysical = pause;
        else
            m_PlugIn.CallPauseScan = pause;
    }
    if (pause) pause(flag);
}
