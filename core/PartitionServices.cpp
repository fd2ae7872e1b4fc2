// The partition and image services. Their drives ("\\.\PhysicalDrive"N) and disk libraries are Windows
// names: opened as they stand they would be file names in the working folder, and a library looked up by
// a bare name would be searched for and could load foreign code into this root process. So nothing is
// opened or loaded for them, and each gives the result it gives when its drive or library is not found.
#include "CoreDllApp.h"

#include "ResultRelay.h"

#include "SleepHook.h"

int CCoreDllApp::CallGetPartitions(int) const {
    return GetDriveGeometry();
}

int CCoreDllApp::ScanDisk(int drive, _ULARGE_INTEGER startSector, _ULARGE_INTEGER) {
    SetOPLastError(0);
    platform::SleepSeconds(kUnboundWaitSeconds);
    int type = fscode::kNothing;
    GetFileSystem(drive, startSector, type);
    LoadSettingsFile();
    ReadFilesToScan();
    // The partition form of detection has no disk library to read with, so it finds no file system that a
    // plug-in's partition scan would serve: the answer is the last error it left.
    return int(GetOPLastError());
}

int CCoreDllApp::CallCreateImage(char* volumePath, char* imagePath) const {
    CreateImage(volumePath, CStringA(imagePath));
    return 0;
}
