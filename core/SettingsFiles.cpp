// The settings files of the scans. They would lie in the module's folder, which is never set on this
// platform, so there is no path to open: nothing is opened or created.
#include "CoreDllApp.h"

int CCoreDllApp::LoadSettingsFile() {
    return -1;
}

int CCoreDllApp::ReadFilesToScan() {
    m_SettingsRecords.clear();
    return -1;
}
